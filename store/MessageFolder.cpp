// CMessageFolder: a folder of the host's store and its identity table, loaded from the ids
// file or built from the messages' headers; CFileX, the ids files' file wrapper.
#include "MessageFolder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "DwMime.h"
#include "ProgressWnd.h"
#include "ZelIdentity.h"
#include "ZelLog.h"
#include "win/shlobj.h"
#include "win/strsafe.h"

#define MESSAGEFOLDER_FILE W(".\\MessageFolder")

namespace {

const char kJunkwarden[] = "Junkwarden";
// Serves as the store id meaning "no message" from FindMessageId, as a folder id that is never
// opened, and as the value Seek returns on a closed file.
const DWORD kNoId = 0xFFFFFFFF;
// Bytes asked of the stream per read. Each growth of the buffer adds one more byte for the
// terminator written behind the text.
const DWORD kReadChunk = 2047;
// Folders above this many messages show the progress window while their table is built.
const DWORD kProgressAbove = 20;

// A folder's name as part of a file name: characters that would leave the Identities folder
// or that no file name may hold become "_".
void AppendNameAsFileName(LPWSTR pszPath, size_t cchPath, LPCWSTR pszName) {
  size_t cch = 0;
  StringCchLengthW(pszPath, cchPath, &cch);
  // A name made only of dots, such as "." or "..", would name the folder itself or its parent, so
  // every character of it becomes "_" (".." gives "__"). An empty name keeps bDots TRUE but adds
  // nothing.
  BOOL bDots = TRUE;
  for (LPCWSTR p = pszName; *p; ++p) bDots = bDots && *p == '.';
  // Stops one character short of cchPath so the terminator below always fits; a long name is cut,
  // not refused.
  for (LPCWSTR p = pszName; *p && cch + 1 < cchPath; ++p) {
    WCHAR c = *p;
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|' || bDots)
      c = '_';
    pszPath[cch++] = c;
  }
  pszPath[cch] = 0;
}

}  // namespace

// Whether the text holds the empty line that ends a header ("\n\n" or "\n\r\n"), looking
// only at what the last read added (and the two bytes before it).
BOOL HeaderEnds(const char* p, DWORD cb, DWORD dwFrom) {
  // Backs up two bytes so an end split across reads is still found. With 2047 bytes read before
  // whose last two are "\n\r", the scan starts at 2045 and meets the "\n" that the new read begins
  // with.
  dwFrom = dwFrom > 2 ? dwFrom - 2 : 0;
  for (DWORD i = dwFrom; i + 1 < cb; ++i) {
    // memchr looks only up to cb - 2, so p[i + 1] always exists; the "\r" case checks i + 2
    // itself. A "\n" that is the last byte is reached again after the next read through the
    // two-byte back-up.
    const char* pLf = (const char*)memchr(p + i, '\n', cb - 1 - i);
    if (pLf == NULL) break;
    i = (DWORD)(pLf - p);
    if (p[i + 1] == '\n' || (p[i + 1] == '\r' && i + 2 < cb && p[i + 2] == '\n')) return TRUE;
  }
  return FALSE;
}

// ---- the identity of a stored message ----

void CMessageFolder::ExtractZelMsgId(LPCSTR pText, DWORD cbText, DwString* pId) {
  ZelIdentityOfHeader(pText, cbText, pId);
}

BOOL GetStoredMsgIdentity(LPCSTR pText, DWORD cbText, LPSTR pszId) {
  // Zero-filling all ZEL_MSGID_CCH bytes gives the record its zero tail and a terminator even
  // after a 159-byte copy, which the NUL check in LoadIdsFile depends on when the file is read
  // back.
  memset(pszId, 0, ZEL_MSGID_CCH);
  if (pText == NULL) return FALSE;
  DwString id;
  CMessageFolder::ExtractZelMsgId(pText, cbText, &id);
  DWORD cb = id.length();
  if (cb == 0) return FALSE;
  // A 200-byte identity keeps its first 159 bytes; byte 159 stays the terminator from the memset.
  if (cb > ZEL_MSGID_CCH - 1) cb = ZEL_MSGID_CCH - 1;
  memcpy(pszId, id.data(), cb);
  return TRUE;
}

