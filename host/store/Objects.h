// The store's COM objects: the namespace (the folder tree of one identity's store), its
// folders, and the streams that CreateStream hands out. Every object counts itself in
// the DLL's object count (DllCanUnloadNow).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Database.h"
#include "win/msoeapi.h"
#include "win/objbase.h"

namespace zel::store {

// Objects alive in the process, and class-factory locks.
extern std::atomic<long> gObjects;

// Reference counting and the count of live objects, for the classes below.
template <class Base>
class ComObject : public Base {
 public:
  ComObject() { ++gObjects; }
  virtual ~ComObject() { --gObjects; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Private interface ids, through which the store knows its own objects when they are
// handed back to it (CommitStream's stream, CopyMoveMessages' folders).
DEFINE_GUID(IID_ZelStoreFolderSelf, 0x5d1c4a0e, 0x8b27, 0x4f63, 0x9a, 0x14, 0x2e, 0x6b, 0x71, 0xc3, 0x05, 0xd8);
DEFINE_GUID(IID_ZelStoreStreamSelf, 0x5d1c4a0f, 0x8b27, 0x4f63, 0x9a, 0x14, 0x2e, 0x6b, 0x71, 0xc3, 0x05, 0xd8);

// Handles of open enumerations (HENUMSTORE): a list of ids taken when the walk began.
class Walks {
 public:
  HENUMSTORE Begin(std::vector<DWORD> ids);
  // The next id of a walk; false at its end or for a handle that is not open.
  bool Next(HENUMSTORE handle, DWORD* id);
  bool Close(HENUMSTORE handle);
  // The next message of a walk over a folder's messages that is still in the folder, or
  // S_FALSE at the walk's end or for a handle that is not open. The messages are read
  // ahead a batch at a time; what was read ahead is read again once anything changed
  // through this process's store, or after 100 ms (what other processes change).
  HRESULT NextMessage(HENUMSTORE handle, Database& db, STOREFOLDERID folder, MessageRow* row);
  // The text of the message that a walk gave last, when it was read ahead with it and still
  // holds; once only (a second open reads the store).
  bool TakeText(MESSAGEID id, const Database& db, std::string* text);

 private:
  struct Walk {
    std::vector<DWORD> ids;
    size_t next = 0;  // the first id not yet delivered
    std::vector<MessageRow> ahead;
    size_t aheadNext = 0;
    uint64_t aheadChanges = 0;
    std::chrono::steady_clock::time_point aheadTaken;
    // The text of the message given last, read ahead with it.
    MESSAGEID givenId = 0;
    bool givenHasText = false;
    std::string givenText;
  };
  bool AheadHolds(const Walk& walk, const Database& db) const;
  std::mutex lock_;
  std::set<Walk*> open_;
};

// Checks MESSAGEIDLIST and MESSAGEPROPS sizes, as 32-bit callers and this build give them.
bool ValidList(const MESSAGEIDLIST* list);
bool ValidProps(const MESSAGEPROPS* props);

HRESULT FillFolderProps(Database& db, STOREFOLDERID id, FOLDERPROPS* props);

class StoreFolder final : public ComObject<IStoreFolder> {
 public:
  StoreFolder(std::shared_ptr<Database> db, STOREFOLDERID id) : db_(std::move(db)), id_(id) {}
  STOREFOLDERID id() const { return id_; }
  Database& database() { return *db_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetFolderProps(DWORD dwReserved, LPFOLDERPROPS pProps) override;
  STDMETHODIMP DeleteMessages(LPMESSAGEIDLIST pMsgIdList, DWORD dwReserved, IProgressNotify* pProgress) override;
  STDMETHODIMP SetLanguage(DWORD dwLanguage, DWORD dwReserved, LPMESSAGEIDLIST pMsgIdList) override;
  STDMETHODIMP MarkMessagesAsRead(BOOL fRead, DWORD dwReserved, LPMESSAGEIDLIST pMsgIdList) override;
  STDMETHODIMP SetFlags(LPMESSAGEIDLIST pMsgIdList, DWORD dwState, DWORD dwStatemask, LPDWORD prgdwNewFlags) override;
  STDMETHODIMP OpenMessage(MESSAGEID dwMessageId, REFIID riid, LPVOID* ppvObject) override;
  STDMETHODIMP SaveMessage(REFIID riid, LPVOID pvObject, DWORD dwMsgFlags, LPMESSAGEID pdwMessageId) override;
  STDMETHODIMP BatchLock(DWORD dwReserved, LPHBATCHLOCK phBatchLock) override;
  STDMETHODIMP BatchFlush(DWORD dwReserved, HBATCHLOCK hBatchLock) override;
  STDMETHODIMP BatchUnlock(DWORD dwReserved, HBATCHLOCK hBatchLock) override;
  STDMETHODIMP CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                            LPMESSAGEID pdwMessageId) override;
  STDMETHODIMP CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                            MESSAGEID dwMessageId, IMimeMessage* pMessage) override;
  STDMETHODIMP RegisterNotification(DWORD dwReserved, HWND hwnd) override;
  STDMETHODIMP UnregisterNotification(DWORD dwReserved, HWND hwnd) override;
  STDMETHODIMP Compact(DWORD dwReserved) override;
  STDMETHODIMP GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, MESSAGEID dwMsgIdFirst, LPMESSAGEPROPS pProps,
                               LPHENUMSTORE phEnum) override;
  STDMETHODIMP GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, LPMESSAGEPROPS pProps) override;
  STDMETHODIMP GetMessageClose(HENUMSTORE hEnum) override;
  STDMETHODIMP GetMessageProps(MESSAGEID dwMessageId, DWORD dwFlags, LPMESSAGEPROPS pProps) override;
  STDMETHODIMP FreeMessageProps(LPMESSAGEPROPS pProps) override;

