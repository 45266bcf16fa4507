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
#include "zel/text.h"

namespace zel::zelset {
namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kMaxNameLength = 255;

DWORD ErrorOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_SHARING_VIOLATION;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_FILE_INVALID;
    default: return ERROR_CANTWRITE;
  }
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  int prepareResult() const { return rc_; }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, std::span<const BYTE> data) {
    // A null pointer would store NULL instead of an empty blob.
    static const BYTE kEmpty = 0;
    sqlite3_bind_blob(stmt_, i, data.empty() ? &kEmpty : data.data(), static_cast<int>(data.size()),
                      SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  // Ends a statement that still has rows to give, so that its transaction can commit.
  void Reset() { sqlite3_reset(stmt_); }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::u16string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? ToUtf16(std::string_view(p, sqlite3_column_bytes(stmt_, col))) : std::u16string();
  }
  std::vector<BYTE> Blob(int col) const {
    const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, col));
    return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(stmt_, col)) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// BEGIN IMMEDIATE .. COMMIT; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { rc_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  ~Transaction() {
    if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  DWORD begun() const { return ErrorOf(rc_); }
  DWORD Commit() {
    done_ = true;
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ErrorOf(rc);
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char16_t c : name)
    if (c < 0x20) return false;
  return true;
}

std::mutex gCacheLock;
std::weak_ptr<Store> gCached;
std::string gCachedPath;

}  // namespace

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
    sqlite3_close(db);
    *error = ErrorOf(rc);
    return nullptr;
  }
  std::shared_ptr<Store> store(new Store(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  *error = store->CreateSchema();
  if (*error != ERROR_SUCCESS) return nullptr;
  return store;
}

Store::~Store() { sqlite3_close(db_); }

DWORD Store::CreateSchema() {
  Transaction tx(db_);
  if (DWORD e = tx.begun()) return e;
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
  Statement root(db_, "INSERT OR IGNORE INTO nodes(id, parent, name) VALUES(?1, NULL, '') RETURNING id");
  root.Bind(1, kRoot);
  int rc = root.Step();
  root.Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorOf(rc);
  // A fresh tree names its user, so that the add-in finds the user's settings.
  if (rc == SQLITE_ROW) {
    std::u16string sid(kDefaultUserSid);
    std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(sid.c_str()), (sid.size() + 1) * sizeof(char16_t));
    Statement seed(db_, "INSERT INTO node_values(node, name, type, data) VALUES(?1, 'Current_User_SID', ?2, ?3)");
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
  Statement insert(db_, "INSERT OR IGNORE INTO nodes(parent, name) VALUES(?1, ?2)");
  insert.Bind(1, node);
  insert.Bind(2, utf8);
  if (int rc = insert.Step(); rc != SQLITE_DONE)
    return (rc & 0xff) == SQLITE_CONSTRAINT ? ERROR_KEY_DELETED : ErrorOf(rc);
  Statement find(db_, "SELECT id FROM nodes WHERE parent = ?1 AND name = ?2");
  find.Bind(1, node);
  find.Bind(2, utf8);
  if (int rc = find.Step(); rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorOf(rc);
  *child = find.Int(0);
  find.Reset();
  return tx.Commit();
}

DWORD Store::ChildAt(int64_t node, DWORD index, std::u16string* name) {
  std::lock_guard lock(mutex_);
  Statement q(db_, "SELECT name FROM nodes WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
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
  Statement q(db_, "SELECT name, type FROM node_values WHERE node = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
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
  Statement q(db_, "SELECT type, data FROM node_values WHERE node = ?1 AND name = ?2");
  q.Bind(1, node);
  q.Bind(2, ToUtf8(name));
  int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return ErrorOf(rc);
  if (type) *type = static_cast<DWORD>(q.Int(0));
  *data = q.Blob(1);
  return ERROR_SUCCESS;
}

DWORD Store::Set(int64_t node, std::u16string_view name, std::span<const BYTE> data, DWORD type) {
  std::lock_guard lock(mutex_);
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  Statement q(db_,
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
  Statement q(db_, "DELETE FROM node_values WHERE node = ?1 AND name = ?2 RETURNING 1");
  q.Bind(1, node);
  q.Bind(2, ToUtf8(name));
  int rc = q.Step();
  q.Reset();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  return rc == SQLITE_ROW ? ERROR_SUCCESS : ErrorOf(rc);
}

}  // namespace zel::zelset
