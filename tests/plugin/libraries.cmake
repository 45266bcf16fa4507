# The add-in's sources, the log and services fixtures, and the DLLs the tests install
# (the store server, the settings, report, resource and frame-window libraries).
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/services/services_fixture.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/store/addin_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log ${PROJECT_SOURCE_DIR}/tests/services
                                                ${PROJECT_SOURCE_DIR}/tests/store)
target_link_libraries(test-${area} PRIVATE zelplugin zelfolders zelemail zellog zelservices)
find_package(SQLite3 REQUIRED)
target_link_libraries(test-${area} PRIVATE SQLite::SQLite3)
add_dependencies(test-${area} zelstore lumoplf zelres ZELSet RptSpam)
# The toolbar tests read image lists' pixels through comctl32's own snapshot.
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
# The host's answer to its copy command, shared with the client.
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/host/client)
# The add-in itself and the clients it is tested in, as real processes.
add_dependencies(test-${area} zeloeplg client-msimn client-WinMail client-msimn5)
# The commands' tests run a report server.
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/services/report_server.cpp)
add_dependencies(test-${area} CvShell hhctrl)
