// IStoreNamespace: the folder tree of the current identity's store. The store lives in
// <application data>\Identities\{identity}\Microsoft\Outlook Express\ (the identity is
// HKCU\Identities "Last User ID"), as the file mailstore.db.
#include <cstring>
#include <filesystem>

#include "Objects.h"
#include "win/shlobj.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::store {
namespace {

constexpr size_t kMaxNameBytes = CCHMAX_FOLDER_NAME - 1;

// A folder name as callers give it (ANSI): 1 to 255 bytes, no control characters and no
// slashes (the tools name folders by paths like "Inbox/Junkwarden").
bool ValidName(LPCSTR name) {
  // A null pointer is refused before strlen is called on it.
  if (!name) return false;
  size_t n = std::strlen(name);
  if (n == 0 || n > kMaxNameBytes) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Bytes 0x80 and above pass, so names may hold characters of the ANSI code page, while control
    // bytes, DEL and both slash kinds are refused.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

// The current identity: a GUID in braces. Anything else is refused, since it becomes a
// folder name of the path.
HRESULT CurrentIdentity(std::u16string* identity) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  WCHAR value[260] = {};
  // One WCHAR is held back from the size, so the zero-filled buffer keeps a terminator even when
  // the stored value fills it without one.
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  LSTATUS rc = RegQueryValueExW(key, u"Last User ID", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  GUID parsed;
  // The parse only proves the text is a braced GUID; the parsed value is discarded and the text
  // itself becomes the identity.
  if (FAILED(IIDFromString(value, &parsed)) || !value[0]) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  *identity = value;
  return S_OK;
}

// CSIDL_FLAG_CREATE has the shell create the application data folder when it is missing; the
// result keeps a trailing backslash.
HRESULT StoreDirectory(std::u16string* directory) {
  std::u16string identity;
  if (HRESULT hr = CurrentIdentity(&identity); FAILED(hr)) return hr;
  WCHAR appData[MAX_PATH];
  if (HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData);
      FAILED(hr))
    return hr;
  *directory = std::u16string(appData) + u"\\Identities\\" + identity + u"\\Microsoft\\Outlook Express\\";
  return S_OK;
}

}  // namespace

HRESULT StoreNamespace::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Both interfaces are answered with the same pointer, and each success adds one reference.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IStoreNamespace)) {
    *ppv = static_cast<IStoreNamespace*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT StoreNamespace::Initialize(HWND, DWORD) {
  // The lock makes concurrent calls open the database once; a failure leaves db_ null, so a later
  // call tries again.
  std::lock_guard guard(lock_);
  if (db_) return S_OK;
  std::u16string directory;
  if (HRESULT hr = StoreDirectory(&directory); FAILED(hr)) return hr;
  // A Windows path with no host counterpart is reported as not found.
  auto host = prefix::ToHost(directory);
  if (!host) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::error_code ec;
  // The error_code form does not throw; any failure to create the folders is reported as access
  // denied.
  std::filesystem::create_directories(*host, ec);
  if (ec) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  if (HRESULT hr = Database::Open(*host + "/mailstore.db", &db_); FAILED(hr)) return hr;
  // directory_ is set only after the database opened, so GetDirectory never sees a directory
  // without a database.
  directory_ = directory;
  return S_OK;
}

HRESULT StoreNamespace::GetDirectory(LPSTR pszPath, DWORD cchMaxPath) {
  if (!database()) return E_UNEXPECTED;
  if (!pszPath) return E_INVALIDARG;
  // The path goes UTF-16 to UTF-8 to ANSI; the buffer needs room for the terminator too, so a
  // 40-byte path needs cchMaxPath of at least 41.
  std::string path = Utf8ToAnsi(ToUtf8(directory_));
  if (path.size() >= cchMaxPath) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return S_OK;
}

HRESULT StoreNamespace::OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) {
  if (!ppFolder) return E_POINTER;
  *ppFolder = nullptr;
  auto db = database();
  if (!db) return E_UNEXPECTED;
  STOREFOLDERID id = 0;
  // The special type is only resolved to an id here; OpenFolder then checks that the folder
  // exists.
  if (HRESULT hr = db->SpecialFolder(sfType, &id); FAILED(hr)) return hr;
  return OpenFolder(id, dwReserved, ppFolder);
}

HRESULT StoreNamespace::OpenFolder(STOREFOLDERID dwFolderId, DWORD, IStoreFolder** ppFolder) {
  if (!ppFolder) return E_POINTER;
  *ppFolder = nullptr;
  auto db = database();
  if (!db) return E_UNEXPECTED;
  if (dwFolderId == FOLDERID_ROOT) return E_INVALIDARG;
  FolderRow row;
  // The row is read only to prove the folder exists; an unknown id fails with the database's
  // HRESULT.
  if (HRESULT hr = db->Folder(dwFolderId, &row); FAILED(hr)) return hr;
  *ppFolder = new StoreFolder(db, dwFolderId);
  return S_OK;
}

HRESULT StoreNamespace::CreateFolder(STOREFOLDERID dwParentId, LPCSTR pszName, DWORD, LPSTOREFOLDERID pdwFolderId) {
  if (!pdwFolderId) return E_POINTER;
  auto db = database();
  if (!db) return E_UNEXPECTED;
  // Names are checked as ANSI bytes, then stored as UTF-8.
  if (!ValidName(pszName)) return E_INVALIDARG;
  return db->CreateFolder(dwParentId, AnsiToUtf8(pszName), pdwFolderId);
}

