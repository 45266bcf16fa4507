// A store in memory behind the store's interfaces, for the folder tests: folders of messages
// with texts, and counts of what was asked of it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "win/msoeapi.h"

namespace zel::testing {

// Body for the methods these tests never call: each one just returns E_NOTIMPL.
#define FAKE_NOT_USED \
  { return E_NOTIMPL; }

// IUnknown of an object that only its creator's reference and those it hands out keep.
template <class I>
class Counted : public I {
 public:
  // Virtual, so that the delete this in Release runs the derived class's destructor.
  virtual ~Counted() = default;
  // Answers every request with E_NOINTERFACE, so callers use only the pointer they were handed.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The last Release deletes the object. A new TextStream starts at 1, so the receiver's single
  // Release frees it.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }

 private:
  // Starts at 1 for the creator's reference, which the creator passes on when it hands the object
  // out.
  ULONG refs_ = 1;
};

// A read-only stream over a text, giving at most what is asked per read.
class TextStream : public Counted<IStream> {
 public:
  explicit TextStream(std::string text) : text_(std::move(text)) {}
  // Copies at most the unread rest. Over 10 bytes, reading 8 gives 8 and S_OK, then 2 and S_FALSE,
  // then 0 and S_FALSE.
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG n = (ULONG)std::min<size_t>(cb, text_.size() - pos_);
    memcpy(pv, text_.data() + pos_, n);
    pos_ += n;
    *pcbRead = n;
    return n < cb ? S_FALSE : S_OK;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) FAKE_NOT_USED;
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) FAKE_NOT_USED;
  STDMETHODIMP SetSize(ULARGE_INTEGER) FAKE_NOT_USED;
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) FAKE_NOT_USED;
  STDMETHODIMP Commit(DWORD) FAKE_NOT_USED;
  STDMETHODIMP Revert() FAKE_NOT_USED;
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) FAKE_NOT_USED;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) FAKE_NOT_USED;
  STDMETHODIMP Stat(STATSTG*, DWORD) FAKE_NOT_USED;
  STDMETHODIMP Clone(IStream**) FAKE_NOT_USED;

 private:
  std::string text_;
  size_t pos_ = 0;
};

// One folder's state, held in FakeNamespace::folders. Each FakeFolder opened on it points here, so
// messages and counts outlive the folder objects. Growing a vector moves its elements, so folders
// must not gain entries while a folder is open.
struct FakeFolderData {
  std::string name;
  std::map<DWORD, std::string> messages;  // by id, enumerated in id order
  int opened = 0;                         // OpenMessage calls
  std::vector<HWND> windows;              // registered for notifications
  std::function<void()> onOpen;           // runs in each OpenMessage
};

class FakeFolder : public Counted<IStoreFolder> {
 public:
  explicit FakeFolder(FakeFolderData* data) : data_(data) {}
  // Fills only the count and the name. snprintf cuts a long name to fit szName and still ends it
  // with a NUL.
  STDMETHODIMP GetFolderProps(DWORD, LPFOLDERPROPS pProps) override {
    pProps->cMessage = (DWORD)data_->messages.size();
    snprintf(pProps->szName, sizeof pProps->szName, "%s", data_->name.c_str());
    return S_OK;
  }
  // Checks every id before erasing any, so one unknown id gives E_INVALIDARG and leaves all
  // messages in place: {3, 7} with only 3 present deletes nothing. A known id listed twice passes
  // the check and is erased once.
  STDMETHODIMP DeleteMessages(LPMESSAGEIDLIST pList, DWORD, IProgressNotify*) override {
    for (DWORD i = 0; i < pList->cMsgs; ++i)
      if (!data_->messages.count(pList->prgdwMsgId[i])) return E_INVALIDARG;
    for (DWORD i = 0; i < pList->cMsgs; ++i) data_->messages.erase(pList->prgdwMsgId[i]);
    return S_OK;
  }
  STDMETHODIMP SetLanguage(DWORD, DWORD, LPMESSAGEIDLIST) FAKE_NOT_USED;
  STDMETHODIMP MarkMessagesAsRead(BOOL, DWORD, LPMESSAGEIDLIST) FAKE_NOT_USED;
  STDMETHODIMP SetFlags(LPMESSAGEIDLIST, DWORD, DWORD, LPDWORD) FAKE_NOT_USED;
  // Counts and runs onOpen before the lookup, so calls for missing ids are counted too, and a
  // missing id gives E_INVALIDARG. The new stream's single reference goes to the caller.
  STDMETHODIMP OpenMessage(MESSAGEID id, REFIID, LPVOID* ppv) override {
    ++data_->opened;
    if (data_->onOpen) data_->onOpen();
    auto it = data_->messages.find(id);
    if (it == data_->messages.end()) return E_INVALIDARG;
    *ppv = new TextStream(it->second);
    return S_OK;
  }
  STDMETHODIMP SaveMessage(REFIID, LPVOID, DWORD, LPMESSAGEID) FAKE_NOT_USED;
  STDMETHODIMP BatchLock(DWORD, LPHBATCHLOCK) FAKE_NOT_USED;
  STDMETHODIMP BatchFlush(DWORD, HBATCHLOCK) FAKE_NOT_USED;
  STDMETHODIMP BatchUnlock(DWORD, HBATCHLOCK) FAKE_NOT_USED;
  STDMETHODIMP CreateStream(HBATCHLOCK, DWORD, IStream**, LPMESSAGEID) FAKE_NOT_USED;
  STDMETHODIMP CommitStream(HBATCHLOCK, DWORD, DWORD, IStream*, MESSAGEID, IMimeMessage*) FAKE_NOT_USED;
  // A window registered twice is kept twice.
  STDMETHODIMP RegisterNotification(DWORD, HWND hwnd) override {
    data_->windows.push_back(hwnd);
    return S_OK;
  }
  // Removes one entry per call. A window that is not registered gives E_INVALIDARG.
  STDMETHODIMP UnregisterNotification(DWORD, HWND hwnd) override {
    auto it = std::find(data_->windows.begin(), data_->windows.end(), hwnd);
    if (it == data_->windows.end()) return E_INVALIDARG;
    data_->windows.erase(it);
    return S_OK;
  }
  STDMETHODIMP Compact(DWORD) FAKE_NOT_USED;
  // Starts over at the lowest id. The handle is this folder, and the walk's position lives in
  // next_, so one folder object runs one walk at a time.
  STDMETHODIMP GetFirstMessage(DWORD, DWORD, MESSAGEID, LPMESSAGEPROPS pProps, LPHENUMSTORE phEnum) override {
    next_ = data_->messages.begin();
    *phEnum = (HENUMSTORE)this;
    return GetNextMessage(*phEnum, 0, pProps);
  }
  // Ignores the handle. Returns S_FALSE at the end, which for an empty folder is the first call's
  // answer, and fills only dwMessageId.
  STDMETHODIMP GetNextMessage(HENUMSTORE, DWORD, LPMESSAGEPROPS pProps) override {
    if (next_ == data_->messages.end()) return S_FALSE;
    pProps->dwMessageId = next_->first;
    ++next_;
    return S_OK;
  }
  STDMETHODIMP GetMessageClose(HENUMSTORE) override { return S_OK; }
  STDMETHODIMP GetMessageProps(MESSAGEID, DWORD, LPMESSAGEPROPS) FAKE_NOT_USED;
  STDMETHODIMP FreeMessageProps(LPMESSAGEPROPS) override { return S_OK; }