// ---- CFileX ----

CFileX::CFileX() : m_hFile(INVALID_HANDLE_VALUE) {}

CFileX::~CFileX() { Close(); }

BOOL CFileX::Open(LPCWSTR pszName, DWORD dwAccess) {
  if (pszName == NULL) return FALSE;
  DWORD dwCreation;
  if (dwAccess == GENERIC_WRITE)
    dwCreation = CREATE_ALWAYS;
  else if (dwAccess == GENERIC_READ)
    dwCreation = OPEN_EXISTING;
  else
    return FALSE;
  // Any handle still open is closed first, so Open can be called again on the same object.
  Close();
  m_hFile = CreateFileW(pszName, dwAccess, 0, NULL, dwCreation, FILE_ATTRIBUTE_NORMAL, NULL);
  if (m_hFile == INVALID_HANDLE_VALUE) return FALSE;
  SetFilePointer(m_hFile, 0, NULL, FILE_BEGIN);
  return TRUE;
}

DWORD CFileX::Read(LPVOID pBuffer, DWORD cbBuffer) {
  if (m_hFile == INVALID_HANDLE_VALUE || pBuffer == NULL || cbBuffer == 0) return 0;
  DWORD cbRead = 0;
  if (!ReadFile(m_hFile, pBuffer, cbBuffer, &cbRead, NULL)) return 0;
  return cbRead;
}

BOOL CFileX::Write(LPCVOID pBuffer, DWORD cbBuffer) {
  if (m_hFile == INVALID_HANDLE_VALUE) return FALSE;
  if (pBuffer == NULL || cbBuffer == 0) return TRUE;
  DWORD cbWritten = 0;
  return WriteFile(m_hFile, pBuffer, cbBuffer, &cbWritten, NULL) && cbWritten == cbBuffer;
}

void CFileX::Close() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

void CFileX::Flush() {
  if (m_hFile != INVALID_HANDLE_VALUE) FlushFileBuffers(m_hFile);
}

DWORD CFileX::Tell() { return Seek(0, FILE_CURRENT); }

DWORD CFileX::Seek(LONG lDistance, DWORD dwOrigin) {
  if (m_hFile == INVALID_HANDLE_VALUE) return kNoId;
  // Returns the new position; a failing SetFilePointer answers the same 0xFFFFFFFF as a closed
  // file.
  return SetFilePointer(m_hFile, lDistance, NULL, dwOrigin);
}

DWORD CFileX::GetSize() {
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;
  // Measures by seeking to the end and back to the start, so the earlier position is lost; this is
  // why LoadIdsFile seeks past the count afterwards.
  DWORD dwEnd = SetFilePointer(m_hFile, 0, NULL, FILE_END);
  DWORD dwStart = SetFilePointer(m_hFile, 0, NULL, FILE_BEGIN);
  return dwEnd - dwStart;
}

// ---- the table ----

BOOL CMsgIdsTable::Reserve(DWORD n) {
  if (n <= m_cAlloc) return TRUE;
  // Capacity starts at 16 and doubles until it reaches n: asking for 17 with 16 allocated gives
  // 32. Past 0x7FFFFFFF a doubling would overflow a DWORD, so n itself is taken.
  DWORD cAlloc = m_cAlloc < 16 ? 16 : m_cAlloc;
  while (cAlloc < n) cAlloc = cAlloc > 0x7FFFFFFF ? n : cAlloc * 2;
  // The byte size is capped at 0x7FFFFFFF, about 13 million records of 164 bytes. A larger request
  // fails before realloc and leaves the table as it was.
  if ((ULONGLONG)cAlloc * sizeof(MsgIds) > 0x7FFFFFFF) return FALSE;
  // On failure realloc leaves the old block in place, so the table keeps its records and capacity.
  MsgIds* p = (MsgIds*)realloc(m_pIds, (size_t)cAlloc * sizeof(MsgIds));
  if (p == NULL) return FALSE;
  m_pIds = p;
  m_cAlloc = cAlloc;
  return TRUE;
}

