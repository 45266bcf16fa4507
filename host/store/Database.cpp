// The store's SQLite file. Every statement binds its inputs; every change runs in one
// BEGIN IMMEDIATE transaction, waiting up to kBusyTimeoutMs for other processes.
#include "Database.h"

#include <map>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "Summary.h"
#include "zel/process.h"
#include "zel/sqlite.h"

namespace zel::store {
namespace {

using sqlite::Statement;

// BEGIN IMMEDIATE .. COMMIT, rolled back unless committed, with the three statements taken
// from the connection's cache (parsing them costs more than running them).
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, so a busy store is waited on here under the busy
  // timeout rather than failing midway through the writes. Callers check begun() and return when
  // it is nonzero.
  explicit Transaction(sqlite::StatementCache& cache) : cache_(cache) { rc_ = Run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Only a transaction that began and was never committed is rolled back, so every early return
    // in the methods below undoes their writes.
    if (rc_ == SQLITE_OK && !done_) Run("ROLLBACK");
  }
  DWORD begun() const { return sqlite::ErrorOf(rc_); }
  DWORD Commit() {
    done_ = true;
    int rc = Run("COMMIT");
    // A failed COMMIT can leave the transaction open; the rollback ends it so the connection is
    // not left inside it.
    if (rc != SQLITE_OK) Run("ROLLBACK");
    return sqlite::ErrorOf(rc);
  }

