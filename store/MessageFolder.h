// CMessageFolder: one folder of the host's store with its identity table, which maps the
// identity text of each message (from its header) to the message's id in the store, and
// the ids file that keeps the table from one run to the next. CFileX is the small file
// wrapper the ids files are read and written with.
#pragma once

#include "win/windows.h"
#include "win/msoeapi.h"

class DwString;

// One record of an identity table, the same in memory and in the ids file (164 bytes,
// little-endian): the store's message id and the identity text, NUL-terminated, at most
// 159 characters, zero-filled behind the terminator.
#define ZEL_MSGID_CCH 160

struct MsgIds {
  DWORD dwMessageId;
  CHAR szMsgId[ZEL_MSGID_CCH];
};
static_assert(sizeof(MsgIds) == 164, "an ids file record is 164 bytes");

// The identity text of a stored message: what the summary of the same message gives when
// it is selected (Message-ID before "@", arrival stamp, Date), read from the header at the
// start of pText, cut to 159 characters into pszId (ZEL_MSGID_CCH bytes, zero-filled).
// FALSE, with an empty text, when the message has none.
BOOL GetStoredMsgIdentity(LPCSTR pText, DWORD cbText, LPSTR pszId);

// Whether a header read so far (cb bytes at p) holds the empty line that ends it ("\n\n"
// or "\n\r\n"), looking only from dwFrom, where the last read began.
BOOL HeaderEnds(const char* p, DWORD cb, DWORD dwFrom);

class CFileX {
 public:
  CFileX();
  virtual ~CFileX();
  CFileX(const CFileX&) = delete;
  CFileX& operator=(const CFileX&) = delete;

  // dwAccess GENERIC_WRITE creates or truncates, GENERIC_READ opens an existing file;
  // anything else, or a null name, fails. The file is not shared with other openers.
  BOOL Open(LPCWSTR pszName, DWORD dwAccess);
  // The number of bytes read; 0 when closed, on a null buffer, a count of 0 or a failure.
  DWORD Read(LPVOID pBuffer, DWORD cbBuffer);
  // TRUE only when every byte was written; nothing to write is TRUE; closed is FALSE.
  BOOL Write(LPCVOID pBuffer, DWORD cbBuffer);
  void Close();
  void Flush();
  // The file position; 0xFFFFFFFF when closed.
  DWORD Tell();
  DWORD Seek(LONG lDistance, DWORD dwOrigin);
  // The file's size, leaving the position at the start; 0 when closed.
  DWORD GetSize();

 private:
  HANDLE m_hFile;
};

// The identity table: records in insertion order.
class CMsgIdsTable {
 public:
  CMsgIdsTable() : m_pIds(NULL), m_cIds(0), m_cAlloc(0) {}
  ~CMsgIdsTable() { RemoveAll(); }
  CMsgIdsTable(const CMsgIdsTable&) = delete;
  CMsgIdsTable& operator=(const CMsgIdsTable&) = delete;

  DWORD GetSize() const { return m_cIds; }
  const MsgIds& operator[](DWORD i) const { return m_pIds[i]; }
  MsgIds* GetData() { return m_pIds; }
  // Makes the table n records long (new records zeroed, or left as they are for a caller
  // that fills them at once); FALSE when memory runs out.
  BOOL SetSize(DWORD n, BOOL bZero = TRUE);
  BOOL Add(const MsgIds& ids);
  void RemoveAt(DWORD i);
  void RemoveAll();

 private:
  BOOL Reserve(DWORD n);

  MsgIds* m_pIds;
  DWORD m_cIds;
  DWORD m_cAlloc;
};

class CMessageFolder {
 public:
  CMessageFolder(IStoreNamespace* pNamespace, DWORD dwFolderId, LPCSTR pszName, INT iType);
  ~CMessageFolder();
  CMessageFolder(const CMessageFolder&) = delete;
  CMessageFolder& operator=(const CMessageFolder&) = delete;

  // Opens the folder in the store, creates its ready events and reads its message count.
  BOOL Initialize();
  // Loads the table from the ids file when it matches the folder, else builds it from the
  // store; signals the ready events.
  void InitMessageIdsTable();
  // Fills pIds->szMsgId with the identity of the message pIds->dwMessageId.
  BOOL GetZelMsgId(MsgIds* pIds);
  // The store id of the first record with this identity; 0xFFFFFFFF when there is none
  // (a null or empty identity names no message).
  DWORD FindMessageId(LPCSTR pszMsgId);
  // Records a message of the folder; a message already recorded, or one without an
  // identity, is not added.
  BOOL AddMessageId(DWORD dwMessageId);
  void RemoveMessageId(DWORD dwMessageId);
  // Has the store send message 2674 to the window when a message arrives in the folder.
  BOOL RegisterNotificationWindow(HWND hWnd, BOOL bRegister);
  // Deletes the messages with these identities from the store and from the table.
  BOOL DeleteMessages(LPCSTR* ppszMsgIds, DWORD cMsgIds);

  IStoreFolder* GetStoreFolder() { return m_pStoreFolder; }
  CMsgIdsTable& GetIdsTable() { return m_table; }
  void SetDeleteIdsFile(BOOL bDelete) { m_bDeleteIdsFile = bDelete; }

  // For the tools and tests: what the object works with.
  LPCSTR GetName() const { return m_pszName; }
  DWORD GetFolderId() const { return m_dwFolderId; }
  INT GetType() const { return m_iType; }
  LPCWSTR GetIdsFilename() const { return m_pszIdsFile; }
  DWORD GetMessageCount() const { return m_dwMessageCount; }
  BOOL IsDirty() const { return m_bDirty; }
  HANDLE GetInboxReadyEvent() const { return m_hInboxReady; }
  HANDLE GetJunkwardenReadyEvent() const { return m_hJunkwardenReady; }

  // The identity text of a message's header text (which may go on into the body), whole.
  static void ExtractZelMsgId(LPCSTR pText, DWORD cbText, DwString* pId);

 private:
  void BuildIdsFilename();
  void BuildMessageIdsTable();
  BOOL LoadIdsFile(CFileX& file, DWORD dwCount);
  void SignalReady();
  void WriteIdsFile();
  BOOL IsJunkwarden() const;

  LPSTR m_pszName;
  DWORD m_dwFolderId;
  INT m_iType;
  HANDLE m_hInboxReady;
  HANDLE m_hJunkwardenReady;
  IStoreNamespace* m_pNamespace;
  IStoreFolder* m_pStoreFolder;
  CMsgIdsTable m_table;
  LPWSTR m_pszIdsFile;
  BOOL m_bDirty;
  BOOL m_bDeleteIdsFile;
  DWORD m_dwMessageCount;
};