HRESULT StoreNamespace::RenameFolder(STOREFOLDERID dwFolderId, DWORD, LPCSTR pszNewName) {
  auto db = database();
  if (!db) return E_UNEXPECTED;
  if (!ValidName(pszNewName)) return E_INVALIDARG;
  return db->RenameFolder(dwFolderId, AnsiToUtf8(pszNewName));
}

HRESULT StoreNamespace::MoveFolder(STOREFOLDERID, STOREFOLDERID, DWORD) { return E_NOTIMPL; }

HRESULT StoreNamespace::DeleteFolder(STOREFOLDERID dwFolderId, DWORD) {
  auto db = database();
  if (!db) return E_UNEXPECTED;
  return db->DeleteFolder(dwFolderId);
}

HRESULT StoreNamespace::GetFolderProps(STOREFOLDERID dwFolderId, DWORD, LPFOLDERPROPS pProps) {
  auto db = database();
  if (!db) return E_UNEXPECTED;
  return FillFolderProps(*db, dwFolderId, pProps);
}

HRESULT StoreNamespace::CopyMoveMessages(IStoreFolder* pSource, IStoreFolder* pDest, LPMESSAGEIDLIST pMsgIdList,
                                         DWORD dwFlags, DWORD dwFlagsRemove, IProgressNotify*) {
  auto db = database();
  if (!db) return E_UNEXPECTED;
  // Only the CMF_MOVE bit is accepted; any other bit in dwFlags fails the call.
  if (!pSource || !pDest || !ValidList(pMsgIdList) || (dwFlags & ~DWORD(CMF_MOVE))) return E_INVALIDARG;
  void* source = nullptr;
  void* dest = nullptr;
  HRESULT hr = E_INVALIDARG;
  // Only this store's own folders answer the private interface; any other IStoreFolder
  // implementation leaves hr at E_INVALIDARG.
  if (SUCCEEDED(pSource->QueryInterface(IID_ZelStoreFolderSelf, &source)) &&
      SUCCEEDED(pDest->QueryInterface(IID_ZelStoreFolderSelf, &dest))) {
    auto* from = static_cast<StoreFolder*>(static_cast<IStoreFolder*>(source));
    auto* to = static_cast<StoreFolder*>(static_cast<IStoreFolder*>(dest));
    // Both folders must be of this store's file.
    if (from->database().path() == db->path() && to->database().path() == db->path()) {
      std::vector<MESSAGEID> arrived;
      std::vector<HWND> listeners;
      hr = db->CopyMove(from->id(), to->id(), std::span(pMsgIdList->prgdwMsgId, pMsgIdList->cMsgs),
                        dwFlags & CMF_MOVE, dwFlagsRemove, &arrived, from->id() != to->id() ? &listeners : nullptr);
      if (SUCCEEDED(hr)) Database::PostNew(listeners, arrived);
    }
  }
  // The references that QueryInterface added are released on every path, success or not.
  if (source) static_cast<IStoreFolder*>(source)->Release();
  if (dest) static_cast<IStoreFolder*>(dest)->Release();
  return hr;
}

// Notifications of the folder tree itself are not kept by this store; IStoreFolder's
// registration serves the new messages of a folder.
HRESULT StoreNamespace::RegisterNotification(DWORD, HWND) { return E_NOTIMPL; }
HRESULT StoreNamespace::UnregisterNotification(DWORD, HWND) { return E_NOTIMPL; }

// Nothing is compacted; the call only reports whether Initialize succeeded.
HRESULT StoreNamespace::CompactAll(DWORD) { return database() ? S_OK : E_UNEXPECTED; }

HRESULT StoreNamespace::GetFirstSubFolder(STOREFOLDERID dwFolderId, LPFOLDERPROPS pProps, LPHENUMSTORE phEnum) {
  if (!phEnum) return E_POINTER;
  *phEnum = nullptr;
  auto db = database();
  if (!db) return E_UNEXPECTED;
  // cbSize must equal this build's FOLDERPROPS exactly.
  if (!pProps || pProps->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
  std::vector<STOREFOLDERID> ids;
  if (HRESULT hr = db->SubFolders(dwFolderId, &ids); FAILED(hr)) return hr;
  // The subfolder ids are fixed now; folders created later are not seen by this walk.
  HENUMSTORE walk = walks_.Begin(std::move(ids));
  HRESULT hr = GetNextSubFolder(walk, pProps);
  // An empty folder (S_FALSE) or a failure closes the walk at once, so a handle reaches the caller
  // only with a first folder.
  if (hr != S_OK) {
    walks_.Close(walk);
    return hr;
  }
  *phEnum = walk;
  return S_OK;
}

HRESULT StoreNamespace::GetNextSubFolder(HENUMSTORE hEnum, LPFOLDERPROPS pProps) {
  auto db = database();
  if (!db) return E_UNEXPECTED;
  if (!pProps || pProps->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
  STOREFOLDERID id;
  // Folders that FillFolderProps reports as E_INVALIDARG are skipped; any other result, success or
  // failure, ends the call.
  while (walks_.Next(hEnum, &id)) {
    HRESULT hr = FillFolderProps(*db, id, pProps);
    if (hr != E_INVALIDARG) return hr;  // E_INVALIDARG: deleted since the walk began
  }
  // S_FALSE also answers a handle that is not open; the walk stays open until GetSubFolderClose.
  return S_FALSE;
}

// A handle already closed, or never opened, gives E_HANDLE.
HRESULT StoreNamespace::GetSubFolderClose(HENUMSTORE hEnum) { return walks_.Close(hEnum) ? S_OK : E_HANDLE; }

}  // namespace zel::store