BOOL CMsgIdsTable::SetSize(DWORD n, BOOL bZero) {
  if (!Reserve(n)) return FALSE;
  // Only the new tail is zeroed. Shrinking keeps the allocation and just lowers the count.
  if (bZero && n > m_cIds) memset(m_pIds + m_cIds, 0, (size_t)(n - m_cIds) * sizeof(MsgIds));
  m_cIds = n;
  return TRUE;
}

BOOL CMsgIdsTable::Add(const MsgIds& ids) {
  if (!Reserve(m_cIds + 1)) return FALSE;
  m_pIds[m_cIds++] = ids;
  return TRUE;
}

void CMsgIdsTable::RemoveAt(DWORD i) {
  if (i >= m_cIds) return;
  // Shifts the later records down one place so insertion order holds; removing the last record
  // moves zero bytes.
  memmove(m_pIds + i, m_pIds + i + 1, (size_t)(m_cIds - i - 1) * sizeof(MsgIds));
  --m_cIds;
}

void CMsgIdsTable::RemoveAll() {
  free(m_pIds);
  m_pIds = NULL;
  m_cIds = m_cAlloc = 0;
}

// ---- CMessageFolder ----

CMessageFolder::CMessageFolder(IStoreNamespace* pNamespace, DWORD dwFolderId, LPCSTR pszName, INT iType)
    : m_pszName(NULL),
      m_dwFolderId(dwFolderId),
      m_iType(iType),
      m_hInboxReady(NULL),
      m_hJunkwardenReady(NULL),
      m_pNamespace(pNamespace),
      m_pStoreFolder(NULL),
      m_pszIdsFile(NULL),
      m_bDirty(FALSE),
      m_bDeleteIdsFile(FALSE),
      m_dwMessageCount(0) {
  // A null name is copied as the empty string. If malloc fails, m_pszName stays NULL, which
  // IsJunkwarden and BuildIdsFilename check for.
  if (pszName == NULL) pszName = "";
  size_t cb = strlen(pszName) + 1;
  m_pszName = (LPSTR)malloc(cb);
  if (m_pszName) memcpy(m_pszName, pszName, cb);
  // m_pszIdsFile stays NULL when the path cannot be built. WriteIdsFile then does nothing, and the
  // read in InitMessageIdsTable fails, so the table is built from the store.
  BuildIdsFilename();
}

CMessageFolder::~CMessageFolder() {
  // A folder marked through SetDeleteIdsFile loses its file, and the table is not saved even when
  // it changed.
  if (m_bDeleteIdsFile) {
    if (m_pszIdsFile) DeleteFileW(m_pszIdsFile);
  } else if (m_bDirty) {
    WriteIdsFile();
  }
  m_table.RemoveAll();
  if (m_pStoreFolder) m_pStoreFolder->Release();
  m_pStoreFolder = NULL;
  if (m_hJunkwardenReady) CloseHandle(m_hJunkwardenReady);
  if (m_hInboxReady) CloseHandle(m_hInboxReady);
  free(m_pszIdsFile);
  free(m_pszName);
}

BOOL CMessageFolder::IsJunkwarden() const { return m_pszName && strcmp(m_pszName, kJunkwarden) == 0; }

