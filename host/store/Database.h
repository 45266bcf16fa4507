// The mail store on disk: one SQLite file (WAL) per identity, shared by every process that
// opens the store (the mail client, the agent, zel-store). Each change is one transaction,
// so a crash never leaves half a message, and a busy file is waited for. Registrations
// for new-message notifications live in the file too, so that a message stored by one
// process reaches the windows another process registered.
//
// Folders: id 0 is the root (not a row); the special folders (Inbox ... Drafts) are made
// with the file. Folder names are UTF-8 here, unique among siblings ignoring ASCII case.
// Message ids are unique in the whole file and never reused; a move keeps a message's id.
// A connection takes fresh ids a block at a time (one write for many CreateStream calls), so
// the ids of two processes storing at once interleave: an id tells no order of arrival.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/msoeapi.h"
#include "win/windows.h"

#include "zel/sqlite.h"

namespace zel::store {

struct FolderRow {
  STOREFOLDERID id = 0;
  STOREFOLDERID parent = 0;
  std::string name;  // UTF-8
  LONG special = FOLDER_NOTSPECIAL;
  DWORD subfolders = 0;
  DWORD messages = 0;
  DWORD unread = 0;
};

struct MessageRow {
  MESSAGEID id = 0;
  DWORD state = 0;
  DWORD flags = 0;
  DWORD size = 0;
  LONG priority = IMSG_PRI_NORMAL;
  ULONGLONG received = 0;  // FILETIME ticks
  ULONGLONG sent = 0;
  std::string subject, from, to;  // the header's bytes
  bool hasText = false;           // whether text was read with the row
  std::string text;
};

class Database {
 public:
  // Opens (and on first use creates) the store file at a host path.
  static HRESULT Open(const std::string& hostPath, std::shared_ptr<Database>* out);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }

  // Every operation answers S_OK or an error: E_INVALIDARG for an unknown folder or
  // message, HRESULT_FROM_WIN32(...) for what SQLite reports (a file busy beyond the
  // time-out is ERROR_SHARING_VIOLATION).
  HRESULT Folder(STOREFOLDERID id, FolderRow* row);
  // S_OK when the folder exists (the root always does), else E_INVALIDARG; no counting.
  HRESULT CheckFolder(STOREFOLDERID id);
  HRESULT SubFolders(STOREFOLDERID parent, std::vector<STOREFOLDERID>* ids);
  HRESULT SpecialFolder(LONG type, STOREFOLDERID* id);
  HRESULT CreateFolder(STOREFOLDERID parent, std::string_view name, STOREFOLDERID* id);
  HRESULT RenameFolder(STOREFOLDERID id, std::string_view name);
  HRESULT DeleteFolder(STOREFOLDERID id);

  HRESULT MessageIds(STOREFOLDERID folder, MESSAGEID first, std::vector<MESSAGEID>* ids);
  HRESULT Message(STOREFOLDERID folder, MESSAGEID id, MessageRow* row);
  // The rows of those of ids (ascending) that are in the folder, in one read; with their
  // texts when these are no longer than textUpTo bytes.
  HRESULT Messages(STOREFOLDERID folder, std::span<const MESSAGEID> ids, DWORD textUpTo,
                   std::vector<MessageRow>* rows);
  HRESULT Text(STOREFOLDERID folder, MESSAGEID id, std::string* text);
  // Hands the message's text to use, without a copy, under the store's lock; use's result
  // is the answer.
  HRESULT WithText(STOREFOLDERID folder, MESSAGEID id, const std::function<HRESULT(std::string_view)>& use);
  // A fresh message id, taken for good whether or not a message ever gets it.
  HRESULT NewMessageId(MESSAGEID* id);
  // With listeners: the windows registered for the folder whose process lives, read in the
  // same transaction (registrations of processes that have gone are dropped), for PostNew
  // after the commit.
  HRESULT AddMessage(STOREFOLDERID folder, MESSAGEID id, DWORD state, std::string_view text,
                     std::vector<HWND>* listeners = nullptr);
  // Ids that are not in the folder are passed over.
  HRESULT DeleteMessages(STOREFOLDERID folder, std::span<const MESSAGEID> ids);
  // Sets the bits of mask to those of value; all messages of the folder when ids is null.
  // Nothing is written when every message has those bits already.
  HRESULT SetState(STOREFOLDERID folder, const std::span<const MESSAGEID>* ids, DWORD value, DWORD mask,
                   std::vector<DWORD>* newStates);
  // All ids must be in `from`; the new ids (the same ids for a move) go to *newIds.
  HRESULT CopyMove(STOREFOLDERID from, STOREFOLDERID to, std::span<const MESSAGEID> ids, bool move,
                   DWORD removeState, std::vector<MESSAGEID>* newIds, std::vector<HWND>* listeners = nullptr);

  HRESULT Register(STOREFOLDERID folder, HWND hwnd);
  HRESULT Unregister(STOREFOLDERID folder, HWND hwnd);
  // Posts WM_NEWMSGS for each id to each window (the listeners a change gave).
  static void PostNew(const std::vector<HWND>& windows, std::span<const MESSAGEID> ids);

  // Counts the changes to folders and messages made through this object, so that what was
  // read ahead can tell whether it still holds.
  uint64_t changes() const { return changes_.load(); }

 private:
  Database(sqlite3* db, std::string path) : db_(db), statements_(db), path_(std::move(path)) {}
  HRESULT CreateSchema();
  // The next message id, inside the caller's transaction.
  HRESULT TakeMessageId(MESSAGEID* id);
  bool FolderExists(STOREFOLDERID id);
  bool MessageIn(STOREFOLDERID folder, MESSAGEID id);
  void DropGoneRegistrations();
  // Inside the caller's write transaction: drops the registrations of gone processes and
  // gives the windows registered for the folder.
  HRESULT Listeners(STOREFOLDERID folder, std::vector<HWND>* windows);
  // The states of the messages asked for (0 for one not in the folder), when none of them
  // needs a change; false when one does or the store cannot tell.
  bool StateHolds(STOREFOLDERID folder, const std::span<const MESSAGEID>* ids, DWORD value, DWORD mask,
                  std::vector<DWORD>* states);

  sqlite3* db_;
  sqlite::StatementCache statements_;  // finalized before db_ closes
  std::string path_;
  std::recursive_mutex mutex_;  // one connection serves every thread of the process
  std::atomic<uint64_t> changes_{0};
  // Ids of the block this connection took last: next up to (not including) end; the size
  // of the next block.
  MESSAGEID nextId_ = 0, endId_ = 0;
  int64_t idBlock_ = 1;
};

}  // namespace zel::store