 private:
  FakeFolderData* data_;
  std::map<DWORD, std::string>::iterator next_;
};

// Folder id i + 1 is folders[i].
class FakeNamespace : public IStoreNamespace {
 public:
  std::vector<FakeFolderData> folders;

  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Fixed counts, so Release never deletes. The namespace lives as long as its owner, such as a
  // test's local variable.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Does nothing and succeeds.
  STDMETHODIMP Initialize(HWND, DWORD) override { return S_OK; }
  STDMETHODIMP GetDirectory(LPSTR, DWORD) FAKE_NOT_USED;
  STDMETHODIMP OpenSpecialFolder(LONG, DWORD, IStoreFolder**) FAKE_NOT_USED;
  STDMETHODIMP OpenFolder(STOREFOLDERID id, DWORD, IStoreFolder** ppFolder) override {
    // Ids run from 1: with two folders, 1 and 2 open, while 0 and 3 give E_INVALIDARG.
    if (id == 0 || id > folders.size()) return E_INVALIDARG;
    *ppFolder = new FakeFolder(&folders[id - 1]);
    return S_OK;
  }
  STDMETHODIMP CreateFolder(STOREFOLDERID, LPCSTR, DWORD, LPSTOREFOLDERID) FAKE_NOT_USED;
  STDMETHODIMP RenameFolder(STOREFOLDERID, DWORD, LPCSTR) FAKE_NOT_USED;
  STDMETHODIMP MoveFolder(STOREFOLDERID, STOREFOLDERID, DWORD) FAKE_NOT_USED;
  STDMETHODIMP DeleteFolder(STOREFOLDERID, DWORD) FAKE_NOT_USED;
  STDMETHODIMP GetFolderProps(STOREFOLDERID, DWORD, LPFOLDERPROPS) FAKE_NOT_USED;
  STDMETHODIMP CopyMoveMessages(IStoreFolder*, IStoreFolder*, LPMESSAGEIDLIST, DWORD, DWORD, IProgressNotify*)
      FAKE_NOT_USED;
  STDMETHODIMP RegisterNotification(DWORD, HWND) FAKE_NOT_USED;
  STDMETHODIMP UnregisterNotification(DWORD, HWND) FAKE_NOT_USED;
  STDMETHODIMP CompactAll(DWORD) FAKE_NOT_USED;
  STDMETHODIMP GetFirstSubFolder(STOREFOLDERID, LPFOLDERPROPS, LPHENUMSTORE) FAKE_NOT_USED;
  STDMETHODIMP GetNextSubFolder(HENUMSTORE, LPFOLDERPROPS) FAKE_NOT_USED;
  STDMETHODIMP GetSubFolderClose(HENUMSTORE) FAKE_NOT_USED;
};

}  // namespace zel::testing
