# The services and settings access, the logger's test fixture, SQLite for reaching into
# the settings store, and the programs and DLLs the tests start and install.
find_package(SQLite3 REQUIRED)
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log)
target_link_libraries(test-${area} PRIVATE zelincludes zelservices zelemail SQLite::SQLite3)
add_dependencies(test-${area} zel-report-server zel-settings zel-mail zel-sign ZELSet RptSpam lumoplf zelres zel-rc
  zel-log zel-reg zel-prefix zel-debugview)