 private:
  // The properties of the next message of a walk that is still in the folder.
  HRESULT NextOfWalk(HENUMSTORE walk, DWORD flags, LPMESSAGEPROPS props);

  std::shared_ptr<Database> db_;
  STOREFOLDERID id_;
  Walks walks_;
};

class StoreNamespace final : public ComObject<IStoreNamespace> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP Initialize(HWND hwndOwner, DWORD dwReserved) override;
  STDMETHODIMP GetDirectory(LPSTR pszPath, DWORD cchMaxPath) override;
  STDMETHODIMP OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override;
  STDMETHODIMP OpenFolder(STOREFOLDERID dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override;
  STDMETHODIMP CreateFolder(STOREFOLDERID dwParentId, LPCSTR pszName, DWORD dwReserved,
                            LPSTOREFOLDERID pdwFolderId) override;
  STDMETHODIMP RenameFolder(STOREFOLDERID dwFolderId, DWORD dwReserved, LPCSTR pszNewName) override;
  STDMETHODIMP MoveFolder(STOREFOLDERID dwFolderId, STOREFOLDERID dwParentId, DWORD dwReserved) override;
  STDMETHODIMP DeleteFolder(STOREFOLDERID dwFolderId, DWORD dwReserved) override;
  STDMETHODIMP GetFolderProps(STOREFOLDERID dwFolderId, DWORD dwReserved, LPFOLDERPROPS pProps) override;
  STDMETHODIMP CopyMoveMessages(IStoreFolder* pSource, IStoreFolder* pDest, LPMESSAGEIDLIST pMsgIdList,
                                DWORD dwFlags, DWORD dwFlagsRemove, IProgressNotify* pProgress) override;
  STDMETHODIMP RegisterNotification(DWORD dwReserved, HWND hwnd) override;
  STDMETHODIMP UnregisterNotification(DWORD dwReserved, HWND hwnd) override;
  STDMETHODIMP CompactAll(DWORD dwReserved) override;
  STDMETHODIMP GetFirstSubFolder(STOREFOLDERID dwFolderId, LPFOLDERPROPS pProps, LPHENUMSTORE phEnum) override;
  STDMETHODIMP GetNextSubFolder(HENUMSTORE hEnum, LPFOLDERPROPS pProps) override;
  STDMETHODIMP GetSubFolderClose(HENUMSTORE hEnum) override;

 private:
  std::mutex lock_;
  std::shared_ptr<Database> db_;  // null until Initialize succeeded
  std::u16string directory_;      // Windows path of the store's folder, with a trailing backslash
  Walks walks_;

  std::shared_ptr<Database> database() {
    std::lock_guard guard(lock_);
    return db_;
  }
};

// The stream of a message being written (CreateStream): memory until CommitStream makes
// it the message it was made for.
class MessageStream final : public ComObject<IStream> {
 public:
  MessageStream(IStream* inner, STOREFOLDERID folder, MESSAGEID id) : inner_(inner), folder_(folder), id_(id) {}
  ~MessageStream() override { inner_->Release(); }

  STOREFOLDERID folder() const { return folder_; }
  MESSAGEID id() const { return id_; }
  // The whole text written; false when it was committed already (a stream commits once).
  bool TakeForCommit(std::string* text);
  void Uncommit() { committed_ = false; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override { return inner_->Read(pv, cb, pcbRead); }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override { return inner_->Write(pv, cb, pcbWritten); }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return inner_->Seek(move, origin, position);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    return inner_->CopyTo(to, cb, read, written);
  }
  STDMETHODIMP Commit(DWORD flags) override { return inner_->Commit(flags); }
  STDMETHODIMP Revert() override { return inner_->Revert(); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override {
    return inner_->LockRegion(offset, cb, type);
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override {
    return inner_->UnlockRegion(offset, cb, type);
  }
  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
  STDMETHODIMP Clone(IStream** clone) override { return inner_->Clone(clone); }

 private:
  IStream* inner_;
  STOREFOLDERID folder_;
  MESSAGEID id_;
  std::mutex lock_;
  bool committed_ = false;
};

// A stream over a copy of a message's text, at its start.
HRESULT TextStream(std::string_view text, IStream** stream);

}  // namespace zel::store
