// IStoreFolder: one folder's messages.
#include <cstring>

#include "Objects.h"
#include "Summary.h"

namespace zel::store {
namespace {

// Views the caller's array in place without copying, so the span is only good while the list
// lives; callers check ValidList before using it.
std::span<const MESSAGEID> IdsOf(const MESSAGEIDLIST* list) { return {list->prgdwMsgId, list->cMsgs}; }

// Copies the text with its terminating NUL into CoTaskMem memory, which the caller later frees
// with CoTaskMemFree (as FreeMessageProps does); gives null when the allocation fails.
char* CopyText(const std::string& text) {
  auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Splits the 64-bit tick count into its two halves: 0x0000000100000002 gives dwLowDateTime 2 and
// dwHighDateTime 1.
FILETIME FileTimeOf(ULONGLONG ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

// Fills the caller's structure (its size as the caller gave it is kept).
HRESULT FillProps(const MessageRow& row, DWORD flags, MESSAGEPROPS* props) {
  // Saved first because the memset below zeroes every field, cbSize included.
  DWORD size = props->cbSize;
  std::memset(props, 0, sizeof *props);
  props->cbSize = size;
  props->dwMessageId = row.id;
  props->dwState = row.state;
  props->cbMessage = row.size;
  props->priority = static_cast<IMSGPRIORITY>(row.priority);
  props->ftReceived = FileTimeOf(row.received);
  props->ftSent = FileTimeOf(row.sent);
  props->dwFlags = row.flags;
  // With MSGPROPS_FAST only the numeric fields are filled and the four string pointers stay null
  // from the memset.
  if (!(flags & MSGPROPS_FAST)) {
    props->pszSubject = CopyText(row.subject);
    props->pszDisplayTo = CopyText(row.to);
    props->pszDisplayFrom = CopyText(row.from);
    props->pszNormalSubject = CopyText(NormalSubject(row.subject));
    // All or nothing: if any copy failed, each copy is freed (CoTaskMemFree ignores null) and all
    // four pointers are reset, so the caller never holds a partial set of strings.
    if (!props->pszSubject || !props->pszDisplayTo || !props->pszDisplayFrom || !props->pszNormalSubject) {
      for (char* p : {props->pszSubject, props->pszDisplayTo, props->pszDisplayFrom, props->pszNormalSubject})
        CoTaskMemFree(p);
      props->pszSubject = props->pszDisplayTo = props->pszDisplayFrom = props->pszNormalSubject = nullptr;
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

}  // namespace

// Answers the same IStoreFolder pointer for each of the three ids, with a reference the caller
// must release.
HRESULT StoreFolder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IStoreFolder) ||
      IsEqualGUID(riid, IID_ZelStoreFolderSelf)) {
    *ppv = static_cast<IStoreFolder*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT StoreFolder::GetFolderProps(DWORD, LPFOLDERPROPS pProps) { return FillFolderProps(*db_, id_, pProps); }

HRESULT StoreFolder::DeleteMessages(LPMESSAGEIDLIST pMsgIdList, DWORD, IProgressNotify*) {
  if (!ValidList(pMsgIdList)) return E_INVALIDARG;
  return db_->DeleteMessages(id_, IdsOf(pMsgIdList));
}

HRESULT StoreFolder::SetLanguage(DWORD, DWORD, LPMESSAGEIDLIST) { return E_NOTIMPL; }

// fRead clears MSG_UNREAD and otherwise sets it; a null list stands for every message of the
// folder and reaches SetState as a null span pointer.
HRESULT StoreFolder::MarkMessagesAsRead(BOOL fRead, DWORD, LPMESSAGEIDLIST pMsgIdList) {
  if (pMsgIdList && !ValidList(pMsgIdList)) return E_INVALIDARG;
  std::span<const MESSAGEID> ids;
  if (pMsgIdList) ids = IdsOf(pMsgIdList);
  return db_->SetState(id_, pMsgIdList ? &ids : nullptr, fRead ? 0 : MSG_UNREAD, MSG_UNREAD, nullptr);
}

// The new states come back one per id, in the order of the list, so prgdwNewFlags must hold cMsgs
// entries.
HRESULT StoreFolder::SetFlags(LPMESSAGEIDLIST pMsgIdList, DWORD dwState, DWORD dwStatemask, LPDWORD prgdwNewFlags) {
  if (!ValidList(pMsgIdList)) return E_INVALIDARG;
  std::span<const MESSAGEID> ids = IdsOf(pMsgIdList);
  std::vector<DWORD> states;
  HRESULT hr = db_->SetState(id_, &ids, dwState, dwStatemask, &states);
  // Copied only on success, so on failure the caller's array is left untouched.
  if (SUCCEEDED(hr) && prgdwNewFlags) std::copy(states.begin(), states.end(), prgdwNewFlags);
  return hr;
}

HRESULT StoreFolder::OpenMessage(MESSAGEID dwMessageId, REFIID riid, LPVOID* ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (!IsEqualGUID(riid, IID_IStream) && !IsEqualGUID(riid, IID_ISequentialStream) &&
      !IsEqualGUID(riid, IID_IUnknown))
    return E_NOINTERFACE;
  IStream* stream = nullptr;
  // The message a walk has just given comes with its text read ahead, as a walk's caller
  // most often opens it next.
  std::string ahead;
  // When the walk held this id's text, the stream is built from that copy; otherwise TextStream
  // runs inside the callback, because the view WithText passes is only valid there, under the
  // store's lock.
  HRESULT hr = walks_.TakeText(dwMessageId, *db_, &ahead)
                   ? TextStream(ahead, &stream)
                   : db_->WithText(id_, dwMessageId, [&](std::string_view text) { return TextStream(text, &stream); });
  if (FAILED(hr)) return hr;
  *ppvObject = stream;
  return S_OK;
}

HRESULT StoreFolder::SaveMessage(REFIID, LPVOID, DWORD, LPMESSAGEID) { return E_NOTIMPL; }
HRESULT StoreFolder::BatchLock(DWORD, LPHBATCHLOCK) { return E_NOTIMPL; }
HRESULT StoreFolder::BatchFlush(DWORD, HBATCHLOCK) { return E_NOTIMPL; }
HRESULT StoreFolder::BatchUnlock(DWORD, HBATCHLOCK) { return E_NOTIMPL; }

HRESULT StoreFolder::CreateStream(HBATCHLOCK hBatchLock, DWORD, IStream** ppStream, LPMESSAGEID pdwMessageId) {
  if (!ppStream || !pdwMessageId) return E_POINTER;
  *ppStream = nullptr;
  if (hBatchLock) return E_INVALIDARG;  // this store hands out no batch locks
  // Only whether the folder is still there: counting its messages here would make filling
  // a folder quadratic.
  if (HRESULT hr = db_->CheckFolder(id_); FAILED(hr)) return hr;
  MESSAGEID id = 0;
  // The id is taken for good here, so a stream that is never committed leaves it unused.
  if (HRESULT hr = db_->NewMessageId(&id); FAILED(hr)) return hr;
  IStream* memory = nullptr;
  // The message's bytes collect in a memory stream that frees its memory on release; nothing
  // reaches the file until CommitStream.
  if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory); FAILED(hr)) return hr;
  *ppStream = new MessageStream(memory, id_, id);
  *pdwMessageId = id;
  return S_OK;
}

HRESULT StoreFolder::CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                                  MESSAGEID dwMessageId, IMimeMessage* pMessage) {
  // Only a stream without a MIME message is accepted, and COMMIT_NONOTIFY is the only flag
  // allowed.
  if (hBatchLock || pMessage || !pStream || (dwFlags & ~DWORD(COMMIT_NONOTIFY))) return E_INVALIDARG;
  void* self = nullptr;
  // The private id gives back the MessageStream itself with an added reference, which the Release
  // below gives up; a stream from elsewhere fails here.
  if (FAILED(pStream->QueryInterface(IID_ZelStoreStreamSelf, &self))) return E_INVALIDARG;
  auto* stream = static_cast<MessageStream*>(static_cast<IStream*>(self));
  HRESULT hr = E_INVALIDARG;
  std::string text;
  // The stream must belong to this folder and carry the given id, and TakeForCommit must hand over
  // its text; otherwise hr stays E_INVALIDARG and nothing is stored.
  if (stream->folder() == id_ && stream->id() == dwMessageId && stream->TakeForCommit(&text)) {
    std::vector<HWND> listeners;
    // With COMMIT_NONOTIFY no listeners are gathered, so PostNew then posts to no window.
    hr = db_->AddMessage(id_, dwMessageId, dwMsgFlags, text, dwFlags & COMMIT_NONOTIFY ? nullptr : &listeners);
    if (FAILED(hr))
      stream->Uncommit();  // nothing was stored: the caller may try again
    else
      Database::PostNew(listeners, std::span(&dwMessageId, 1));
  }
  // Gives up the reference QueryInterface added, whether or not the message was stored.
  stream->Release();
  return hr;
}

HRESULT StoreFolder::RegisterNotification(DWORD, HWND hwnd) {
  // A window that no longer exists is refused before it is written to the shared file.
  if (!hwnd || !IsWindow(hwnd)) return E_INVALIDARG;
  return db_->Register(id_, hwnd);
}

HRESULT StoreFolder::UnregisterNotification(DWORD, HWND hwnd) { return db_->Unregister(id_, hwnd); }

HRESULT StoreFolder::Compact(DWORD) { return S_OK; }  // SQLite reuses free pages by itself

// Shared by GetFirstMessage and GetNextMessage: props are filled only on S_OK, and any other
// answer passes through with props untouched.
HRESULT StoreFolder::NextOfWalk(HENUMSTORE walk, DWORD flags, LPMESSAGEPROPS props) {
  MessageRow row;
  HRESULT hr = walks_.NextMessage(walk, *db_, id_, &row);
  return hr == S_OK ? FillProps(row, flags, props) : hr;
}

// The walk is built on the ids read here, from dwMsgIdFirst on, in a single read.
HRESULT StoreFolder::GetFirstMessage(DWORD dwFlags, DWORD, MESSAGEID dwMsgIdFirst, LPMESSAGEPROPS pProps,
                                     LPHENUMSTORE phEnum) {
  if (!phEnum) return E_POINTER;
  *phEnum = nullptr;
  if (!ValidProps(pProps)) return E_INVALIDARG;
  std::vector<MESSAGEID> ids;
  if (HRESULT hr = db_->MessageIds(id_, dwMsgIdFirst, &ids); FAILED(hr)) return hr;
  HENUMSTORE walk = walks_.Begin(std::move(ids));
  HRESULT hr = NextOfWalk(walk, dwFlags, pProps);
  // A walk that yields no first message is closed at once and *phEnum stays null, so the caller
  // has nothing to close.
  if (hr != S_OK) {
    walks_.Close(walk);
    return hr;
  }
  *phEnum = walk;
  return S_OK;
}

HRESULT StoreFolder::GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, LPMESSAGEPROPS pProps) {
  if (!ValidProps(pProps)) return E_INVALIDARG;
  return NextOfWalk(hEnum, dwFlags, pProps);
}

// E_HANDLE when walks_ does not know the handle.
HRESULT StoreFolder::GetMessageClose(HENUMSTORE hEnum) { return walks_.Close(hEnum) ? S_OK : E_HANDLE; }

HRESULT StoreFolder::GetMessageProps(MESSAGEID dwMessageId, DWORD dwFlags, LPMESSAGEPROPS pProps) {
  if (!ValidProps(pProps)) return E_INVALIDARG;
  MessageRow row;
  if (HRESULT hr = db_->Message(id_, dwMessageId, &row); FAILED(hr)) return hr;
  return FillProps(row, dwFlags, pProps);
}

// Frees the four strings FillProps allocates and nulls each pointer, so a second call frees
// nothing twice.
HRESULT StoreFolder::FreeMessageProps(LPMESSAGEPROPS pProps) {
  if (!ValidProps(pProps)) return E_INVALIDARG;
  for (LPSTR* text : {&pProps->pszSubject, &pProps->pszDisplayTo, &pProps->pszDisplayFrom, &pProps->pszNormalSubject}) {
    CoTaskMemFree(*text);
    *text = nullptr;
  }
  return S_OK;
}

}  // namespace zel::store
