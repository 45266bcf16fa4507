# The store server the tests install into their prefixes, and SQLite for looking into its file.
find_package(SQLite3 REQUIRED)
target_link_libraries(test-${area} PRIVATE SQLite::SQLite3)
add_dependencies(test-${area} zelstore)
target_compile_definitions(test-${area} PRIVATE ZEL_STORE_DLL="$<TARGET_FILE:zelstore>")
