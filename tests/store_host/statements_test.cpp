// The prepared-statement cache that the store (and the settings store) keep per connection:
// a statement taken again starts afresh, and one SQL text used twice at once gives two
// independent statements.
#include <gtest/gtest.h>

#include "zel/sqlite.h"

namespace {

using zel::sqlite::Statement;
using zel::sqlite::StatementCache;

TEST(StatementCache, AReusedStatementStartsAfreshAndNestedUsesAreIndependent) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1), (2), (3)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    StatementCache cache(db);
    static const char kRows[] = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";
    {
      Statement first(cache, kRows);
      first.Bind(1, 2);
      ASSERT_EQ(first.Step(), SQLITE_ROW);
      EXPECT_EQ(first.Int(0), 2);
      // The same text while the first is still running: a statement of its own.
      Statement nested(cache, kRows);
      ASSERT_TRUE(nested.ok());
      nested.Bind(1, 1);
      ASSERT_EQ(nested.Step(), SQLITE_ROW);
      EXPECT_EQ(nested.Int(0), 1);
      ASSERT_EQ(first.Step(), SQLITE_ROW);
      EXPECT_EQ(first.Int(0), 3);
    }  // left with rows to give
    // Taken again: from the first row, and without the bindings of its last use.
    Statement again(cache, kRows);
    ASSERT_EQ(again.Step(), SQLITE_DONE);  // v >= NULL holds for no row
    again.Reset();
    again.Bind(1, 0);
    ASSERT_EQ(again.Step(), SQLITE_ROW);
    EXPECT_EQ(again.Int(0), 1);

    Statement bad(cache, "SELECT nothing FROM nowhere");
    EXPECT_FALSE(bad.ok());
  }
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);  // the cache finalized all it kept
}

}  // namespace
