// The settings tree in SQLite: a table of nodes (each with its parent) and a table of
// typed values. Every statement binds its inputs; names compare without regard to the
// case of ASCII letters, as the product's settings always have.
#include "SettingsStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "ISettingsNode.h"
#include "win/shlobj.h"
#include "zel/prefix.h"
#include "zel/sqlite.h"
#include "zel/text.h"

namespace zel::zelset {
namespace {

using sqlite::ErrorOf;
using sqlite::Statement;
using sqlite::Transaction;

// SQLite waits this many milliseconds for another process's lock before giving up with a busy
// error.
constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kMaxNameLength = 255;

// A name is refused when empty, longer than 255 UTF-16 units, or holding a control character below
// 0x20 such as a tab; this also keeps the root's empty name out of reach.
bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char16_t c : name)
    if (c < 0x20) return false;
  return true;
}

std::mutex gCacheLock;
// A weak pointer, so the cache never keeps the connection open by itself: once the last holder
// lets go, the next Open opens the file again.
std::weak_ptr<Store> gCached;
std::string gCachedPath;

}  // namespace

// Answers an empty string when the folder or the host path cannot be found, which Open reports as
// ERROR_PATH_NOT_FOUND.
std::string Store::DefaultPath() {
  WCHAR folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return {};
  auto host = prefix::ToHost(std::u16string(folder) + u"\\Corvane\\ZEL\\Settings.db");
  return host ? *host : std::string();
}

