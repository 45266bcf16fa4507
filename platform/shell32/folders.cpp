// SHGetFolderPathW: the special folders of the machine's layout, optionally created.
#include <filesystem>
#include <system_error>

#include "common/layout.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

// Maps a CSIDL number, with its flag bits already removed, to the prefix's folder. Any other
// folder gives false, which the caller answers with E_INVALIDARG.
bool FolderOf(int csidl, zel::prefix::Folder* folder) {
  using zel::prefix::Folder;
  switch (csidl) {
    case CSIDL_APPDATA: *folder = Folder::AppData; return true;
    case CSIDL_LOCAL_APPDATA: *folder = Folder::LocalAppData; return true;
    case CSIDL_COMMON_APPDATA: *folder = Folder::CommonAppData; return true;
    case CSIDL_WINDOWS: *folder = Folder::Windows; return true;
    case CSIDL_SYSTEM: *folder = Folder::System; return true;
    case CSIDL_PROGRAM_FILES: *folder = Folder::ProgramFiles; return true;
    case CSIDL_PROGRAM_FILES_COMMON: *folder = Folder::CommonFiles; return true;
    default: return false;
  }
}

}  // namespace

// hwnd, hToken and dwFlags are not read, so every caller gets the same current path for a folder.
HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
  if (!pszPath) return E_INVALIDARG;
  *pszPath = 0;
  zel::prefix::Folder folder;
  // The flag bits are masked off before the lookup, so CSIDL_APPDATA | CSIDL_FLAG_CREATE maps like
  // CSIDL_APPDATA. CSIDL_FLAG_CREATE itself is tested below.
  if (!FolderOf(csidl & ~CSIDL_FLAG_MASK, &folder)) return E_INVALIDARG;
  zel::prefix::EnsureOnce();
  std::u16string path = zel::prefix::FolderPath(folder);
  auto host = zel::prefix::ToHost(path);
  if (!host) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::error_code ec;
  // With an error_code, is_directory does not throw: a missing path and a failed check both count
  // as "not a directory".
  if (!std::filesystem::is_directory(*host, ec)) {
    if (!(csidl & CSIDL_FLAG_CREATE)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    std::filesystem::create_directories(*host, ec);
    if (ec) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  // This check comes after any creation. MAX_PATH includes the terminator, so at most MAX_PATH - 1
  // characters are copied.
  if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  path.copy(pszPath, path.size());
  pszPath[path.size()] = 0;
  return S_OK;
}
