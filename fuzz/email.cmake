target_link_libraries(fuzz-${name} PRIVATE zelemail)
