// What zel-store's commands share: the prefix's store opened through its COM interface, as
// the add-in opens it, and folders named by id or path.
#pragma once

#include <string>
#include <vector>

#include "tool.h"
#include "win/msoeapi.h"
#include "win/objbase.h"

namespace zel::storetool {

struct FolderInfo {
  STOREFOLDERID id = FOLDERID_ROOT;
  STOREFOLDERID parent = FOLDERID_ROOT;
  std::string name;  // UTF-8
  std::string path;  // "Inbox/Junkwarden"
  LONG type = FOLDER_NOTSPECIAL;
  DWORD messages = 0;
  DWORD unread = 0;
};

// The store of the prefix's current identity: COM initialised on this thread and the
// namespace created with CoCreateInstance and initialised; released at the end.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  IStoreNamespace* store() const { return store_; }
  // Every folder below the root, parents before their children, siblings by id.
  std::vector<FolderInfo> Folders() const;
  // A folder by id ("5"; "0" is the root only when allowRoot) or by path ("Inbox/Junkwarden",
  // names compared ignoring case); a UsageError for one that does not exist.
  FolderInfo Find(const std::string& spec, bool allowRoot = false) const;
  // An open folder; the caller releases it.
  IStoreFolder* Open(STOREFOLDERID id) const;

 private:
  IStoreNamespace* store_ = nullptr;
};

// Throws a one-line failure naming what failed and the result code.
void Check(HRESULT hr, const std::string& what);

// The text of a message's header as the add-in reads it for its identity (up to the first
// empty line), and that identity.
std::string StoredIdentity(IStoreFolder* folder, MESSAGEID id);

// zel-store ids FOLDER [--rebuild]: the folder's identity table as the add-in's own folder
// object loads or builds it. Answers the exit code.
int Ids(Session& session, const FolderInfo& folder, const tool::Args& args);

}  // namespace zel::storetool
