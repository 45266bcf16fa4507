target_link_libraries(test-${area} PRIVATE zellog)
