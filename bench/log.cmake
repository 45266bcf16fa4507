target_link_libraries(bench-${name} PRIVATE zellog)