 private:
  // Runs one cached statement to completion, turning SQLITE_DONE into SQLITE_OK; a prepare failure
  // comes back as its own code.
  int Run(const char* sql) {
    Statement q(cache_, sql);
    if (!q.ok()) return q.prepareResult();
    int rc = q.Step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  sqlite::StatementCache& cache_;
  int rc_;
  bool done_ = false;
};

constexpr int kBusyTimeoutMs = 10000;
constexpr int64_t kMaxId = 0xFFFFFFFE;  // 0xFFFFFFFF means "none"
// Message ids a connection takes at a time: 1 at first, twice as many each time after, up to
// kIdBlock. A process that stores one message takes one id; one that stores many writes the
// counter once in kIdBlock messages.
constexpr int64_t kIdBlock = 32;

// Extended codes are on, so the low byte is the primary code. Any constraint failure, such as a
// folder name already under its parent or a message id already stored, reads as
// ERROR_ALREADY_EXISTS.
HRESULT ResultOf(int rc) {
  if ((rc & 0xff) == SQLITE_CONSTRAINT) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  DWORD error = sqlite::ErrorOf(rc);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT ResultOf(DWORD error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

const struct {
  LONG type;
  const char* name;
} kSpecialFolders[] = {
    {FOLDER_INBOX, "Inbox"},           {FOLDER_OUTBOX, "Outbox"}, {FOLDER_SENT, "Sent Items"},
    {FOLDER_DELETED, "Deleted Items"}, {FOLDER_DRAFT, "Drafts"},
};

// When a process started, or 0 when it does not run: with the pid it names one process,
// though pids are reused.
int64_t ProcessStart(int64_t pid) { return static_cast<int64_t>(ProcessStartTime(static_cast<uint32_t>(pid))); }

// The current time as one 64-bit count of 100-ns FILETIME ticks, the form stored in received and
// sent.
ULONGLONG Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

// Opens or creates the file with a serialized connection and sets it up. The Database owns the
// handle as soon as it is made, so any early return below closes the connection through its
// destructor.
HRESULT Database::Open(const std::string& hostPath, std::shared_ptr<Database>* out) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can give a handle even when it fails; closing it releases it.
    sqlite3_close(db);
    return ResultOf(rc);
  }
  std::shared_ptr<Database> store(new Database(db, hostPath));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // Foreign keys are off per connection by default. Without this the cascades from folders and
  // messages would not run on this connection.
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  // WAL: readers never wait for the one writer; the mode stays with the file.
  if (int wal = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); wal != SQLITE_OK)
    return ResultOf(wal);
  // In WAL mode NORMAL keeps the file consistent, though a power loss may drop the last commits.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // Pages read through a mapping of the file instead of a copy per read.
  sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  // Runs on every open; each step tolerates a store that already has its tables and folders.
  if (HRESULT hr = store->CreateSchema(); FAILED(hr)) return hr;
  *out = std::move(store);
  return S_OK;
}

Database::~Database() {
  statements_.Clear();
  sqlite3_close(db_);
}

// Creates missing tables, moves an old layout's texts and adds missing special folders, all in one
// transaction. Any failure returns, and the Transaction rolls every step back.
HRESULT Database::CreateSchema() {
  std::lock_guard lock(mutex_);
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  static const char kSchema[] =
      "CREATE TABLE IF NOT EXISTS folders("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  parent INTEGER NOT NULL,"
      "  name TEXT NOT NULL COLLATE NOCASE,"
      "  special INTEGER NOT NULL DEFAULT -1,"
      "  UNIQUE(parent, name));"
      "CREATE TABLE IF NOT EXISTS messages("
      "  id INTEGER PRIMARY KEY,"
      "  folder INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,"
      "  state INTEGER NOT NULL,"
      "  flags INTEGER NOT NULL,"
      "  priority INTEGER NOT NULL,"
      "  received INTEGER NOT NULL,"
      "  sent INTEGER NOT NULL,"
      "  subject BLOB NOT NULL,"
      "  sender BLOB NOT NULL,"
      "  recipients BLOB NOT NULL,"
      "  size INTEGER NOT NULL);"
      // The text apart from the row it belongs to: marking, moving and flagging a
      // message rewrite its small row only, never its text.
      "CREATE TABLE IF NOT EXISTS texts("
      "  id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,"
      "  text BLOB NOT NULL);"
      "CREATE INDEX IF NOT EXISTS messages_by_folder ON messages(folder, id);"
      "CREATE TABLE IF NOT EXISTS registrations("
      "  folder INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,"
      "  hwnd INTEGER NOT NULL,"
      "  pid INTEGER NOT NULL,"
      "  started INTEGER NOT NULL,"
      "  PRIMARY KEY(folder, hwnd));"
      // The last message id handed out: ids are never given twice, even for messages
      // that were never committed.
      "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "INSERT OR IGNORE INTO counters(name, value) VALUES('message', 0);";
  if (int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) return ResultOf(rc);
  // A store written when each text sat in its message's row: the texts move to their own
  // table in this same transaction, so an interrupted move leaves the old store whole.
  bool oldLayout = false;
  {
    Statement q(statements_, "SELECT 1 FROM pragma_table_info('messages') WHERE name = 'text'");
    // An old-layout store is recognized by a text column still on messages.
    oldLayout = q.Step() == SQLITE_ROW;
  }
  if (oldLayout) {
    static const char kMove[] =
        "INSERT INTO texts(id, text) SELECT id, text FROM messages;"
        "ALTER TABLE messages DROP COLUMN text;";
    if (int rc = sqlite3_exec(db_, kMove, nullptr, nullptr, nullptr); rc != SQLITE_OK) return ResultOf(rc);
  }
  // Each special folder is looked up by its type, not its name. One is added only where its type
  // has none, so running this again adds nothing.
  for (const auto& special : kSpecialFolders) {
    Statement q(statements_, "INSERT INTO folders(parent, name, special) SELECT 0, ?1, ?2 "
                     "WHERE NOT EXISTS (SELECT 1 FROM folders WHERE special = ?2)");
    q.Bind(1, std::string(special.name));
    q.Bind(2, special.type);
    if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  }
  return ResultOf(tx.Commit());
}

// FolderExists and MessageIn take no lock; they run only inside methods that already hold mutex_.
bool Database::FolderExists(STOREFOLDERID id) {
  Statement q(statements_, "SELECT 1 FROM folders WHERE id = ?1");
  q.Bind(1, id);
  return q.Step() == SQLITE_ROW;
}

bool Database::MessageIn(STOREFOLDERID folder, MESSAGEID id) {
  Statement q(statements_, "SELECT 1 FROM messages WHERE id = ?1 AND folder = ?2");
  q.Bind(1, id);
  q.Bind(2, folder);
  return q.Step() == SQLITE_ROW;
}

HRESULT Database::CheckFolder(STOREFOLDERID id) {
  std::lock_guard lock(mutex_);
  // The root has no row and is always accepted.
  return id == FOLDERID_ROOT || FolderExists(id) ? S_OK : E_INVALIDARG;
}

// The root gets counts only, with parent, name and special left at FolderRow's defaults. Other
// folders read their row first, and a missing row gives E_INVALIDARG.
HRESULT Database::Folder(STOREFOLDERID id, FolderRow* row) {
  std::lock_guard lock(mutex_);
  *row = FolderRow{};
  row->id = id;
  if (id != FOLDERID_ROOT) {
    Statement q(statements_, "SELECT parent, name, special FROM folders WHERE id = ?1");
    q.Bind(1, id);
    int rc = q.Step();
    if (rc == SQLITE_DONE) return E_INVALIDARG;
    if (rc != SQLITE_ROW) return ResultOf(rc);
    row->parent = static_cast<STOREFOLDERID>(q.Int(0));
    row->name = std::string(q.Bytes(1));
    row->special = static_cast<LONG>(q.Int(2));
  }
  // Unread counts the messages whose state has any MSG_UNREAD bit set.
  Statement counts(statements_,
                   "SELECT (SELECT count(*) FROM folders WHERE parent = ?1),"
                   "       (SELECT count(*) FROM messages WHERE folder = ?1),"
                   "       (SELECT count(*) FROM messages WHERE folder = ?1 AND state & ?2)");
  counts.Bind(1, id);
  counts.Bind(2, MSG_UNREAD);
  if (int rc = counts.Step(); rc != SQLITE_ROW) return ResultOf(rc);
  row->subfolders = static_cast<DWORD>(counts.Int(0));
  row->messages = static_cast<DWORD>(counts.Int(1));
  row->unread = static_cast<DWORD>(counts.Int(2));
  return S_OK;
}

HRESULT Database::SubFolders(STOREFOLDERID parent, std::vector<STOREFOLDERID>* ids) {
  std::lock_guard lock(mutex_);
  ids->clear();
  if (parent != FOLDERID_ROOT && !FolderExists(parent)) return E_INVALIDARG;
  // Folders use AUTOINCREMENT, so ordering by id lists them in creation order.
  Statement q(statements_, "SELECT id FROM folders WHERE parent = ?1 ORDER BY id");
  q.Bind(1, parent);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) ids->push_back(static_cast<STOREFOLDERID>(q.Int(0)));
  return rc == SQLITE_DONE ? S_OK : ResultOf(rc);
}

