# The progress window with the services' test prefix (logger, signed companions), and the
# DLLs it installs: the frame-window library and the resource library.
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/services/services_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log ${PROJECT_SOURCE_DIR}/tests/services)
target_link_libraries(test-${area} PRIVATE zelincludes zelservices)
add_dependencies(test-${area} lumoplf zelres)
