// The file logger: configuration, the ring of log files and the writing of records.
#include "CvFileLog.h"

#include <new>

#include "ProfileValueStore.h"
#include "win/shlobj.h"

namespace {

// Appended to the executable's base name to form the mutex name (see InitializeInternal), so every
// logger in a process of an executable with the same base name opens one named mutex and their
// writes to the shared files take turns.
LPCWSTR const kMutexSuffix = W("CAD0E02E86CD4436B6318C111B9092AC");
LPCWSTR const kConfigSection = W("Config");
LPCWSTR const kLastLogIdx = W("LastLogIdx");
LPCWSTR const kLogExtension = W(".log");
// Milliseconds a MutexLock waits before giving up; WriteRecord then drops its record.
const DWORD kMutexTimeout = 7000;
// Defaults in effect until a log.ini overrides them within the ranges given in ReadConfiguration;
// Reset restores them.
const DWORD kDefaultMaxSize = 153600;
const DWORD kDefaultMaxEntries = 3;
const DWORD kDefaultSeverity = CVLOG_INFORMATION;
const DWORD kDefaultOptions = 16;
// The bit of the options value that also sends each record to OutputDebugStringW.
const DWORD kOptionDebugger = 1;
// Cap, in characters, on the executable base name kept for the file and mutex names.
const DWORD kMaxExeBaseName = 255;
const DWORD kPathCch = 1024;

// Copies at most cchMax characters (the whole string by default) into a new, always terminated
// process-heap string, e.g. ("mail.exe", 4) gives "mail"; nullptr when the heap is exhausted.
// pszText must not be null; free the copy with FreeString.
LPWSTR DupString(LPCWSTR pszText, DWORD cchMax = 0xFFFFFFFF) {
  DWORD cch = 0;
  while (pszText[cch] && cch < cchMax) ++cch;
  LPWSTR pszCopy = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, (cch + 1) * sizeof(WCHAR)));
  if (!pszCopy) return nullptr;
  for (DWORD i = 0; i < cch; ++i) pszCopy[i] = pszText[i];
  pszCopy[cch] = 0;
  return pszCopy;
}

// Frees and nulls the pointer, so a second call, or a call on a member never set, does nothing
// more.
void FreeString(LPWSTR* ppsz) {
  if (*ppsz) HeapFree(GetProcessHeap(), 0, *ppsz);
  *ppsz = nullptr;
}