HRESULT Database::SpecialFolder(LONG type, STOREFOLDERID* id) {
  std::lock_guard lock(mutex_);
  // special >= 0 keeps ordinary folders, stored with -1, from answering a request for type -1.
  Statement q(statements_, "SELECT id FROM folders WHERE special = ?1 AND special >= 0");
  q.Bind(1, type);
  int rc = q.Step();
  if (rc == SQLITE_DONE) return E_INVALIDARG;
  if (rc != SQLITE_ROW) return ResultOf(rc);
  *id = static_cast<STOREFOLDERID>(q.Int(0));
  return S_OK;
}

HRESULT Database::CreateFolder(STOREFOLDERID parent, std::string_view name, STOREFOLDERID* id) {
  std::lock_guard lock(mutex_);
  // changes_ rises before any write, even one that then fails; a count that moves too often only
  // makes read-ahead read again.
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  // The parent is checked inside the transaction, so another process cannot delete it between the
  // check and the insert.
  if (parent != FOLDERID_ROOT && !FolderExists(parent)) return E_INVALIDARG;
  Statement q(statements_, "INSERT INTO folders(parent, name) VALUES(?1, ?2) RETURNING id");
  q.Bind(1, parent);
  // Names compare without case under one parent: "inbox" beside "Inbox" fails the UNIQUE
  // constraint and returns ERROR_ALREADY_EXISTS.
  q.Bind(2, std::string(name));
  int rc = q.Step();
  if (rc != SQLITE_ROW) return ResultOf(rc);
  int64_t created = q.Int(0);
  // The RETURNING statement is reset so it is no longer in progress when COMMIT runs.
  q.Reset();
  // Returning here skips the commit, so the destructor rolls the insert back.
  if (created > kMaxId) return STG_E_MEDIUMFULL;
  if (HRESULT hr = ResultOf(tx.Commit()); FAILED(hr)) return hr;
  *id = static_cast<STOREFOLDERID>(created);
  return S_OK;
}