void CMessageFolder::BuildIdsFilename() {
  WCHAR szIdentity[260] = {0};
  HKEY hKey = NULL;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W("Identities"), 0, KEY_QUERY_VALUE, &hKey) == ERROR_SUCCESS) {
    // One WCHAR less than the buffer is offered, so the zero-initialised last character stays a
    // terminator even when the registry value has none. Without the key or value the identity part
    // is empty, and the path gets two backslashes in a row.
    DWORD cbIdentity = sizeof(szIdentity) - sizeof(WCHAR);
    if (RegQueryValueExW(hKey, W("Last User ID"), NULL, NULL, (LPBYTE)szIdentity, &cbIdentity) != ERROR_SUCCESS)
      szIdentity[0] = 0;
    RegCloseKey(hKey);
  } else if (gpCvLog) {
    gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::GetIdsFilename"), __LINE__,
                      W("Open HKEY_CURRENT_USER\\Identities regkey failed, err=%d"), GetLastError());
  }

  WCHAR szAppData[MAX_PATH] = {0};
  if (FAILED(SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, szAppData))) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::GetIdsFilename"), __LINE__,
                        W("Get user app data folder failed, err=%d"), GetLastError());
    return;
  }

  // The size query counts the terminator, so a converted name gives at least 1. A result of 0
  // means no name or a failed conversion, and then an empty one-character buffer is used.
  int cchName = m_pszName ? MultiByteToWideChar(CP_ACP, 0, m_pszName, -1, NULL, 0) : 0;
  LPWSTR pszName = (LPWSTR)malloc((size_t)(cchName > 0 ? cchName : 1) * sizeof(WCHAR));
  if (pszName == NULL) return;
  pszName[0] = 0;
  if (cchName > 0) MultiByteToWideChar(CP_ACP, 0, m_pszName, -1, pszName, cchName);

  // Leaves room for the app-data path (MAX_PATH), an identity of up to 260 characters, the name,
  // and 32 more for the separators and ".ids". The StringCch calls cut rather than overrun if the
  // parts are longer.
  size_t cchPath = MAX_PATH + 260 + (size_t)(cchName > 0 ? cchName : 1) + 32;
  m_pszIdsFile = (LPWSTR)malloc(cchPath * sizeof(WCHAR));
  if (m_pszIdsFile) {
    StringCchCopyW(m_pszIdsFile, cchPath, szAppData);
    StringCchCatW(m_pszIdsFile, cchPath, W("\\Identities\\"));
    StringCchCatW(m_pszIdsFile, cchPath, szIdentity);
    StringCchCatW(m_pszIdsFile, cchPath, W("\\"));
    AppendNameAsFileName(m_pszIdsFile, cchPath, pszName);
    StringCchCatW(m_pszIdsFile, cchPath, W(".ids"));
  }
  free(pszName);
}

BOOL CMessageFolder::Initialize() {
  if (m_pNamespace == NULL || m_dwFolderId == kNoId) return FALSE;
  HRESULT hr = m_pNamespace->OpenFolder(m_dwFolderId, 0, &m_pStoreFolder);
  if (hr != S_OK || m_pStoreFolder == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::Initialize"), __LINE__,
                        W("CMessageFolder::Initialize Error in OpenFolder. ErrorCode: %d"), GetLastError());
    return FALSE;
  }
  // Type 0 is what the store object gives its Inbox. Both events are auto-reset and start
  // unsignalled: each SetEvent in SignalReady lets one waiter through, such as the Inbox sweep,
  // and that wait resets it.
  if (m_iType == 0 && m_hInboxReady == NULL) {
    m_hInboxReady = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (m_hInboxReady == NULL) return FALSE;
  }
  if (IsJunkwarden() && m_hJunkwardenReady == NULL) {
    m_hJunkwardenReady = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (m_hJunkwardenReady == NULL) return FALSE;
  }
  FOLDERPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = sizeof(props);
  hr = m_pStoreFolder->GetFolderProps(0, &props);
  if (hr != S_OK) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::Initialize"), __LINE__,
                        W("GetFolderProps failed, err=%d"), hr);
    return FALSE;
  }
  // InitMessageIdsTable uses this count to decide whether the ids file matches and how many
  // records a rebuild reads.
  m_dwMessageCount = props.cMessage;
  return TRUE;
}

void CMessageFolder::SignalReady() {
  if (m_iType == 0 && m_hInboxReady) SetEvent(m_hInboxReady);
  if (IsJunkwarden() && m_hJunkwardenReady) SetEvent(m_hJunkwardenReady);
}

