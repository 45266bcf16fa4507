# The email object and summary, the edits zel-mail makes (run in-process over the corpus),
# and the logger's test fixture for the summary's records.
target_sources(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log/log_fixture.cpp)
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests/log)
target_link_libraries(test-${area} PRIVATE zelemail zelmailtool zellog)
