# The folders and their identity tables, the summary they must agree with, the logger's and
# the services' test prefixes, and the DLLs the tests install (the store server, and the
# progress window's frame-window and resource libraries).
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/services/services_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log ${PROJECT_SOURCE_DIR}/tests/services)
target_link_libraries(test-${area} PRIVATE zelfolders zelemail zellog zelservices)
add_dependencies(test-${area} zelstore lumoplf zelres)
# The add-in's store object looks into the store's SQLite file and installs the settings library.
find_package(SQLite3 REQUIRED)
target_link_libraries(test-${area} PRIVATE SQLite::SQLite3)
add_dependencies(test-${area} ZELSet)
