target_link_libraries(bench-${name} PRIVATE zelemail zelmailtool)