// Reads the count's records from the open ids file into the table. The file comes from
// outside: it must hold every record it counts, and every identity must end within its
// record; otherwise it does not match the folder and nothing of it is kept.
BOOL CMessageFolder::LoadIdsFile(CFileX& file, DWORD dwCount) {
  // Computed in 64 bits. A count of 20,000,000 needs 3,280,000,000 bytes, which is over 0x7FFFFFFF
  // and refused; a count of 10 needs a file of at least 4 + 1640 bytes.
  ULONGLONG cbRecords = (ULONGLONG)dwCount * sizeof(MsgIds);
  if (cbRecords > 0x7FFFFFFF || (ULONGLONG)file.GetSize() < sizeof(DWORD) + cbRecords) return FALSE;
  // GetSize left the position at 0, and the records start after the four-byte count.
  file.Seek(sizeof(DWORD), FILE_BEGIN);
  if (!m_table.SetSize(dwCount, FALSE)) {  // the read below fills every record
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::InitMessageIdsTable"), __LINE__,
                        W("allocate memory for pIds failed!!"));
    return TRUE;  // nothing to load into; the table stays empty, as the file does
  }
  BOOL bSound = file.Read(m_table.GetData(), (DWORD)cbRecords) == (DWORD)cbRecords;
  // Every identity must have a NUL within its 160 bytes, so later strcmp calls on the records stay
  // inside them.
  for (DWORD i = 0; bSound && i < dwCount; ++i)
    bSound = memchr(m_table[i].szMsgId, 0, ZEL_MSGID_CCH) != NULL;
  if (!bSound) m_table.RemoveAll();
  return bSound;
}

void CMessageFolder::InitMessageIdsTable() {
  if (m_pStoreFolder == NULL) return;
  CFileX file;
  DWORD dwCount = 0;
  // The file's count is used only when it is non-zero and equals the folder's current count. Any
  // other file is replaced by a rebuild, which marks the table dirty so the destructor writes it
  // anew.
  if (file.Open(m_pszIdsFile, GENERIC_READ) && file.Read(&dwCount, sizeof(dwCount)) == sizeof(dwCount)) {
    if (dwCount != 0 && dwCount == m_dwMessageCount && LoadIdsFile(file, dwCount)) {
      file.Close();
      SignalReady();
      return;
    }
    file.Close();
    // An empty folder needs no table, so its stale file is removed rather than rebuilt.
    if (m_dwMessageCount == 0) {
      DeleteFileW(m_pszIdsFile);
      SignalReady();
      return;
    }
    BuildMessageIdsTable();
    return;
  }
  file.Close();
  // With no readable file and no messages, the table stays empty. Nothing is written at teardown
  // unless a message is added later.
  if (m_dwMessageCount == 0) {
    SignalReady();
    return;
  }
  BuildMessageIdsTable();
}

void CMessageFolder::BuildMessageIdsTable() {
  // Starts from empty so nothing of an earlier load is kept.
  m_table.RemoveAll();
  MESSAGEPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = sizeof(props);
  HENUMSTORE hEnum = NULL;
  HRESULT hr = m_pStoreFolder->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &hEnum);

  // The progress window shows a rebuild of more than 20 messages.
  CZelPrgrsDlg* pProgress = NULL;
  if (m_dwMessageCount > kProgressAbove) {
    pProgress = new (std::nothrow) CZelPrgrsDlg();
    if (pProgress) pProgress->Show(m_dwMessageCount, NULL, FALSE);
  }

  // Stops at m_dwMessageCount records even if the store lists more, and at the first failed
  // GetNextMessage. A message whose identity cannot be read is still added with an empty identity,
  // which FindMessageId never matches, so the table keeps one record per listed message.
  while (hr == S_OK && m_table.GetSize() < m_dwMessageCount) {
    if (pProgress) pProgress->Step(1);  // no cancel button: its answer is not used
    MsgIds ids;
    memset(&ids, 0, sizeof(ids));
    ids.dwMessageId = props.dwMessageId;
    GetZelMsgId(&ids);
    m_table.Add(ids);
    m_pStoreFolder->FreeMessageProps(&props);
    memset(&props, 0, sizeof(props));
    props.cbSize = sizeof(props);
    // A store that gave a first message without an enumeration handle yields just that one record.
    if (hEnum == NULL) break;
    hr = m_pStoreFolder->GetNextMessage(hEnum, MSGPROPS_FAST, &props);
  }
  if (hEnum) m_pStoreFolder->GetMessageClose(hEnum);
  // Set even when nothing was added, so the destructor writes the file unless it was marked for
  // deletion, and the next run can load it.
  m_bDirty = TRUE;
  // Signalled before the progress window closes, so a waiter is released as soon as the table is
  // complete.
  SignalReady();
  if (pProgress) {
    pProgress->Destroy();
    delete pProgress;
  }
}

