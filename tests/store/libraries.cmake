# The folders and their identity tables, the summary they must agree with, and the store.
target_link_libraries(test-${area} PRIVATE zelstore zelemail)
