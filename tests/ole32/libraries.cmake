# The test servers that the activation tests register (tests/ole32/dlls/).
zel_dll(zeltest-comserver ComServer.dll ${dir}/dlls/server.cpp)
zel_dll(zeltest-plain PlainDll.dll ${dir}/dlls/plain.cpp)
add_dependencies(test-${area} zeltest-comserver zeltest-plain)
target_compile_definitions(test-${area} PRIVATE ZEL_TEST_DLL_DIR="$<TARGET_FILE_DIR:zeltest-comserver>")
