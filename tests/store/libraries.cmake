# The folders and their identity tables, the summary they must agree with, and the
# logger's test fixture for the folders' records.
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log)
target_link_libraries(test-${area} PRIVATE zelfolders zelemail zellog)
add_dependencies(test-${area} zelstore)  # the store server the tests install