BOOL CMessageFolder::GetZelMsgId(MsgIds* pIds) {
  if (pIds == NULL || m_pStoreFolder == NULL) return FALSE;
  IStream* pStream = NULL;
  HRESULT hr = m_pStoreFolder->OpenMessage(pIds->dwMessageId, IID_IStream, (LPVOID*)&pStream);
  if (hr != S_OK) {
    if (gpCvLog)
      gpCvLog->LogWarning(MESSAGEFOLDER_FILE, W("CMessageFolder::GetZelMsgId"), __LINE__,
                          W("OpenMessage failed for MessageId = %d, err=0x%08lx"), pIds->dwMessageId, hr);
    return FALSE;
  }
  if (pStream == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::GetZelMsgId"), __LINE__,
                        W("pTextStream == NULL in folder %hs"), m_pszName);
    return FALSE;
  }

  // The header, read in chunks until the empty line that ends it.
  char* pText = NULL;
  DWORD cbText = 0;
  try {
    for (;;) {
      // Each pass grows the buffer by one chunk plus a byte for the terminator written at
      // pText[cbText].
      char* pGrown = (char*)realloc(pText, (size_t)cbText + kReadChunk + 1);
      if (pGrown == NULL) break;
      pText = pGrown;
      ULONG cbRead = 0;
      hr = pStream->Read(pText + cbText, kReadChunk, &cbRead);
      // A stream may answer the last, short read with S_FALSE: its bytes count all the same.
      if (SUCCEEDED(hr) && cbRead != 0) {
        DWORD dwFrom = cbText;
        // The clamp keeps a stream that reports more than it was asked for inside the buffer.
        cbText += cbRead > kReadChunk ? kReadChunk : cbRead;
        pText[cbText] = 0;
        if (HeaderEnds(pText, cbText, dwFrom)) break;
      }
      // Ends on failure, on an empty read, or when memory runs out above; whatever was read so far
      // is still parsed.
      if (FAILED(hr) || cbRead == 0) break;
    }
  } catch (...) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::GetZelMsgId"), __LINE__,
                        W("Exception happened while reading message contents to GetMsgId in folder %hs"), m_pszName);
  }
  pStream->Release();

  // A message whose stream gave nothing is parsed as an empty text and has no identity.
  BOOL bFound = GetStoredMsgIdentity(pText ? pText : "", cbText, pIds->szMsgId);
  free(pText);
  return bFound;
}

DWORD CMessageFolder::FindMessageId(LPCSTR pszMsgId) {
  if (pszMsgId == NULL || pszMsgId[0] == 0) return kNoId;
  // A linear search in which the first record wins, so when two messages share an identity, the
  // one added earlier is found.
  for (DWORD i = 0; i < m_table.GetSize(); ++i)
    if (strcmp(m_table[i].szMsgId, pszMsgId) == 0) return m_table[i].dwMessageId;
  return kNoId;
}

BOOL CMessageFolder::AddMessageId(DWORD dwMessageId) {
  // Refusing a known id keeps one record per message, so RemoveMessageId needs to remove only the
  // first match.
  for (DWORD i = 0; i < m_table.GetSize(); ++i)
    if (m_table[i].dwMessageId == dwMessageId) return FALSE;
  MsgIds ids;
  memset(&ids, 0, sizeof(ids));
  ids.dwMessageId = dwMessageId;
  // Unlike a rebuild, a message without an identity is left out here, and m_bDirty changes only
  // when a record was added.
  if (!GetZelMsgId(&ids) || !m_table.Add(ids)) return FALSE;
  m_bDirty = TRUE;
  return TRUE;
}

void CMessageFolder::RemoveMessageId(DWORD dwMessageId) {
  for (DWORD i = 0; i < m_table.GetSize(); ++i) {
    if (m_table[i].dwMessageId == dwMessageId) {
      m_table.RemoveAt(i);
      m_bDirty = TRUE;
      return;
    }
  }
}