// Formats a path into a new string from the process heap: 206 when it is longer than
// a path may be, 14 when memory runs out.
template <class... A>
DWORD FormatPath(LPWSTR* ppszPath, LPCWSTR pszFormat, const A&... args) {
  WCHAR szPath[kPathCch];
  *ppszPath = nullptr;
  // StringCchPrintfW fails on truncation, so an over-long path is refused rather than cut.
  if (FAILED(StringCchPrintfW(szPath, kPathCch, pszFormat, args...))) return ERROR_FILENAME_EXCED_RANGE;
  *ppszPath = DupString(szPath);
  return *ppszPath ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

// Holds the logger's mutex for one operation; a time-out leaves it unowned.
class MutexLock {
 public:
  explicit MutexLock(HANDLE hMutex) : m_hMutex(hMutex) {
    DWORD dwWait = WaitForSingleObject(hMutex, kMutexTimeout);
    // An abandoned mutex is ours now: its owner died, and the files are still sound
    // record by record, so writing goes on.
    m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    // A wait that ran out reports ERROR_TIMEOUT; a failed wait reports the system error.
    m_dwError = m_bOwned ? ERROR_SUCCESS : dwWait == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
  }
  ~MutexLock() {
    if (m_bOwned) ReleaseMutex(m_hMutex);
  }
  BOOL Owned() const { return m_bOwned; }
  DWORD Error() const { return m_dwError; }

 private:
  HANDLE m_hMutex;
  BOOL m_bOwned;
  DWORD m_dwError;
};

BOOL IsNtFamily() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

// The reference count starts at 0 and CreateFileLog adds the first reference; the strings are
// filled by InitializeInternal and the mutex by CreateMutexObject.
CCvFileLog::CCvFileLog()
    : m_bInitialized(FALSE),
      m_pszModuleName(nullptr),
      m_pszExeBaseName(nullptr),
      m_pszModuleFileName(nullptr),
      m_dwProcessId(0),
      m_pszFileSuffix(nullptr),
      m_pszLogFolder(nullptr),
      m_hFile(INVALID_HANDLE_VALUE),
      m_lRefCount(0),
      m_hMutex(nullptr),
      m_dwMaxSize(kDefaultMaxSize),
      m_dwMaxEntries(kDefaultMaxEntries),
      m_dwSeverity(kDefaultSeverity),
      m_dwOptions(kDefaultOptions),
      m_pszGlobalConfigPath(nullptr),
      m_pszExeConfigPath(nullptr),
      m_bEnabled(TRUE) {
  m_szMutexName[0] = 0;
}

CCvFileLog::~CCvFileLog() {
  // Reset frees the strings and closes any open file; the mutex is closed only here, because Reset
  // keeps it for a later Initialize.
  Reset();
  if (m_hMutex) CloseHandle(m_hMutex);
}

// Returns the object to its uninitialised state with the default configuration; the mutex handle
// and the process id are kept.
void CCvFileLog::Reset() {
  FreeString(&m_pszModuleName);
  FreeString(&m_pszExeBaseName);
  FreeString(&m_pszModuleFileName);
  FreeString(&m_pszFileSuffix);
  FreeString(&m_pszLogFolder);
  FreeString(&m_pszGlobalConfigPath);
  FreeString(&m_pszExeConfigPath);
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_dwMaxSize = kDefaultMaxSize;
  m_dwMaxEntries = kDefaultMaxEntries;
  m_dwSeverity = kDefaultSeverity;
  m_dwOptions = kDefaultOptions;
  m_bEnabled = TRUE;
  m_bInitialized = FALSE;
}

LONG CCvFileLog::AddRef() { return InterlockedIncrement(&m_lRefCount); }

// Deletes the object when the last reference goes; after a call that returns 0 the caller must not
// touch it.
LONG CCvFileLog::Release() {
  LONG lCount = InterlockedDecrement(&m_lRefCount);
  if (lCount == 0) delete this;
  return lCount;
}

// A record passes when its severity is at least the configured one, e.g. with Severity 3 a record
// of severity 2 is dropped.
BOOL CCvFileLog::IsSeverityEnabled(DWORD dwSeverity) { return dwSeverity >= m_dwSeverity; }

// ---- initialisation ----

DWORD CCvFileLog::Initialize(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix) {
  MutexLock lock(m_hMutex);
  // A second Initialize without Uninitialize is refused and leaves the current state as it is.
  if (m_bInitialized) return CVLOG_E_ALREADY_INITIALIZED;
  DWORD dwResult = InitializeInternal(pszModuleName, hModule, pszFileSuffix);
  // A partial initialisation is undone, so strings already copied are freed and the object can be
  // initialised again.
  if (dwResult != ERROR_SUCCESS) Reset();
  return dwResult;
}

DWORD CCvFileLog::Uninitialize() {
  MutexLock lock(m_hMutex);
  if (!m_bInitialized) return CVLOG_E_NOT_INITIALIZED;
  Reset();
  return ERROR_SUCCESS;
}

DWORD CCvFileLog::InitializeInternal(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix) {
  // Null names are allowed (no module sub-folder, no file suffix); empty ones are not.
  if ((pszModuleName && !*pszModuleName) || (pszFileSuffix && !*pszFileSuffix)) return ERROR_INVALID_PARAMETER;
  if (pszModuleName && !(m_pszModuleName = DupString(pszModuleName))) return ERROR_OUTOFMEMORY;

  // Must come before the mutex name and the folders, which are built from the executable's base
  // name.
  DWORD dwResult = SplitExecutablePath(hModule);
  if (dwResult != ERROR_SUCCESS) return dwResult;
  if (pszFileSuffix && !(m_pszFileSuffix = DupString(pszFileSuffix))) return ERROR_OUTOFMEMORY;

  // The name is only built here; the mutex is created by CreateMutexObject, which CreateFileLog
  // calls after this.
  StringCchPrintfW(m_szMutexName, CVLOG_MUTEX_NAME_CCH, W("%s_%s"), m_pszExeBaseName, kMutexSuffix);

  dwResult = ComputeFolders();
  if (dwResult != ERROR_SUCCESS) return dwResult;

  // Configuration can only be read once ComputeFolders has set both log.ini paths.
  ReadConfiguration();

  // A disabled logger needs no folder; an enabled one that cannot create its folder fails to
  // initialise.
  if (m_bEnabled && !CreateLogFolder(m_pszLogFolder)) return ERROR_INVALID_PARAMETER;
  m_dwProcessId = GetCurrentProcessId();
  m_bInitialized = TRUE;
  return ERROR_SUCCESS;
}

// The base name comes from the process's executable whatever hModule is: the last dot and what
// follows are cut, so "C:\Apps\mail.v2.exe" gives "mail.v2", and a name with no dot is kept whole.
DWORD CCvFileLog::SplitExecutablePath(HMODULE hModule) {
  WCHAR szPath[kPathCch];
  DWORD cch = GetModuleFileNameW(nullptr, szPath, kPathCch);
  // A return equal to the buffer size means the path was cut.
  if (cch == 0 || cch >= kPathCch) return GetLastError() ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;

  LPCWSTR pszFileName = szPath;
  for (LPCWSTR p = szPath; *p; ++p)
    if (*p == W('\\')) pszFileName = p + 1;
  DWORD cchBase = 0, cchName = 0;
  while (pszFileName[cchName]) ++cchName;
  cchBase = cchName;
  for (DWORD i = cchName; i > 0; --i) {
    if (pszFileName[i - 1] == W('.')) {
      cchBase = i - 1;
      break;
    }
  }
  if (cchBase > kMaxExeBaseName) cchBase = kMaxExeBaseName;
  if (!(m_pszExeBaseName = DupString(pszFileName, cchBase))) return ERROR_OUTOFMEMORY;

  // Records show the module's own file name when it has one, else the executable's.
  WCHAR szModulePath[kPathCch];
  // With hModule null, or a module path that does not fit, pszFileName stays on the executable's
  // name.
  if (hModule) {
    DWORD cchModule = GetModuleFileNameW(hModule, szModulePath, kPathCch);
    if (cchModule > 0 && cchModule < kPathCch) {
      pszFileName = szModulePath;
      for (LPCWSTR p = szModulePath; *p; ++p)
        if (*p == W('\\')) pszFileName = p + 1;
    }
  }
  if (!(m_pszModuleFileName = DupString(pszFileName))) return ERROR_OUTOFMEMORY;
  return ERROR_SUCCESS;
}

// Builds four paths: a root "...\CVLOGS\" under the common application-data folder (created if
// missing), the log folder "<root><module>\<exe>" (or "<root><exe>" without a module name), the
// global "<root>log.ini" and the folder's own "log.ini".
DWORD CCvFileLog::ComputeFolders() {
  WCHAR szAppData[MAX_PATH];
  // SHFolder.dll is loaded only for this lookup and freed at once.
  HMODULE hShFolder = LoadLibraryW(W("SHFolder.dll"));
  if (!hShFolder) return ERROR_INVALID_PARAMETER;
  typedef HRESULT(WINAPI * PFN_GETFOLDERPATH)(HWND, int, HANDLE, DWORD, LPWSTR);
  PFN_GETFOLDERPATH pfnGetFolderPath =
      reinterpret_cast<PFN_GETFOLDERPATH>(GetProcAddress(hShFolder, "SHGetFolderPathW"));
  HRESULT hr = E_FAIL;
  if (pfnGetFolderPath) hr = pfnGetFolderPath(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, szAppData);
  FreeLibrary(hShFolder);
  if (FAILED(hr)) return ERROR_INVALID_PARAMETER;

  LPWSTR pszRoot = nullptr;
  DWORD dwResult = FormatPath(&pszRoot, W("%s%s%s%s"), szAppData, W("\\Corvane\\"), W("CVLOGS"), W("\\"));
  if (dwResult != ERROR_SUCCESS) return dwResult;
  if (m_pszModuleName)
    dwResult = FormatPath(&m_pszLogFolder, W("%s%s\\%s"), pszRoot, m_pszModuleName, m_pszExeBaseName);
  else
    dwResult = FormatPath(&m_pszLogFolder, W("%s%s"), pszRoot, m_pszExeBaseName);
  if (dwResult == ERROR_SUCCESS) dwResult = FormatPath(&m_pszGlobalConfigPath, W("%s%s"), pszRoot, W("log.ini"));
  // The root is freed whether or not the folder and global paths were built.
  HeapFree(GetProcessHeap(), 0, pszRoot);
  if (dwResult == ERROR_SUCCESS) dwResult = FormatPath(&m_pszExeConfigPath, W("%s\\%s"), m_pszLogFolder, W("log.ini"));
  return dwResult;
}

// ---- configuration ----

void CCvFileLog::ReadConfiguration() {
  // Each bound is inclusive; Enable and Options take any number.
  ReadConfigValue(W("Enable"), reinterpret_cast<DWORD*>(&m_bEnabled), 0, 0xFFFFFFFF);
  ReadConfigValue(W("MaxSize"), &m_dwMaxSize, 25600, 512000);
  ReadConfigValue(W("MaxEntries"), &m_dwMaxEntries, 2, 10);
  ReadConfigValue(W("Severity"), &m_dwSeverity, 0, 5);
  ReadConfigValue(W("Options"), &m_dwOptions, 0, 0xFFFFFFFF);
}

// The global file first, then the executable's own: an accepted value overrides the one
// in effect; a number out of range is replaced in its file by the value in effect.
void CCvFileLog::ReadConfigValue(LPCWSTR pszKey, DWORD* pdwValue, DWORD dwMin, DWORD dwMax) {
  LPCWSTR pszFiles[2] = {m_pszGlobalConfigPath, m_pszExeConfigPath};
  for (LPCWSTR pszFile : pszFiles) {
    // Example: MaxSize 30000 in the global file and 1000 in the executable's gives 30000, and the
    // executable's file is rewritten to 30000; a key missing or unreadable in a file leaves the
    // value as it was.
    ProfileValueStore store(pszFile);
    DWORD dwStored = 0;
    if (store.ReadNumber(kConfigSection, pszKey, &dwStored) != ERROR_SUCCESS) continue;
    if (dwStored >= dwMin && dwStored <= dwMax)
      *pdwValue = dwStored;
    else
      store.WriteNumber(kConfigSection, pszKey, *pdwValue);
  }
}

// ---- logging ----

DWORD CCvFileLog::LogFormatted(DWORD dwSeverity, LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine,
                               LPCWSTR pszFormat, STRSAFE_ARGS args) {
  // Checked before any formatting, so disabled or filtered records cost no work.
  if (!m_bEnabled) return ERROR_SUCCESS;
  if (!IsSeverityEnabled(dwSeverity)) return ERROR_SUCCESS;
  WCHAR szMessage[CVLOG_MESSAGE_CCH];
  szMessage[0] = 0;
  // Output longer than the buffer is cut but stays terminated; a null format leaves an empty
  // message, which WriteRecord refuses with ERROR_INVALID_PARAMETER.
  if (pszFormat) StringCchVPrintfW(szMessage, CVLOG_MESSAGE_CCH, pszFormat, args);
  return WriteRecord(pszSourceFile, pszFunction, nLine, dwSeverity, szMessage);
}

DWORD CCvFileLog::LogNormal(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                            STRSAFE_ARGS args) {
  return LogFormatted(CVLOG_NORMAL, pszSourceFile, pszFunction, nLine, pszFormat, args);
}

DWORD CCvFileLog::LogError(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                           STRSAFE_ARGS args) {
  return LogFormatted(CVLOG_ERROR, pszSourceFile, pszFunction, nLine, pszFormat, args);
}

DWORD CCvFileLog::LogWarning(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                             STRSAFE_ARGS args) {
  return LogFormatted(CVLOG_WARNING, pszSourceFile, pszFunction, nLine, pszFormat, args);
}

DWORD CCvFileLog::LogCritical(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                              STRSAFE_ARGS args) {
  return LogFormatted(CVLOG_CRITICAL, pszSourceFile, pszFunction, nLine, pszFormat, args);
}

DWORD CCvFileLog::LogInformation(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                                 STRSAFE_ARGS args) {
  return LogFormatted(CVLOG_INFORMATION, pszSourceFile, pszFunction, nLine, pszFormat, args);
}

DWORD CCvFileLog::WriteRecord(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, DWORD dwSeverity,
                              LPCWSTR pszMessage) {
  // A writer that cannot get the mutex within the bound drops its record: writing
  // without it could interleave with the owner's record.
  MutexLock lock(m_hMutex);
  if (!lock.Owned()) return lock.Error();
  if (!pszMessage || !*pszMessage) return ERROR_INVALID_PARAMETER;
  if (!m_bInitialized) return CVLOG_E_NOT_INITIALIZED;

  // The file is opened for each record and closed at the end, so every writer, in any process,
  // sees the current index and size before it writes.
  DWORD dwResult = OpenCurrentLogFile();
  if (dwResult != ERROR_SUCCESS) return dwResult;

  SYSTEMTIME time;
  GetLocalTime(&time);
  LPWSTR pszRecord = nullptr;
  DWORD cchRecord = 0;
  dwResult = BuildLogRecord(time, dwSeverity, m_pszModuleFileName, m_dwProcessId, GetCurrentThreadId(), pszSourceFile,
                            nLine, pszFunction, pszMessage, m_dwOptions, &pszRecord, &cchRecord);
  if (dwResult == ERROR_SUCCESS) {
    DWORD cbWritten = 0;
    // The record goes out as UTF-16 code units, matching the byte-order mark written by
    // CreateLogFile.
    if (!WriteFile(m_hFile, pszRecord, cchRecord * sizeof(WCHAR), &cbWritten, nullptr))
      dwResult = GetLastError();
    // The debugger copy is sent even when the write to the file failed.
    if (m_dwOptions & kOptionDebugger) OutputDebugStringW(pszRecord);
    HeapFree(GetProcessHeap(), 0, pszRecord);
  }
  CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  return dwResult;
}

// ---- the ring of log files ----

DWORD CCvFileLog::FormatLogFileName(DWORD dwIndex, LPWSTR pszPath, DWORD cchPath) {
  // Example: folder "D:\L\app", base "app", suffix "ui" and index 2 give "D:\L\app\app_ui002.log";
  // without a suffix, "D:\L\app\app002.log". "%0.3u" pads the index to three digits.
  HRESULT hr;
  if (m_pszFileSuffix)
    hr = StringCchPrintfW(pszPath, cchPath, W("%s\\%s_%s"), m_pszLogFolder, m_pszExeBaseName, m_pszFileSuffix);
  else
    hr = StringCchPrintfW(pszPath, cchPath, W("%s\\%s"), m_pszLogFolder, m_pszExeBaseName);
  WCHAR szIndex[32];
  StringCchPrintfW(szIndex, 32, W("%0.3u%s"), dwIndex, kLogExtension);
  if (FAILED(hr) || FAILED(StringCchCatW(pszPath, cchPath, szIndex))) return ERROR_FILENAME_EXCED_RANGE;
  return ERROR_SUCCESS;
}

// The index lives in the executable's own log.ini, shared by every process that writes to this
// folder; callers do not check the result.
DWORD CCvFileLog::StoreLastLogIdx(DWORD dwIndex) {
  ProfileValueStore store(m_pszExeConfigPath);
  return store.WriteNumber(kConfigSection, kLastLogIdx, dwIndex);
}

DWORD CCvFileLog::CreateLogFile(DWORD dwIndex) {
  WCHAR szPath[kPathCch];
  DWORD dwResult = FormatLogFileName(dwIndex, szPath, kPathCch);
  if (dwResult != ERROR_SUCCESS) return dwResult;
  // CREATE_ALWAYS empties a file left at this index by an earlier round of the ring.
  m_hFile = CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) return GetLastError();
  // Every new file starts with the UTF-16 little-endian byte-order mark.
  static const BYTE kByteOrderMark[2] = {0xFF, 0xFE};
  DWORD cbWritten = 0;
  if (!WriteFile(m_hFile, kByteOrderMark, sizeof(kByteOrderMark), &cbWritten, nullptr)) {
    dwResult = GetLastError();
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return dwResult;
  }
  return ERROR_SUCCESS;
}

