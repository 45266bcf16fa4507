# The DLL whose CBT hook the hook tests install for the whole desktop.
zel_dll(zeltest-cbthook CbtHook.dll ${dir}/dlls/cbthook.cpp)
add_dependencies(test-${area} zeltest-cbthook)
target_compile_definitions(test-${area} PRIVATE ZEL_TEST_DLL_DIR="$<TARGET_FILE_DIR:zeltest-cbthook>")
target_link_libraries(test-${area} PRIVATE PkgConfig::CAIRO)  # reads snapshots back
target_include_directories(test-${area} PRIVATE ${PROJECT_SOURCE_DIR}/platform)  # gdi32 makes test bitmaps
