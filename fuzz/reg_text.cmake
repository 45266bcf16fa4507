# Reads the platform's own sources: its internal headers.
target_include_directories(fuzz-${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