HRESULT Database::RenameFolder(STOREFOLDERID id, std::string_view name) {
  std::lock_guard lock(mutex_);
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  // special < 0 leaves special folders unrenamed.
  Statement q(statements_, "UPDATE folders SET name = ?2 WHERE id = ?1 AND special < 0");
  q.Bind(1, id);
  q.Bind(2, std::string(name));
  if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  // When no row changed, an existing folder must be special (E_ACCESSDENIED); otherwise there is
  // no such folder.
  if (sqlite3_changes(db_) == 0) return FolderExists(id) ? E_ACCESSDENIED : E_INVALIDARG;
  return ResultOf(tx.Commit());
}

HRESULT Database::DeleteFolder(STOREFOLDERID id) {
  std::lock_guard lock(mutex_);
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  // The folder and every folder below it; their messages and registrations follow.
  Statement q(statements_,
              "WITH RECURSIVE doomed(id) AS (SELECT id FROM folders WHERE id = ?1 AND special < 0 "
              "  UNION ALL SELECT f.id FROM folders f JOIN doomed d ON f.parent = d.id) "
              "DELETE FROM folders WHERE id IN doomed");
  q.Bind(1, id);
  if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  if (sqlite3_changes(db_) == 0) return FolderExists(id) ? E_ACCESSDENIED : E_INVALIDARG;
  return ResultOf(tx.Commit());
}

HRESULT Database::MessageIds(STOREFOLDERID folder, MESSAGEID first, std::vector<MESSAGEID>* ids) {
  std::lock_guard lock(mutex_);
  ids->clear();
  if (!FolderExists(folder)) return E_INVALIDARG;
  Statement q(statements_, "SELECT id FROM messages WHERE folder = ?1 AND id >= ?2 ORDER BY id");
  q.Bind(1, folder);
  // MESSAGEID_FIRST maps to 0, so every message is listed; any other first is included itself.
  q.Bind(2, first == MESSAGEID_FIRST ? 0 : first);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) ids->push_back(static_cast<MESSAGEID>(q.Int(0)));
  return rc == SQLITE_DONE ? S_OK : ResultOf(rc);
}

namespace {

// The columns after the id, in the order both message queries give them.
#define MESSAGE_COLUMNS "state, flags, priority, received, sent, subject, sender, recipients, size"

// first is 0 when the query starts at the state column, and 1 when the id comes before it.
void ReadRow(const Statement& q, int first, MessageRow* row) {
  row->state = static_cast<DWORD>(q.Int(first));
  row->flags = static_cast<DWORD>(q.Int(first + 1));
  row->priority = static_cast<LONG>(q.Int(first + 2));
  row->received = static_cast<ULONGLONG>(q.Int(first + 3));
  row->sent = static_cast<ULONGLONG>(q.Int(first + 4));
  row->subject = std::string(q.Bytes(first + 5));
  row->from = std::string(q.Bytes(first + 6));
  row->to = std::string(q.Bytes(first + 7));
  row->size = static_cast<DWORD>(q.Int(first + 8));
}

}  // namespace

// Reads a row without its text. E_INVALIDARG means the message is not in that folder.
HRESULT Database::Message(STOREFOLDERID folder, MESSAGEID id, MessageRow* row) {
  std::lock_guard lock(mutex_);
  Statement q(statements_, "SELECT " MESSAGE_COLUMNS " FROM messages WHERE id = ?1 AND folder = ?2");
  q.Bind(1, id);
  q.Bind(2, folder);
  int rc = q.Step();
  if (rc == SQLITE_DONE) return E_INVALIDARG;
  if (rc != SQLITE_ROW) return ResultOf(rc);
  row->id = id;
  ReadRow(q, 0, row);
  return S_OK;
}

