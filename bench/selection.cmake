# The add-in's selected messages, and the test host that answers the copy command.
target_sources(bench-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugin/host_fixture.cpp)
target_include_directories(bench-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugin ${PROJECT_SOURCE_DIR}/host/client)
find_package(SQLite3 REQUIRED)
target_link_libraries(bench-${name} PRIVATE zelplugin zelfolders zelemail zellog zelservices SQLite::SQLite3)
