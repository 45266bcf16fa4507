// SQLite for the platform's stand-ins: a prepared statement and a write transaction that
// clean up after themselves, and the Win32 error number of an SQLite result. Only code that
// links SQLite includes this header.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/windows.h"
#include "zel/text.h"

namespace zel::sqlite {

inline DWORD ErrorOf(int rc) {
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

// The prepared statements of one connection, kept for reuse by SQL text: preparing costs
// more than running most short queries. A statement is lent to one Statement at a time;
// Clear (or the destructor) finalizes them, and must come before the connection closes.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  void Clear() {
    std::lock_guard lock(mutex_);
    for (auto& [sql, entry] : entries_) sqlite3_finalize(entry.stmt);
    entries_.clear();
  }

 private:
  friend class Statement;
  struct Entry {
    sqlite3_stmt* stmt;
    bool lent;
  };

  // The cached statement for sql, or null when it is lent out already (the caller then
  // prepares one of its own).
  sqlite3_stmt* Borrow(const char* sql, int* rc) {
    std::lock_guard lock(mutex_);
    *rc = SQLITE_OK;
    if (auto it = entries_.find(std::string_view(sql)); it != entries_.end()) {
      if (it->second.lent) return nullptr;
      it->second.lent = true;
      return it->second.stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    *rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (*rc != SQLITE_OK || !stmt) return nullptr;
    entries_.emplace(sql, Entry{stmt, true});
    return stmt;
  }
  void Return(const char* sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(std::string_view(sql)); it != entries_.end()) it->second.lent = false;
  }
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  sqlite3* db_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

// One prepared statement: finalized when it goes out of scope, or, taken from a cache,
// reset and handed back to it.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  Statement(StatementCache& cache, const char* sql) {
    stmt_ = cache.Borrow(sql, &rc_);
    if (stmt_) {
      cache_ = &cache;
      sql_ = sql;
    }
    else if (rc_ == SQLITE_OK)
      rc_ = sqlite3_prepare_v2(cache.db_, sql, -1, &stmt_, nullptr);
  }
  ~Statement() {
    if (cache_)
      cache_->Return(sql_, stmt_);
    else
      sqlite3_finalize(stmt_);
  }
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
  // The column's bytes, valid until the next Step or Reset.
  std::string_view Bytes(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string_view(p, sqlite3_column_bytes(stmt_, col)) : std::string_view();
  }
  std::vector<BYTE> Blob(int col) const {
    const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, col));
    return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(stmt_, col)) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache* cache_ = nullptr;
  const char* sql_ = nullptr;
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

}  // namespace zel::sqlite
