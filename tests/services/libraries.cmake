# The services and settings access, the logger's test fixture, SQLite for reaching into
# the settings store, and the DLLs the tests install (the tools come with every test area).
find_package(SQLite3 REQUIRED)
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log)
target_link_libraries(test-${area} PRIVATE zelincludes zelservices zelemail SQLite::SQLite3)
add_dependencies(test-${area} ZELSet RptSpam lumoplf zelres)
