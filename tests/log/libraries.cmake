target_link_libraries(test-${area} PRIVATE zellog)
add_dependencies(test-${area} zel-log zel-prefix)
