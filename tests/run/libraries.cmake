# The program that the tests install into a prefix and start with zel-run: an executable
# under a Windows file name, with a version record.
add_executable(zeltest-tinyprog ${dir}/programs/tinyprog.cpp)
set_target_properties(zeltest-tinyprog PROPERTIES OUTPUT_NAME TinyProg SUFFIX ".exe"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/programs)
target_link_libraries(zeltest-tinyprog PRIVATE zelwin)
zel_resources(zeltest-tinyprog ${dir}/programs/tinyprog.rc)
add_dependencies(test-${area} zeltest-tinyprog)
target_compile_definitions(test-${area} PRIVATE ZEL_TEST_PROGRAM="$<TARGET_FILE:zeltest-tinyprog>")