// Reads many rows in one range query from the first to the last id asked for, keeping only those
// asked for by walking ids alongside; ids must ascend. Example: ids {3,7,9}, rows 3,4,7,8,9: 3
// kept; 4 moves k to 7, skipped; 7 kept; 8 moves k to 9, skipped; 9 kept. Asked-for ids with no
// row are left out.
HRESULT Database::Messages(STOREFOLDERID folder, std::span<const MESSAGEID> ids, DWORD textUpTo,
                           std::vector<MessageRow>* rows) {
  std::lock_guard lock(mutex_);
  rows->clear();
  if (ids.empty()) return S_OK;
  // Column 10 says whether size is within textUpTo. Column 11 holds the text only then and NULL
  // otherwise, so large texts are never read here.
  Statement q(statements_, "SELECT id, " MESSAGE_COLUMNS
                           ", size <= ?4, CASE WHEN size <= ?4 THEN (SELECT text FROM texts WHERE texts.id = messages.id) END"
                           " FROM messages WHERE folder = ?1 AND id BETWEEN ?2 AND ?3 ORDER BY id");
  q.Bind(1, folder);
  q.Bind(2, ids.front());
  q.Bind(3, ids.back());
  q.Bind(4, textUpTo);
  size_t k = 0;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    auto id = static_cast<MESSAGEID>(q.Int(0));
    while (k < ids.size() && ids[k] < id) ++k;
    // Stopping with rows left ends on SQLITE_ROW, which is why that code also counts as success.
    if (k == ids.size()) break;
    if (ids[k] != id) continue;  // not one of those asked for
    rows->emplace_back();
    rows->back().id = id;
    ReadRow(q, 1, &rows->back());
    rows->back().hasText = q.Int(10) != 0;
    if (rows->back().hasText) rows->back().text = std::string(q.Bytes(11));
  }
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? S_OK : ResultOf(rc);
}

HRESULT Database::Text(STOREFOLDERID folder, MESSAGEID id, std::string* text) {
  return WithText(folder, id, [&](std::string_view bytes) {
    text->assign(bytes);
    return S_OK;
  });
}

// Runs use on the stored text while the lock is held and the statement still holds the row. The
// view is valid only during the call, so use must copy what it keeps; its result is returned as
// is.
HRESULT Database::WithText(STOREFOLDERID folder, MESSAGEID id, const std::function<HRESULT(std::string_view)>& use) {
  std::lock_guard lock(mutex_);
  Statement q(statements_, "SELECT texts.text FROM messages JOIN texts ON texts.id = messages.id "
                           "WHERE messages.id = ?1 AND messages.folder = ?2");
  q.Bind(1, id);
  q.Bind(2, folder);
  int rc = q.Step();
  if (rc == SQLITE_DONE) return E_INVALIDARG;
  if (rc != SQLITE_ROW) return ResultOf(rc);
  return use(q.Bytes(0));
}

// Takes one id straight from the shared counter, with no lock or transaction of its own; it runs
// inside CopyMove's. Every block a connection holds has already moved the counter past it, so this
// id cannot fall in one.
HRESULT Database::TakeMessageId(MESSAGEID* id) {
  Statement q(statements_, "UPDATE counters SET value = value + 1 WHERE name = 'message' RETURNING value");
  int rc = q.Step();
  if (rc != SQLITE_ROW) return ResultOf(rc);
  int64_t next = q.Int(0);
  q.Reset();
  if (next > kMaxId) return STG_E_MEDIUMFULL;
  *id = static_cast<MESSAGEID>(next);
  return S_OK;
}

// Hands out ids from this connection's block and refills it when used up, moving the counter past
// the whole block in one transaction. Example: counter 40, idBlock_ 4: the counter becomes 44, ids
// 41 to 44 come from the block, endId_ is 45 and idBlock_ becomes 8.
HRESULT Database::NewMessageId(MESSAGEID* id) {
  std::lock_guard lock(mutex_);
  if (nextId_ == endId_) {
    // The counter moves past the whole block at once: the block's ids are this
    // connection's, whatever other processes take meanwhile, and they are not given again
    // even when the process ends before using them.
    Transaction tx(statements_);
    if (DWORD e = tx.begun()) return ResultOf(e);
    int64_t last = 0;
    {
      Statement q(statements_, "SELECT value FROM counters WHERE name = 'message'");
      if (int rc = q.Step(); rc != SQLITE_ROW) return ResultOf(rc);
      last = q.Int(0);
    }
    // Every id up to kMaxId is taken; a last block is cut short at kMaxId.
    if (last >= kMaxId) return STG_E_MEDIUMFULL;
    int64_t end = std::min(last + idBlock_, kMaxId);
    Statement q(statements_, "UPDATE counters SET value = ?1 WHERE name = 'message'");
    q.Bind(1, end);
    if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
    if (HRESULT hr = ResultOf(tx.Commit()); FAILED(hr)) return hr;
    // The members change only after a successful commit, so a failure leaves the used-up block and
    // the next call tries again.
    nextId_ = static_cast<MESSAGEID>(last + 1);
    endId_ = static_cast<MESSAGEID>(end + 1);  // at most 0xFFFFFFFF, which is never given
    idBlock_ = std::min(idBlock_ * 2, kIdBlock);
  }
  *id = nextId_++;
  return S_OK;
}