BOOL CMessageFolder::RegisterNotificationWindow(HWND hWnd, BOOL bRegister) {
  if (m_pStoreFolder == NULL) return FALSE;
  if (bRegister) {
    HRESULT hr = m_pStoreFolder->RegisterNotification(0, hWnd);
    if (hr != S_OK) {
      if (gpCvLog)
        gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::RegisterNotificationWindow"), __LINE__,
                          W("Register %hs folder notification window failed! err=0x%08lx"), m_pszName, hr);
      return FALSE;
    }
  } else if (m_pStoreFolder->UnregisterNotification(0, hWnd) != S_OK) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::RegisterNotificationWindow"), __LINE__,
                        W("Unregister %hs folder notification window failed!"), m_pszName);
    return FALSE;
  }
  return TRUE;
}

BOOL CMessageFolder::DeleteMessages(LPCSTR* ppszMsgIds, DWORD cMsgIds) {
  if (m_pStoreFolder == NULL || ppszMsgIds == NULL || cMsgIds == 0) return FALSE;
  DWORD* pIds = (DWORD*)malloc((size_t)cMsgIds * sizeof(DWORD));
  if (pIds == NULL) return FALSE;
  // Identities not in the table become 0xFFFFFFFF and are passed to the store with the rest.
  for (DWORD i = 0; i < cMsgIds; ++i) pIds[i] = FindMessageId(ppszMsgIds[i]);
  MESSAGEIDLIST list;
  memset(&list, 0, sizeof(list));
  list.cbSize = sizeof(list);
  list.cMsgs = cMsgIds;
  list.prgdwMsgId = pIds;
  // The table changes only after the store reports success, so a failed delete leaves the store
  // and the table agreeing.
  if (m_pStoreFolder->DeleteMessages(&list, 0, NULL) != S_OK) {
    if (gpCvLog)
      gpCvLog->LogError(MESSAGEFOLDER_FILE, W("CMessageFolder::DeleteMessages"), __LINE__,
                        W("CMessageFolder %hs DeleteMessages failed, error :%d"), m_pszName, GetLastError());
    free(pIds);
    return FALSE;
  }
  for (DWORD i = 0; i < cMsgIds; ++i) RemoveMessageId(pIds[i]);
  free(pIds);
  return TRUE;
}

// Replaces the ids file with the table. The Identities folder of the current identity is
// made when it is missing, so that the table is kept for the next run.
void CMessageFolder::WriteIdsFile() {
  if (m_pszIdsFile == NULL) return;
  CFileX file;
  if (!file.Open(m_pszIdsFile, GENERIC_WRITE)) {
    size_t cch = 0;
    // 32768 bounds the length scan, about the longest path the wide file API accepts.
    StringCchLengthW(m_pszIdsFile, 32768, &cch);
    LPWSTR pszFolder = (LPWSTR)malloc((cch + 1) * sizeof(WCHAR));
    if (pszFolder == NULL) return;
    StringCchCopyW(pszFolder, cch + 1, m_pszIdsFile);
    // Every folder on the way, outermost first; those that exist stay as they are.
    for (LPWSTR p = pszFolder; *p; ++p) {
      // Skips a leading backslash and the one after a drive colon. For C:\a\b\f.ids the loop
      // creates C:\a and then C:\a\b, never C: alone, and the file name, with no backslash after
      // it, is not made a folder.
      if (*p != '\\' || p == pszFolder || p[-1] == ':') continue;
      *p = 0;
      CreateDirectoryW(pszFolder, NULL);
      *p = '\\';
    }
    free(pszFolder);
    if (!file.Open(m_pszIdsFile, GENERIC_WRITE)) return;
  }
  DWORD dwCount = m_table.GetSize();
  // The file holds the count followed by the records as they lie in memory, the layout that
  // InitMessageIdsTable and LoadIdsFile read back.
  file.Write(&dwCount, sizeof(dwCount));
  if (dwCount != 0) file.Write(m_table.GetData(), dwCount * (DWORD)sizeof(MsgIds));
  file.Flush();
  file.Close();
}
