# The report server's request-head parser, built into the target.
target_sources(fuzz-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/report-server/request.cpp)
target_include_directories(fuzz-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/report-server)
