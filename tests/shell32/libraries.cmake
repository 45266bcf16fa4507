# ShellExecuteExW starts the program that tests/run builds (it prints what it sees of
# itself and its arguments).
add_dependencies(test-${area} zeltest-tinyprog)
target_compile_definitions(test-${area} PRIVATE ZEL_TEST_PROGRAM="$<TARGET_FILE:zeltest-tinyprog>")
