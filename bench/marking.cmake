# The add-in's commands over the real store, the test host that answers the copy command,
# a report server run by the bench, and what the bench installs into its prefix.
target_sources(bench-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugin/host_fixture.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/services/report_server.cpp)
target_include_directories(bench-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugin ${PROJECT_SOURCE_DIR}/host/client
                                                 ${PROJECT_SOURCE_DIR}/tests/services ${PROJECT_SOURCE_DIR}/tests/support)
find_package(SQLite3 REQUIRED)
target_link_libraries(bench-${name} PRIVATE zelplugin zelfolders zelemail zellog zelservices SQLite::SQLite3)
add_dependencies(bench-${name} zelstore ZELSet RptSpam zelres lumoplf zel-sign zel-settings zel-report-server)