DWORD CCvFileLog::OpenCurrentLogFile() {
  DWORD dwIndex = 0;
  ProfileValueStore store(m_pszExeConfigPath);
  // A missing or unreadable index starts the ring at file 0.
  if (store.ReadNumber(kConfigSection, kLastLogIdx, &dwIndex) != ERROR_SUCCESS) dwIndex = 0;

  // An index left over from a larger MaxEntries (e.g. 4 after MaxEntries fell to 3) restarts the
  // ring at 0, emptying that file.
  if (dwIndex >= m_dwMaxEntries) {
    DWORD dwResult = CreateLogFile(0);
    if (dwResult == ERROR_SUCCESS) StoreLastLogIdx(0);
    return dwResult;
  }

  WCHAR szPath[kPathCch];
  DWORD dwResult = FormatLogFileName(dwIndex, szPath, kPathCch);
  if (dwResult != ERROR_SUCCESS) return dwResult;
  WIN32_FIND_DATAW findData;
  HANDLE hFind = FindFirstFileW(szPath, &findData);
  // A missing current file is created at the same index; the stored index is already right.
  if (hFind == INVALID_HANDLE_VALUE) return CreateLogFile(dwIndex);
  FindClose(hFind);

  // Example: MaxEntries 3, index 2 and a file at or past MaxSize: the index wraps to 0, file 0 is
  // emptied and 0 is stored.
  if (findData.nFileSizeLow >= m_dwMaxSize) {
    dwIndex = dwIndex + 1 == m_dwMaxEntries ? 0 : dwIndex + 1;
    dwResult = CreateLogFile(dwIndex);
    if (dwResult == ERROR_SUCCESS) StoreLastLogIdx(dwIndex);
    return dwResult;
  }

  m_hFile = CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) return GetLastError();
  // INVALID_SET_FILE_POINTER is also a valid low position, so only a set error code marks failure;
  // records are appended at the end.
  if (SetFilePointer(m_hFile, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    dwResult = GetLastError();
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return dwResult;
  }
  return ERROR_SUCCESS;
}