std::shared_ptr<Store> Store::Open(DWORD* error) {
  std::string path = DefaultPath();
  if (path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  // One connection per process and prefix: every node of every tree shares it.
  std::lock_guard lock(gCacheLock);
  // A cached store is reused only while something still holds it and only for the same path.
  if (auto store = gCached.lock(); store && gCachedPath == path) return store;
  auto store = OpenFile(path, error);
  if (store) {
    gCached = store;
    gCachedPath = path;
  }
  return store;
}

std::shared_ptr<Store> Store::OpenFile(const std::string& hostPath, DWORD* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
    // closed.
    sqlite3_close(db);
    *error = ErrorOf(rc);
    return nullptr;
  }
  std::shared_ptr<Store> store(new Store(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Extended codes let Set compare against SQLITE_CONSTRAINT_FOREIGNKEY, while OpenChild masks
  // with 0xff to get the primary code: 787 & 0xff is 19, SQLITE_CONSTRAINT.
  sqlite3_extended_result_codes(db, 1);
  // Foreign keys are off per connection unless turned on; without this, deletes would not cascade
  // and Set could not detect a removed node.
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  *error = store->CreateSchema();
  if (*error != ERROR_SUCCESS) return nullptr;
  return store;
}

Store::Store(sqlite3* db) : db_(db), statements_(std::make_unique<sqlite::StatementCache>(db)) {}

Store::~Store() {
  statements_.reset();
  sqlite3_close(db_);
}

DWORD Store::CreateSchema() {
  Transaction tx(db_);
  if (DWORD e = tx.begun()) return e;
  // With NOCASE, "Mail" and "mail" are the same child or value, and UNIQUE(parent, name) allows
  // each name once per parent; deleting a node cascades to its children and values.
  static const char kSchema[] =
      "CREATE TABLE IF NOT EXISTS nodes("
      "  id INTEGER PRIMARY KEY,"
      "  parent INTEGER REFERENCES nodes(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL COLLATE NOCASE,"
      "  UNIQUE(parent, name));"
      "CREATE TABLE IF NOT EXISTS node_values("
      "  node INTEGER NOT NULL REFERENCES nodes(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL COLLATE NOCASE,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL,"
      "  PRIMARY KEY(node, name)) WITHOUT ROWID;";
  if (int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) return ErrorOf(rc);
  // OR IGNORE with RETURNING yields a row only when the root is actually inserted, that is, when
  // the tree is new; an existing root makes Step answer SQLITE_DONE, which the seed below relies
  // on.
  Statement root(*statements_, "INSERT OR IGNORE INTO nodes(id, parent, name) VALUES(?1, NULL, '') RETURNING id");
  root.Bind(1, kRoot);
  int rc = root.Step();
  root.Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorOf(rc);
  // A fresh tree names its user, so that the add-in finds the user's settings.
  if (rc == SQLITE_ROW) {
    std::u16string sid(kDefaultUserSid);
    // The bytes include the terminating null: a SID of n characters stores (n + 1) * 2 bytes.
    std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(sid.c_str()), (sid.size() + 1) * sizeof(char16_t));
    Statement seed(*statements_, "INSERT INTO node_values(node, name, type, data) VALUES(?1, 'Current_User_SID', ?2, ?3)");
    seed.Bind(1, kRoot);
    seed.Bind(2, static_cast<int64_t>(ZELSET_TYPE_WIDE_TEXT));
    seed.Bind(3, bytes);
    if (rc = seed.Step(); rc != SQLITE_DONE) return ErrorOf(rc);
  }
  return tx.Commit();
}

DWORD Store::OpenChild(int64_t node, std::u16string_view name, int64_t* child) {
  std::lock_guard lock(mutex_);
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  const std::string utf8 = ToUtf8(name);
  Transaction tx(db_);
  if (DWORD e = tx.begun()) return e;
  // Insert-if-missing followed by a lookup finds an existing child and creates a missing one
  // alike; OR IGNORE skips the unique conflict, so a constraint failure here means the parent row
  // no longer exists.
  Statement insert(*statements_, "INSERT OR IGNORE INTO nodes(parent, name) VALUES(?1, ?2)");
  insert.Bind(1, node);
  insert.Bind(2, utf8);
  if (int rc = insert.Step(); rc != SQLITE_DONE)
    return (rc & 0xff) == SQLITE_CONSTRAINT ? ERROR_KEY_DELETED : ErrorOf(rc);
  Statement find(*statements_, "SELECT id FROM nodes WHERE parent = ?1 AND name = ?2");
  find.Bind(1, node);
  find.Bind(2, utf8);
  if (int rc = find.Step(); rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorOf(rc);
  *child = find.Int(0);
  find.Reset();
  return tx.Commit();
}

DWORD Store::ChildAt(int64_t node, DWORD index, std::u16string* name) {
  std::lock_guard lock(mutex_);
  // Enumeration is positional over children sorted case-insensitively: b, A, c give A at 0, b at
  // 1, c at 2 and ERROR_NO_MORE_ITEMS at 3. Each index is a fresh query, so changes between calls
  // shift later indexes.
  Statement q(*statements_, "SELECT name FROM nodes WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  q.Bind(1, node);
  q.Bind(2, static_cast<int64_t>(index));
  int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ErrorOf(rc);
  *name = q.Text(0);
  return ERROR_SUCCESS;
}

DWORD Store::ValueAt(int64_t node, DWORD index, ValueInfo* info) {
  std::lock_guard lock(mutex_);
  Statement q(*statements_, "SELECT name, type FROM node_values WHERE node = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  q.Bind(1, node);
  q.Bind(2, static_cast<int64_t>(index));
  int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ErrorOf(rc);
  info->name = q.Text(0);
  info->type = static_cast<DWORD>(q.Int(1));
  return ERROR_SUCCESS;
}

DWORD Store::Get(int64_t node, std::u16string_view name, std::vector<BYTE>* data, DWORD* type) {
  std::lock_guard lock(mutex_);
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  Statement q(*statements_, "SELECT type, data FROM node_values WHERE node = ?1 AND name = ?2");
  q.Bind(1, node);
  q.Bind(2, ToUtf8(name));
  int rc = q.Step();
  // A missing value, or a node that no longer exists, answers ERROR_FILE_NOT_FOUND.
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return ErrorOf(rc);
  if (type) *type = static_cast<DWORD>(q.Int(0));
  *data = q.Blob(1);
  return ERROR_SUCCESS;
}

DWORD Store::Set(int64_t node, std::u16string_view name, std::span<const BYTE> data, DWORD type) {
  std::lock_guard lock(mutex_);
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  // An upsert: an existing value of the same name, in any letter case, has its type and data
  // replaced, while the stored name keeps its first spelling.
  Statement q(*statements_,
              "INSERT INTO node_values(node, name, type, data) VALUES(?1, ?2, ?3, ?4) "
              "ON CONFLICT(node, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.Bind(1, node);
  q.Bind(2, ToUtf8(name));
  q.Bind(3, static_cast<int64_t>(type));
  q.Bind(4, data);
  int rc = q.Step();
  // The node was removed under us (by another process).
  if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return ERROR_KEY_DELETED;
  return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorOf(rc);
}

DWORD Store::Delete(int64_t node, std::u16string_view name) {
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(mutex_);
  // RETURNING 1 tells a deletion from a miss: a row means a value was removed, SQLITE_DONE that
  // none matched.
  Statement q(*statements_, "DELETE FROM node_values WHERE node = ?1 AND name = ?2 RETURNING 1");
  q.Bind(1, node);
  q.Bind(2, ToUtf8(name));
  int rc = q.Step();
  q.Reset();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  return rc == SQLITE_ROW ? ERROR_SUCCESS : ErrorOf(rc);
}

}  // namespace zel::zelset
