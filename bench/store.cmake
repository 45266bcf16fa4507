# The folders' tables and the add-in's store object over the real store, SQLite for the
# baseline, and what the bench installs into its prefix (the store server, the settings
# library, the progress window's libraries, the signer).
find_package(SQLite3 REQUIRED)
target_link_libraries(bench-${name} PRIVATE zelfolders SQLite::SQLite3)
add_dependencies(bench-${name} zelstore ZELSet zelres lumoplf zel-sign)