// Uses the name built by InitializeInternal; when a mutex of that name exists, CreateMutexW opens
// it, which is how processes come to share it.
DWORD CCvFileLog::CreateMutexObject() {
  m_hMutex = CreateMutexW(nullptr, FALSE, m_szMutexName);
  return m_hMutex ? ERROR_SUCCESS : GetLastError();
}

// ---- the factory ----

DWORD CreateFileLog(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix, CCvFileLog** ppLog) {
  if (!ppLog) return ERROR_INVALID_PARAMETER;
  *ppLog = nullptr;
  // Empty names are rejected before allocating, as InitializeInternal would reject them.
  if ((pszModuleName && !*pszModuleName) || (pszFileSuffix && !*pszFileSuffix)) return ERROR_INVALID_PARAMETER;
  CCvFileLog* pLog = new (std::nothrow) CCvFileLog();
  if (!pLog) return ERROR_OUTOFMEMORY;
  // Runs without the lock: the mutex does not exist yet and no other thread can see the object.
  DWORD dwResult = pLog->InitializeInternal(pszModuleName, hModule, pszFileSuffix);
  if (dwResult == ERROR_SUCCESS) dwResult = pLog->CreateMutexObject();
  if (dwResult != ERROR_SUCCESS) {
    // The destructor's Reset frees whatever initialisation had copied.
    delete pLog;
    return dwResult;
  }
  // The caller gets the only reference and ends it with Release.
  pLog->AddRef();
  *ppLog = pLog;
  return ERROR_SUCCESS;
}

