# The test DLLs that the module, signature and resource tests load (tests/platform/dlls/),
# built, given resources and signed as every DLL of the project is; the test executable
# gets resources of its own.
zel_dll(zeltest-basic ZelTest.dll ${dir}/dlls/basic.cpp)
zel_resources(zeltest-basic ${dir}/dlls/basic.rc)
zel_dll(zeltest-failinit FailInit.dll ${dir}/dlls/failinit.cpp)
zel_dll(zeltest-nodelete NoDelete.dll ${dir}/dlls/nodelete.cpp)
target_link_options(zeltest-nodelete PRIVATE -Wl,-z,nodelete)
zel_resources(test-${area} ${dir}/dlls/executable.rc)
add_dependencies(test-${area} zeltest-basic zeltest-failinit zeltest-nodelete)
# The module tests reach the loader's hook for the moment after its check.
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_compile_definitions(test-${area} PRIVATE
  ZEL_TEST_DLL_DIR="$<TARGET_FILE_DIR:zeltest-basic>"
  ZEL_TEST_SOURCE_DIR="${dir}"
  ZEL_BUILD_PUBLIC_KEY="${ZEL_SIGNING_PUBLIC_KEY}"
  ZEL_OBJCOPY="${CMAKE_OBJCOPY}")
