# GMime 3 is the benchmark's reference only; nothing else links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
target_link_libraries(bench-${name} PRIVATE zelmime PkgConfig::GMIME)