// ---- the log folder ----

BOOL CreateLogFolder(LPCWSTR pszPath) {
  // An existing directory is accepted at once; otherwise the path must be shorter than kPathCch
  // characters.
  DWORD dwAttributes = GetFileAttributesW(pszPath);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) return TRUE;

  WCHAR szLevel[kPathCch];
  DWORD cchPath = 0;
  while (pszPath[cchPath]) ++cchPath;
  if (cchPath >= kPathCch) return FALSE;
  // Every level from the top down, the full path last.
  for (DWORD cch = 1; cch <= cchPath; ++cch) {
    // Stops at each backslash and at the end: "C:\A\B" yields "C:" (skipped by the length check),
    // then "C:\A", then "C:\A\B".
    if (cch < cchPath && pszPath[cch] != W('\\')) continue;
    // A doubled or trailing backslash would give a level ending in a backslash, which is skipped.
    if (pszPath[cch - 1] == W('\\')) continue;
    for (DWORD i = 0; i < cch; ++i) szLevel[i] = pszPath[i];
    szLevel[cch] = 0;
    if (cch < 4) continue;  // a drive or a drive root is never created

    dwAttributes = GetFileAttributesW(szLevel);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // A plain file holds the folder's name: remove it, at the next restart if need be.
      if (dwAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(szLevel, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
      if (!DeleteFileW(szLevel)) {
        DWORD dwError = GetLastError();
        if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND && dwError != ERROR_INVALID_DRIVE)
          ScheduleDeleteAtRestart(szLevel);
      }
    }
    // A level that already exists counts as created; any other failure, such as a file that could
    // not be removed, ends the walk.
    if (!CreateDirectoryW(szLevel, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  // Confirms that the full path is now a directory.
  dwAttributes = GetFileAttributesW(pszPath);
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The default ANSI code page of the thread's locale, read as decimal digits; when the locale gives
// none or 0, the system ANSI code page.
UINT ThreadAnsiCodePage() {
  WCHAR szCodePage[8];
  if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, szCodePage, 8) > 0) {
    UINT uCodePage = 0;
    for (LPCWSTR p = szCodePage; *p >= W('0') && *p <= W('9'); ++p) uCodePage = uCodePage * 10 + (*p - W('0'));
    if (uCodePage) return uCodePage;
  }
  return GetACP();
}

// Appends "NUL=<short path>" to the [rename] section of WinInit.Ini, which the Windows 95
// family carries out at its next start.
DWORD AddWinInitDelete(LPCWSTR pszPath) {
  WCHAR szShort[kPathCch];
  DWORD cchShort = GetShortPathNameW(pszPath, szShort, kPathCch);
  if (cchShort == 0 || cchShort >= kPathCch) return GetLastError() ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
  // Twice the wide size, room for multibyte code pages.
  CHAR szShortAnsi[kPathCch * 2];
  if (!WideCharToMultiByte(ThreadAnsiCodePage(), 0, szShort, -1, szShortAnsi, sizeof(szShortAnsi), nullptr, nullptr))
    return GetLastError();

  WCHAR szIni[kPathCch];
  UINT cchWindows = GetWindowsDirectoryW(szIni, kPathCch);
  if (cchWindows == 0 || cchWindows >= kPathCch) return GetLastError();
  if (FAILED(StringCchCatW(szIni, kPathCch, W("\\WinInit.Ini")))) return ERROR_FILENAME_EXCED_RANGE;

  // No sharing while the file is read and appended; OPEN_ALWAYS creates it when missing.
  HANDLE hFile = CreateFileW(szIni, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD cbFile = GetFileSize(hFile, nullptr);
  DWORD dwResult = ERROR_SUCCESS;
  // One byte more for the terminator put after the data read.
  CHAR* pszFile = static_cast<CHAR*>(HeapAlloc(GetProcessHeap(), 0, cbFile + 1));
  DWORD cbRead = 0;
  if (!pszFile) {
    dwResult = ERROR_OUTOFMEMORY;
  } else if (cbFile && !ReadFile(hFile, pszFile, cbFile, &cbRead, nullptr)) {
    dwResult = GetLastError();
  } else {
    pszFile[cbRead] = 0;
    // Entries go under a [rename] header; when the file's last section is another one,
    // a new [rename] header is started so the entry is not taken for that section's.
    BOOL bInRename = FALSE;
    for (DWORD i = 0; i < cbRead; ++i) {
      // Only a '[' at the start of the file or of a line begins a header.
      if (pszFile[i] != '[' || (i > 0 && pszFile[i - 1] != '\n')) continue;
      // "[rename]" matches with either case of its first letter; the length check keeps the test
      // inside the data. The last header seen decides.
      bInRename = cbRead - i >= 8 && (pszFile[i + 1] == 'R' || pszFile[i + 1] == 'r') &&
                  pszFile[i + 2] == 'e' && pszFile[i + 3] == 'n' && pszFile[i + 4] == 'a' && pszFile[i + 5] == 'm' &&
                  pszFile[i + 6] == 'e' && pszFile[i + 7] == ']';
    }
    CHAR szEntry[kPathCch * 3];
    // The entry starts on its own line when the file does not end in a newline.
    if (bInRename)
      StringCchPrintfA(szEntry, sizeof(szEntry), "%s%s=%s\r\n",
                       (cbRead > 0 && pszFile[cbRead - 1] != '\n') ? "\r\n" : "", "NUL", szShortAnsi);
    else
      StringCchPrintfA(szEntry, sizeof(szEntry), "\r\n[rename]\r\n%s=%s\r\n", "NUL", szShortAnsi);
    DWORD cbEntry = static_cast<DWORD>(lstrlenA(szEntry));
    DWORD cbWritten = 0;
    SetFilePointer(hFile, 0, nullptr, FILE_END);
    if (!WriteFile(hFile, szEntry, cbEntry, &cbWritten, nullptr)) dwResult = GetLastError();
  }
  if (pszFile) HeapFree(GetProcessHeap(), 0, pszFile);
  CloseHandle(hFile);
  return dwResult;
}

}  // namespace

DWORD ScheduleDeleteAtRestart(LPCWSTR pszPath) {
  DWORD dwAttributes = GetFileAttributesW(pszPath);
  // The read-only attribute is cleared so it cannot block the deletion.
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (dwAttributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(pszPath, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
  // Cleared so that the NT branch returns ERROR_SUCCESS unless MoveFileExW sets an error.
  SetLastError(ERROR_SUCCESS);
  if (IsNtFamily()) {
    MoveFileExW(pszPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return GetLastError();
  }
  DWORD dwResult = AddWinInitDelete(pszPath);
  // The result is also left as the thread's last error, as in the NT branch.
  SetLastError(dwResult);
  return dwResult;
}