HRESULT Database::AddMessage(STOREFOLDERID folder, MESSAGEID id, DWORD state, std::string_view text,
                             std::vector<HWND>* listeners) {
  if (text.size() > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
  // Parsing the text and reading the clock happen before the lock, so other threads do not wait on
  // them.
  Summary summary = Summarize(text);
  ULONGLONG received = Now();
  std::lock_guard lock(mutex_);
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  // Checked inside the transaction. A duplicate id fails the primary key and returns
  // ERROR_ALREADY_EXISTS, rolling both inserts back.
  if (!FolderExists(folder)) return E_INVALIDARG;
  Statement q(statements_,
              "INSERT INTO messages(id, folder, state, flags, priority, received, sent, subject, sender, "
              "recipients, size) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  q.Bind(1, id);
  q.Bind(2, folder);
  q.Bind(3, state);
  q.Bind(4, summary.flags);
  q.Bind(5, summary.priority);
  q.Bind(6, static_cast<int64_t>(received));
  // A message whose headers give no sent time takes its received time.
  q.Bind(7, static_cast<int64_t>(summary.sent ? summary.sent : received));
  auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const BYTE*>(s.data()), s.size()); };
  q.Bind(8, bytes(summary.subject));
  q.Bind(9, bytes(summary.from));
  q.Bind(10, bytes(summary.to));
  // size is the whole text's length in bytes; Messages compares it with textUpTo.
  q.Bind(11, static_cast<int64_t>(text.size()));
  if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  Statement t(statements_, "INSERT INTO texts(id, text) VALUES(?1, ?2)");
  t.Bind(1, id);
  t.Bind(2, bytes(text));
  if (int rc = t.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  // Who hears of the message matters less than storing it: a failure here stores it unheard.
  if (listeners && FAILED(Listeners(folder, listeners))) listeners->clear();
  return ResultOf(tx.Commit());
}

// Ids not in the folder are passed over. A failed delete returns and rolls back every delete
// before it.
HRESULT Database::DeleteMessages(STOREFOLDERID folder, std::span<const MESSAGEID> ids) {
  std::lock_guard lock(mutex_);
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  if (!FolderExists(folder)) return E_INVALIDARG;
  for (MESSAGEID id : ids) {
    Statement q(statements_, "DELETE FROM messages WHERE id = ?1 AND folder = ?2");
    q.Bind(1, id);
    q.Bind(2, folder);
    if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  }
  return ResultOf(tx.Commit());
}

// Says whether SetState's update would change nothing, reading without a transaction. It decides
// only what one statement can, so it gives false for several ids, for the whole folder with states
// wanted, or for a missing folder. SetState then writes and reports.
bool Database::StateHolds(STOREFOLDERID folder, const std::span<const MESSAGEID>* ids, DWORD value, DWORD mask,
                          std::vector<DWORD>* states) {
  // One statement is one snapshot: a single message, or the whole folder without states.
  if (ids ? ids->size() != 1 : states != nullptr) return false;
  if (!ids) {
    Statement q(statements_,
                "SELECT EXISTS(SELECT 1 FROM folders WHERE id = ?1), "
                "EXISTS(SELECT 1 FROM messages WHERE folder = ?1 AND (state & ?3) != ?2)");
    q.Bind(1, folder);
    q.Bind(2, value & mask);
    q.Bind(3, mask);
    // Holds when the folder exists and no message in it has other bits under mask.
    return q.Step() == SQLITE_ROW && q.Int(0) == 1 && q.Int(1) == 0;
  }
  // A message that is not in the folder is passed over, as the update would: it holds.
  Statement q(statements_,
              "SELECT EXISTS(SELECT 1 FROM folders WHERE id = ?1), "
              "coalesce((SELECT (state & ?4) = ?3 FROM messages WHERE folder = ?1 AND id = ?2), 1), "
              "coalesce((SELECT state FROM messages WHERE folder = ?1 AND id = ?2), 0)");
  q.Bind(1, folder);
  q.Bind(2, (*ids)[0]);
  q.Bind(3, value & mask);
  q.Bind(4, mask);
  if (q.Step() != SQLITE_ROW || q.Int(0) != 1 || q.Int(1) != 1) return false;
  DWORD state = static_cast<DWORD>(q.Int(2));
  if (states) states->assign(1, state);
  return true;
}

// Sets the bits under mask to value's bits and keeps the rest. Example: state 1010, mask 0011,
// value 0001 gives (1010 & ~0011) | 0001 = 1001. newStates gets the states as written.
HRESULT Database::SetState(STOREFOLDERID folder, const std::span<const MESSAGEID>* ids, DWORD value, DWORD mask,
                           std::vector<DWORD>* newStates) {
  std::lock_guard lock(mutex_);
  // Marking read what is read already is common (a copy stored read, then marked): it
  // takes no write.
  if (StateHolds(folder, ids, value, mask, newStates)) return S_OK;
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  if (!FolderExists(folder)) return E_INVALIDARG;
  if (newStates) newStates->clear();
  auto set = [&](const char* sql, int64_t id) {
    Statement q(statements_, sql);
    q.Bind(1, folder);
    q.Bind(2, value & mask);
    q.Bind(3, mask);
    q.Bind(4, id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW)
      if (newStates) newStates->push_back(static_cast<DWORD>(q.Int(0)));
    return rc;
  };
  static const char kOne[] =
      "UPDATE messages SET state = (state & ~?3) | ?2 WHERE folder = ?1 AND id = ?4 RETURNING state";
  static const char kAll[] = "UPDATE messages SET state = (state & ~?3) | ?2 WHERE folder = ?1 RETURNING state";
  // Without ids every message in the folder is updated, and newStates gets one state per updated
  // message; the id bound to ?4 plays no part there.
  if (!ids) {
    if (int rc = set(kAll, 0); rc != SQLITE_DONE) return ResultOf(rc);
  } else {
    // With ids, newStates lines up with them one for one.
    for (MESSAGEID id : *ids) {
      size_t before = newStates ? newStates->size() : 0;
      if (int rc = set(kOne, id); rc != SQLITE_DONE) return ResultOf(rc);
      if (newStates && newStates->size() == before) newStates->push_back(0);  // not in the folder
    }
  }
  return ResultOf(tx.Commit());
}

// Copies or moves messages in one transaction; any id not in from returns E_INVALIDARG and rolls
// all back. A move keeps the id and rewrites the folder. A copy takes a new id from the counter,
// copies row and text, then moves the copy. Both clear removeState bits, and newIds follows ids'
// order.
HRESULT Database::CopyMove(STOREFOLDERID from, STOREFOLDERID to, std::span<const MESSAGEID> ids, bool move,
                           DWORD removeState, std::vector<MESSAGEID>* newIds, std::vector<HWND>* listeners) {
  std::lock_guard lock(mutex_);
  ++changes_;
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  if (!FolderExists(from) || !FolderExists(to)) return E_INVALIDARG;
  newIds->clear();
  for (MESSAGEID id : ids) {
    if (!MessageIn(from, id)) return E_INVALIDARG;
    MESSAGEID target = id;
    if (!move) {
      if (HRESULT hr = TakeMessageId(&target); FAILED(hr)) return hr;
      // The copy first lands in the original's folder; the place step below moves it to to.
      Statement copy(statements_,
                     "INSERT INTO messages(id, folder, state, flags, priority, received, sent, subject, sender, "
                     "recipients, size) SELECT ?2, folder, state, flags, priority, received, sent, subject, "
                     "sender, recipients, size FROM messages WHERE id = ?1");
      copy.Bind(1, id);
      copy.Bind(2, target);
      if (int rc = copy.Step(); rc != SQLITE_DONE) return ResultOf(rc);
      Statement copyText(statements_, "INSERT INTO texts(id, text) SELECT ?2, text FROM texts WHERE id = ?1");
      copyText.Bind(1, id);
      copyText.Bind(2, target);
      if (int rc = copyText.Step(); rc != SQLITE_DONE) return ResultOf(rc);
    }
    Statement place(statements_, "UPDATE messages SET folder = ?2, state = state & ~?3 WHERE id = ?1");
    place.Bind(1, target);
    place.Bind(2, to);
    place.Bind(3, removeState);
    if (int rc = place.Step(); rc != SQLITE_DONE) return ResultOf(rc);
    newIds->push_back(target);
  }
  if (listeners && FAILED(Listeners(to, listeners))) listeners->clear();  // moved unheard, as above
  return ResultOf(tx.Commit());
}

// A registration stores the pid with its start time, because pids are reused; rows whose pair no
// longer names a running process are dropped. Registering the same folder and window again
// replaces the row.
HRESULT Database::Register(STOREFOLDERID folder, HWND hwnd) {
  // Asking the system about the process happens before the lock.
  int64_t pid = getpid();
  int64_t started = ProcessStart(pid);
  std::lock_guard lock(mutex_);
  // Dead registrations are cleared in their own transaction, before this one begins.
  DropGoneRegistrations();
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  if (!FolderExists(folder)) return E_INVALIDARG;
  Statement q(statements_, "INSERT OR REPLACE INTO registrations(folder, hwnd, pid, started) VALUES(?1, ?2, ?3, ?4)");
  q.Bind(1, folder);
  q.Bind(2, static_cast<int64_t>(reinterpret_cast<uintptr_t>(hwnd)));
  q.Bind(3, pid);
  q.Bind(4, started);
  if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  return ResultOf(tx.Commit());
}

HRESULT Database::Unregister(STOREFOLDERID folder, HWND hwnd) {
  std::lock_guard lock(mutex_);
  Transaction tx(statements_);
  if (DWORD e = tx.begun()) return ResultOf(e);
  Statement q(statements_, "DELETE FROM registrations WHERE folder = ?1 AND hwnd = ?2");
  q.Bind(1, folder);
  q.Bind(2, static_cast<int64_t>(reinterpret_cast<uintptr_t>(hwnd)));
  if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  // Nothing deleted means nothing to commit; the destructor ends the transaction.
  if (sqlite3_changes(db_) == 0) return E_INVALIDARG;  // not registered for this folder
  return ResultOf(tx.Commit());
}

// Reads every registration, then deletes those whose process start no longer matches. Deleting by
// pid and start together keeps the rows of a new process with a reused pid. Failures are ignored.
void Database::DropGoneRegistrations() {
  std::vector<std::pair<int64_t, int64_t>> gone;
  {
    Statement q(statements_, "SELECT DISTINCT pid, started FROM registrations");
    while (q.Step() == SQLITE_ROW)
      if (ProcessStart(q.Int(0)) != q.Int(1)) gone.emplace_back(q.Int(0), q.Int(1));
  }
  if (gone.empty()) return;
  Transaction tx(statements_);
  if (tx.begun() != ERROR_SUCCESS) return;  // left for the next one to try
  for (const auto& [pid, started] : gone) {
    Statement q(statements_, "DELETE FROM registrations WHERE pid = ?1 AND started = ?2");
    q.Bind(1, pid);
    q.Bind(2, started);
    q.Step();
  }
  tx.Commit();
}

// Gives the folder's windows of running processes in registration order and deletes the rest. It
// writes inside the caller's transaction under the caller's lock, as in AddMessage and CopyMove.
// ProcessStart is asked once per pid.
HRESULT Database::Listeners(STOREFOLDERID folder, std::vector<HWND>* windows) {
  windows->clear();
  std::map<int64_t, int64_t> started;  // per process asked about, when it started
  std::vector<std::pair<int64_t, int64_t>> gone;
  {
    Statement q(statements_, "SELECT hwnd, pid, started FROM registrations WHERE folder = ?1 ORDER BY rowid");
    q.Bind(1, folder);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      int64_t pid = q.Int(1);
      auto known = started.find(pid);
      if (known == started.end()) known = started.emplace(pid, ProcessStart(pid)).first;
      if (known->second == q.Int(2))
        windows->push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(q.Int(0))));
      else
        gone.emplace_back(pid, q.Int(2));
    }
    if (rc != SQLITE_DONE) return ResultOf(rc);
  }
  for (const auto& [pid, when] : gone) {
    Statement q(statements_, "DELETE FROM registrations WHERE pid = ?1 AND started = ?2");
    q.Bind(1, pid);
    q.Bind(2, when);
    if (int rc = q.Step(); rc != SQLITE_DONE) return ResultOf(rc);
  }
  return S_OK;
}

// Posts one WM_NEWMSGS per window per id, with the id as wParam, without waiting for any window;
// it touches no database state.
void Database::PostNew(const std::vector<HWND>& windows, std::span<const MESSAGEID> ids) {
  for (HWND hwnd : windows)
    for (MESSAGEID id : ids) PostMessageW(hwnd, WM_NEWMSGS, id, 0);
}

}  // namespace zel::store
