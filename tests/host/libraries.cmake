# The client, its store server and zel-run, installed by the tests into their prefixes.
add_dependencies(test-${area} zelstore client-msimn client-WinMail client-msimn5 zel-run)
target_compile_definitions(test-${area} PRIVATE ZEL_STORE_DLL="$<TARGET_FILE:zelstore>"
  ZEL_CLIENT_DIR="$<TARGET_FILE_DIR:client-msimn>")
