# The stand-in add-in the agent loads, and the store server and settings library the tests
# install into their prefixes.
zel_dll(zeltest-addin AgentAddin.dll ${dir}/dlls/addin.cpp)
add_dependencies(test-${area} zeltest-addin zelstore ZELSet)
target_compile_definitions(test-${area} PRIVATE ZEL_TEST_ADDIN="$<TARGET_FILE:zeltest-addin>"
  ZEL_STORE_DLL="$<TARGET_FILE:zelstore>" ZEL_SETTINGS_DLL="$<TARGET_FILE:ZELSet>"
  ZEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
