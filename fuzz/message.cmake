target_link_libraries(fuzz-${name} PRIVATE zelmime)
