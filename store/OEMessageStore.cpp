// COEMessageStore: opening the host's store and walking its folder tree, the spam folder,
// marking messages as spam and not spam, the new-mail handlers and the sweep of the Inbox.
// The tag editing: the spam mark put on and taken off a stored message.
#include "OEMessageStore.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "MessageFolder.h"
#include "ZelEmail.h"
#include "ProgressWnd.h"
#include "ZelLog.h"
#include "ZelSettings.h"
#include "win/commctrl.h"
#include "win/objbase.h"

#define OEMESSAGESTORE_FILE W(".\\OEMessageStore")


namespace {

const DWORD kNone = 0xFFFFFFFF;
// Operations over more than this many messages show the progress window.
const DWORD kProgressAbove = 20;
const DWORD kFolderNameCch = 256;

// True for the types from FOLDER_OUTBOX to FOLDER_DRAFT. Such top-level folders are left out of
// the walk with their subtrees, and a selected one of them cannot be acted on.
BOOL IsSpecialOtherThanInbox(INT iType) { return iType >= FOLDER_OUTBOX && iType <= FOLDER_DRAFT; }

// The progress window of an operation over cItems messages: shown above 20, else none.
CZelPrgrsDlg* ShowProgress(DWORD cItems) {
  // Twenty or fewer messages run with no window. Callers treat NULL as no progress and no cancel.
  if (cItems <= kProgressAbove) return NULL;
  CZelPrgrsDlg* pProgress = new (std::nothrow) CZelPrgrsDlg();
  if (pProgress) pProgress->Show(cItems, NULL, FALSE);
  return pProgress;
}

void EndProgress(CZelPrgrsDlg* pProgress) {
  if (pProgress == NULL) return;
  pProgress->Destroy();
  delete pProgress;
}

}  // namespace

COEMessageStore::COEMessageStore()
    : m_pStoreNamespace(NULL),
      m_pInboxFolder(NULL),
      m_pJunkwardenFolder(NULL),
      m_dwInboxId(kNone),
      m_dwJunkwardenId(kNone),
      m_bInitialized(FALSE),
      m_bSweepDone(FALSE),
      m_ppFolders(NULL),
      m_cFolders(0),
      m_cFoldersAlloc(0),
      m_pSettings(NULL),
      m_bComInitialized(FALSE) {}

COEMessageStore::~COEMessageStore() {
  // Each folder object writes (or deletes) its ids file as it goes.
  for (DWORD i = 0; i < m_cFolders; ++i) delete m_ppFolders[i];
  free(m_ppFolders);
  m_ppFolders = NULL;
  m_cFolders = m_cFoldersAlloc = 0;
  // These are the folder objects' own store folders, borrowed without AddRef, so they are only
  // cleared here.
  m_pInboxFolder = m_pJunkwardenFolder = NULL;
  // Folders are deleted first so they release their store folders and write their files while the
  // namespace and COM are still up; CoUninitialize comes last.
  if (m_pStoreNamespace) m_pStoreNamespace->Release();
  m_pStoreNamespace = NULL;
  delete m_pSettings;
  m_pSettings = NULL;
  if (m_bComInitialized) CoUninitialize();
}

BOOL COEMessageStore::AppendFolder(CMessageFolder* pFolder) {
  if (m_cFolders == m_cFoldersAlloc) {
    // Starts with 8 slots and doubles. On failure the array and count are unchanged, and the
    // caller deletes the folder.
    DWORD cAlloc = m_cFoldersAlloc ? m_cFoldersAlloc * 2 : 8;
    CMessageFolder** ppGrown = (CMessageFolder**)realloc(m_ppFolders, cAlloc * sizeof(CMessageFolder*));
    if (ppGrown == NULL) return FALSE;
    m_ppFolders = ppGrown;
    m_cFoldersAlloc = cAlloc;
  }
  m_ppFolders[m_cFolders++] = pFolder;
  return TRUE;
}

// ---- opening the store ----

BOOL COEMessageStore::Initialize() {
  // A completed Initialize is not repeated; a failed one may be called again.
  if (m_bInitialized) return TRUE;

  if (m_pSettings == NULL) {
    m_pSettings = new (std::nothrow) CZelSettings();
    if (m_pSettings == NULL) return FALSE;
  }
  // Init runs on every call until the store is set up.
  if (!m_pSettings->Init()) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                        W("Initialize ZelSettings obj failed, err=%d"), GetLastError());
    return FALSE;
  }

  if (!m_bComInitialized) {
    // S_FALSE (COM already set up on this thread) counts as success and is balanced by the
    // destructor's CoUninitialize like S_OK.
    if (CoInitializeEx(NULL, COINIT_APARTMENTTHREADED) < 0) {
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                          W("COEMessageStore::Initialize Error in CoInitialize. ErrorCode: %d"), GetLastError());
      return FALSE;
    }
    m_bComInitialized = TRUE;
  }

  // A namespace given through SetStoreNamespace is used as it is.
  if (m_pStoreNamespace == NULL) {
    // IsNtVersion6 restricts creation to an in-process server; otherwise any server context is
    // allowed.
    DWORD dwContext = IsNtVersion6() ? CLSCTX_INPROC_SERVER : CLSCTX_SERVER;
    if (CoCreateInstance(CLSID_StoreNamespace, NULL, dwContext, IID_IStoreNamespace, (LPVOID*)&m_pStoreNamespace) < 0) {
      m_pStoreNamespace = NULL;
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                          W("COEMessageStore::Initialize Error in creating IStoreNamespace. ErrorCode: %d"),
                          GetLastError());
      return FALSE;
    }
  }
  if (m_pStoreNamespace->Initialize(NULL, 0) < 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                        W("COEMessageStore::Initialize Error in Initializing IStoreNamespace. ErrorCode: %d"),
                        GetLastError());
    return FALSE;
  }

  FOLDERPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = sizeof(props);
  HENUMSTORE hEnum = NULL;
  HRESULT hr = m_pStoreNamespace->GetFirstSubFolder(FOLDERID_ROOT, &props, &hEnum);
  BOOL bOk = TRUE;
  // The walk stops at S_FALSE (the end of the list), at any error, and when no enumeration handle
  // was given.
  while (hr >= 0 && hr != S_FALSE && hEnum != NULL) {
    // The Inbox gets type 0 and its whole subtree FOLDER_NOTSPECIAL, so only the Inbox itself is
    // treated as the Inbox later. Failing to set it up ends the walk, and Initialize fails.
    if (props.sfType == FOLDER_INBOX) {
      m_dwInboxId = props.dwFolderId;
      CMessageFolder* pInbox = new (std::nothrow) CMessageFolder(m_pStoreNamespace, props.dwFolderId, props.szName, 0);
      if (pInbox == NULL) {
        bOk = FALSE;
        break;
      }
      if (!pInbox->Initialize() || !AppendFolder(pInbox)) {
        delete pInbox;
        bOk = FALSE;
        break;
      }
      m_pInboxFolder = pInbox->GetStoreFolder();
      EnumerateSubfolders(props.dwFolderId, FOLDER_NOTSPECIAL);
    } else if (!IsSpecialOtherThanInbox(props.sfType)) {
      CMessageFolder* pFolder =
          new (std::nothrow) CMessageFolder(m_pStoreNamespace, props.dwFolderId, props.szName, props.sfType);
      // At the top level, a folder that cannot be set up is dropped and its subfolders are not
      // walked.
      if (pFolder && pFolder->Initialize() && AppendFolder(pFolder)) {
        EnumerateSubfolders(props.dwFolderId, props.sfType);
      } else {
        delete pFolder;
      }
    }
    memset(&props, 0, sizeof(props));
    props.cbSize = sizeof(props);
    hr = m_pStoreNamespace->GetNextSubFolder(hEnum, &props);
  }
  if (hEnum) m_pStoreNamespace->GetSubFolderClose(hEnum);
  // Without an Inbox this is a failure even when every other folder opened.
  if (!bOk || m_pInboxFolder == NULL) return FALSE;

  // The spam folder is found by name during the walk. Only when the setting asks for it and none
  // was found is it created under the Inbox.
  if (UseJunkwardenFolder() && m_dwJunkwardenId == kNone) {
    DWORD dwNewId = kNone;
    if (m_pStoreNamespace->CreateFolder(m_dwInboxId, JUNKWARDEN_FOLDER_NAME, 0, &dwNewId) != S_OK) {
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                          W("Create Junkwarden Folder failed!"));
      return FALSE;
    }
    m_dwJunkwardenId = dwNewId;
    CMessageFolder* pJunk =
        new (std::nothrow) CMessageFolder(m_pStoreNamespace, dwNewId, JUNKWARDEN_FOLDER_NAME, FOLDER_NOTSPECIAL);
    if (pJunk == NULL || !pJunk->Initialize() || !AppendFolder(pJunk)) {
      delete pJunk;
      return FALSE;
    }
    m_pJunkwardenFolder = pJunk->GetStoreFolder();
    // On IsNtVersion6 systems a named event announces the new folder; a missing event is only
    // logged.
    if (IsNtVersion6()) {
      HANDLE hEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, JW_CREATED_EVENT);
      if (hEvent) {
        SetEvent(hEvent);
        CloseHandle(hEvent);
      } else if (gpCvLog) {
        gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::Initialize"), __LINE__,
                          W("Open JW_CREATED_EVENT failed, err=%d"), GetLastError());
      }
    }
  }

  m_bInitialized = TRUE;
  return TRUE;
}

void COEMessageStore::EnumerateSubfolders(DWORD dwParentId, INT iType) {
  FOLDERPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = sizeof(props);
  HENUMSTORE hEnum = NULL;
  HRESULT hr = m_pStoreNamespace->GetFirstSubFolder(dwParentId, &props, &hEnum);
  while (hr >= 0 && hr != S_FALSE && hEnum != NULL) {
    // Each subfolder gets the type passed down from its top-level ancestor.
    CMessageFolder* pFolder = new (std::nothrow) CMessageFolder(m_pStoreNamespace, props.dwFolderId, props.szName, iType);
    if (pFolder && pFolder->Initialize() && AppendFolder(pFolder)) {
      // The spam folder is recognised by name wherever it lies below a walked folder; with several
      // of that name, the last one walked is kept.
      if (strcmp(props.szName, JUNKWARDEN_FOLDER_NAME) == 0) {
        m_dwJunkwardenId = props.dwFolderId;
        m_pJunkwardenFolder = pFolder->GetStoreFolder();
      }
    } else {
      delete pFolder;
    }
    // Descends even when this folder could not be set up, so its subfolders are still collected,
    // depth first.
    EnumerateSubfolders(props.dwFolderId, iType);
    memset(&props, 0, sizeof(props));
    props.cbSize = sizeof(props);
    hr = m_pStoreNamespace->GetNextSubFolder(hEnum, &props);
  }
  if (hEnum) m_pStoreNamespace->GetSubFolderClose(hEnum);
}

void COEMessageStore::InitMessageIdsTables() {
  // Must follow Initialize. Each folder signals its ready events here, which
  // MoveTaggedInboxMessages waits for.
  for (DWORD i = 0; i < m_cFolders; ++i) m_ppFolders[i]->InitMessageIdsTable();
}

// ---- folders ----

CMessageFolder* COEMessageStore::FindFolderById(DWORD dwFolderId) {
  INT i = FindFolderIndexById(dwFolderId);
  return i < 0 ? NULL : m_ppFolders[i];
}

CMessageFolder* COEMessageStore::FindFolderByName(LPCSTR pszName) {
  if (pszName == NULL) return NULL;
  for (DWORD i = 0; i < m_cFolders; ++i)
    if (strcmp(m_ppFolders[i]->GetName(), pszName) == 0) return m_ppFolders[i];
  return NULL;
}

INT COEMessageStore::FindFolderIndexById(DWORD dwFolderId) {
  for (DWORD i = 0; i < m_cFolders; ++i)
    if (m_ppFolders[i]->GetFolderId() == dwFolderId) return (INT)i;
  return -1;
}

BOOL COEMessageStore::GetSelectedFolderName(LPWSTR pszName, DWORD cchName) {
  if (pszName == NULL || cchName == 0) return FALSE;
  HWND hTree = GetOETreeViewWindow(NULL);
  if (hTree == NULL) return FALSE;
  // TVGN_CARET asks for the selected item of the host's folder tree.
  HTREEITEM hItem = (HTREEITEM)SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  if (hItem == NULL) return FALSE;
  // Zero-filled first so the text ends in a terminator even when the control fills less of it.
  memset(pszName, 0, cchName * sizeof(WCHAR));
  TVITEMW item;
  memset(&item, 0, sizeof(item));
  item.mask = TVIF_TEXT;
  item.hItem = hItem;
  item.pszText = pszName;
  item.cchTextMax = (int)cchName;
  return (BOOL)SendMessageW(hTree, TVM_GETITEMW, 0, (LPARAM)&item);
}

CMessageFolder* COEMessageStore::FindSelectedFolder(DWORD cbName) {
  WCHAR szName[kFolderNameCch];
  if (!GetSelectedFolderName(szName, kFolderNameCch)) szName[0] = 0;
  char szAnsi[2 * kFolderNameCch];
  // cbName limits the ANSI buffer, which is itself at most 512 bytes. A name whose converted form
  // with terminator needs more makes the conversion return 0, and so no folder is found;
  // MarkMessages asks with 256 and the selection checks with 512.
  if (cbName > sizeof(szAnsi)) cbName = sizeof(szAnsi);
  int cb = WideCharToMultiByte(CP_ACP, 0, szName, -1, szAnsi, (int)cbName, NULL, NULL);
  if (cb <= 0) return NULL;
  return FindFolderByName(szAnsi);
}

// A selection whose name cannot be read gives an empty name, which names no folder.
BOOL COEMessageStore::CanActOnSelectedFolder() {
  if (gpOEMessageStore == NULL) return FALSE;
  CMessageFolder* pFolder = FindSelectedFolder(2 * kFolderNameCch);
  return pFolder != NULL && !IsSpecialOtherThanInbox(pFolder->GetType());
}

DWORD COEMessageStore::GetSelectedFolderKind() {
  if (gpOEMessageStore == NULL) return ZEL_FOLDER_NONE;
  CMessageFolder* pFolder = FindSelectedFolder(2 * kFolderNameCch);
  if (pFolder == NULL || IsSpecialOtherThanInbox(pFolder->GetType())) return ZEL_FOLDER_NONE;
  if (pFolder->GetType() == FOLDER_INBOX) return ZEL_FOLDER_INBOX;
  if (strcmp(pFolder->GetName(), JUNKWARDEN_FOLDER_NAME) == 0) return ZEL_FOLDER_JUNKWARDEN;
  return ZEL_FOLDER_OTHER;
}

// ---- marking ----

BOOL COEMessageStore::MarkAsSpam(LPCSTR* ppszMsgIds, DWORD cMsgIds) { return MarkMessages(ppszMsgIds, cMsgIds, TRUE); }

BOOL COEMessageStore::MarkAsNotSpam(LPCSTR* ppszMsgIds, DWORD cMsgIds) {
  return MarkMessages(ppszMsgIds, cMsgIds, FALSE);
}

BOOL COEMessageStore::MarkMessages(LPCSTR* ppszMsgIds, DWORD cMsgIds, BOOL bSpam) {
  if (!m_bInitialized || ppszMsgIds == NULL || cMsgIds == 0) return FALSE;
  CMessageFolder* pFolder = FindSelectedFolder(kFolderNameCch);
  if (pFolder == NULL) return FALSE;
  // Read once, because the kind decides where every message of this call goes.
  DWORD dwKind = GetSelectedFolderKind();
  IStoreFolder* pStoreFolder = pFolder->GetStoreFolder();

  BOOL bResult = TRUE;
  CZelPrgrsDlg* pProgress = ShowProgress(cMsgIds);

  for (DWORD i = 0; i < cMsgIds; ++i) {
    // A non-zero answer from Step is a cancel; messages already handled stay handled.
    if (pProgress && pProgress->Step(1)) break;
    DWORD dwId = pFolder->FindMessageId(ppszMsgIds[i]);
    // A message keeps its place in the table until its tagged or untagged copy is stored.
    if (HasSpamTag(dwId, pStoreFolder) != bSpam) {
      // An identity not in the table gives 0xFFFFFFFF, which HasSpamTag cannot open and answers
      // FALSE. Marking as spam then tries to tag it, fails quietly, and the move below fails and
      // sets bResult FALSE; marking as not spam skips the edit.
      DWORD dwOldId = dwId;
      if (bSpam)
        AddSpamTag(&dwId, pStoreFolder);
      else
        RemoveSpamTag(&dwId, pStoreFolder);
      // The edit stores a copy under a new id and deletes the old message. The table swaps the
      // ids, and AddMessageId reads the copy's identity again.
      if (dwId != dwOldId) {
        pFolder->RemoveMessageId(dwOldId);
        pFolder->AddMessageId(dwId);
      }
    }
    IStoreFolder* pDestination = NULL;
    // With the setting on, spam leaves any folder but the spam folder. Not spam leaves only the
    // spam folder, for the Inbox, and every other case stays where it is.
    if (bSpam && UseJunkwardenFolder() && dwKind != ZEL_FOLDER_JUNKWARDEN)
      pDestination = m_pJunkwardenFolder;
    else if (!bSpam && dwKind == ZEL_FOLDER_JUNKWARDEN)
      pDestination = m_pInboxFolder;
    else
      continue;
    // A message that did not move is still in the folder: it stays in the table.
    if (MoveMessage(dwId, pStoreFolder, pDestination))
      pFolder->RemoveMessageId(dwId);
    else
      bResult = FALSE;
  }

  EndProgress(pProgress);
  return bResult;
}

BOOL COEMessageStore::MoveMessage(DWORD dwMessageId, IStoreFolder* pSource, IStoreFolder* pDestination) {
  if (pSource == NULL || pDestination == NULL || m_pStoreNamespace == NULL) return FALSE;
  MESSAGEPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = MESSAGEPROPS_SIZE_32BIT;
  // Reading the props only checks that the message exists in pSource before the move; they are
  // freed at once.
  if (pSource->GetMessageProps(dwMessageId, MSGPROPS_FAST, &props) < 0) return FALSE;
  pSource->FreeMessageProps(&props);
  // The message keeps its state: dwFlags tells what the store found in the text, not
  // state bits, and its complement would clear the unread, flagged and replied marks.
  MESSAGEIDLIST list;
  // Every field of the list is set here, so no memset is needed.
  list.cbSize = MESSAGEIDLIST_SIZE_32BIT;
  list.cMsgs = 1;
  list.prgdwMsgId = &dwMessageId;
  if (m_pStoreNamespace->CopyMoveMessages(pSource, pDestination, &list, CMF_MOVE, 0, NULL) < 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, W("COEMessageStore::MoveMessage"), __LINE__,
                        W("COEMessageStore::MoveMessage failed (MsgId: %d)"), dwMessageId);
    return FALSE;
  }
  return TRUE;
}

// ---- new mail ----

void COEMessageStore::OnInboxNewMessage(DWORD dwMessageId) {
  if (!m_bInitialized) return;
  // A tagged message goes straight to the spam folder and is not recorded in the Inbox's table;
  // with the setting off, every new message is recorded.
  if (UseJunkwardenFolder() && HasSpamTag(dwMessageId, m_pInboxFolder)) {
    MoveMessage(dwMessageId, m_pInboxFolder, m_pJunkwardenFolder);
    return;
  }
  CMessageFolder* pInbox = FindFolderById(m_dwInboxId);
  if (pInbox) pInbox->AddMessageId(dwMessageId);
}

void COEMessageStore::OnJunkwardenNewMessage(DWORD dwMessageId) {
  if (!m_bInitialized || !UseJunkwardenFolder()) return;
  CMessageFolder* pJunk = FindFolderById(m_dwJunkwardenId);
  if (pJunk) pJunk->AddMessageId(dwMessageId);
}

void COEMessageStore::MoveTaggedInboxMessages() {
  if (m_bSweepDone || !UseJunkwardenFolder()) return;
  CMessageFolder* pInbox = FindFolderById(m_dwInboxId);
  CMessageFolder* pJunk = FindFolderById(m_dwJunkwardenId);
  if (pInbox == NULL || pJunk == NULL) return;
  // Blocks until the Inbox's table is ready. The event is auto-reset, so this wait uses up the
  // signal; m_bSweepDone keeps a second sweep from waiting forever.
  WaitForSingleObject(pInbox->GetInboxReadyEvent(), INFINITE);

  CMsgIdsTable& table = pInbox->GetIdsTable();
  DWORD cIds = table.GetSize();
  if (cIds == 0) {
    m_bSweepDone = TRUE;
    return;
  }
  // Moved ids are collected and removed after the loop because RemoveMessageId shifts the records
  // that table[i] indexes, and cIds is a snapshot. If calloc fails, messages still move but stay
  // recorded.
  DWORD* pdwMoved = (DWORD*)calloc(cIds, sizeof(DWORD));
  DWORD cMoved = 0;
  CZelPrgrsDlg* pProgress = ShowProgress(cIds);
  for (DWORD i = 0; i < cIds; ++i) {
    if (pProgress && pProgress->Step(1)) break;
    DWORD dwId = table[i].dwMessageId;
    // Only a message that moved leaves the Inbox's table.
    if (HasSpamTag(dwId, m_pInboxFolder) && MoveMessage(dwId, m_pInboxFolder, m_pJunkwardenFolder) && pdwMoved)
      pdwMoved[cMoved++] = dwId;
  }
  for (DWORD i = 0; i < cMoved; ++i) pInbox->RemoveMessageId(pdwMoved[i]);
  free(pdwMoved);
  EndProgress(pProgress);
  // Set after a cancel as well, so a cancelled sweep is not resumed.
  m_bSweepDone = TRUE;
}

// ---- notifications ----

BOOL COEMessageStore::RegisterInboxNotification(HWND hWnd, BOOL bRegister) {
  if (!m_bInitialized) return FALSE;
  CMessageFolder* pInbox = FindFolderById(m_dwInboxId);
  return pInbox ? pInbox->RegisterNotificationWindow(hWnd, bRegister) : FALSE;
}

BOOL COEMessageStore::RegisterJunkwardenNotification(HWND hWnd, BOOL bRegister) {
  if (!m_bInitialized) return FALSE;
  // With no spam folder in use there is nothing to register, which counts as success.
  if (!UseJunkwardenFolder()) return TRUE;
  CMessageFolder* pJunk = FindFolderById(m_dwJunkwardenId);
  return pJunk ? pJunk->RegisterNotificationWindow(hWnd, bRegister) : FALSE;
}

// ---- settings ----

BOOL COEMessageStore::UseJunkwardenFolder() { return m_pSettings ? m_pSettings->UseJunkwardenFolder() : FALSE; }
BOOL COEMessageStore::IsAutoReportSpam() { return m_pSettings ? m_pSettings->IsAutoReportSpam() : FALSE; }
BOOL COEMessageStore::IsAutoReportHamHeaders() { return m_pSettings ? m_pSettings->IsAutoReportHamHeaders() : FALSE; }
BOOL COEMessageStore::IsAutoReportHamBody() { return m_pSettings ? m_pSettings->IsAutoReportHamBody() : FALSE; }

void COEMessageStore::AddFriend(LPCWSTR pszAddress) {
  if (m_pSettings) m_pSettings->AddFriend(pszAddress);
}

void COEMessageStore::SetStoreNamespace(IStoreNamespace* pNamespace) {
  if (m_bInitialized || pNamespace == NULL) return;
  // AddRef comes before Release so passing the namespace already held cannot drop it to zero. The
  // call is ignored once Initialize has succeeded.
  pNamespace->AddRef();
  if (m_pStoreNamespace) m_pStoreNamespace->Release();
  m_pStoreNamespace = pNamespace;
}

// ---- the spam mark ----

namespace {

const char kTagFieldColon[] = "X-ZELTag:";
const DWORD kTagTestChunk = 2047;
const DWORD kEditChunk = 4095;

// A growable byte text for what a stream gives; it may hold NUL bytes.
struct CReadText {
  char* p;
  DWORD cb;
  CReadText() : p(NULL), cb(0) {}
  ~CReadText() { free(p); }
  // Room for cbMore bytes and a terminator behind the text; null when memory runs out.
  char* Reserve(DWORD cbMore) {
    // Asks for one byte more than cbMore, for the terminator Append writes. On failure the old
    // text is kept, and NULL tells the caller to stop.
    char* pGrown = (char*)realloc(p, (size_t)cb + cbMore + 1);
    if (pGrown) p = pGrown;
    return pGrown ? p + cb : NULL;
  }
  void Append(DWORD cbAdded) {
    // Must follow a successful Reserve with cbAdded at most its cbMore, so p[cb] lies inside the
    // block.
    cb += cbAdded;
    p[cb] = 0;
  }
  BOOL Contains(LPCSTR pszNeedle, DWORD dwFrom) const {
    DWORD cbNeedle = (DWORD)strlen(pszNeedle);
    // Compares byte by byte rather than with strstr, so a NUL inside the text does not end the
    // search; a needle longer than the text finds nothing.
    for (DWORD i = dwFrom; i + cbNeedle <= cb; ++i)
      if (memcmp(p + i, pszNeedle, cbNeedle) == 0) return TRUE;
    return FALSE;
  }
};

}  // namespace

BOOL COEMessageStore::HasSpamTag(DWORD dwMessageId, IStoreFolder* pFolder) {
  if (pFolder == NULL) return FALSE;
  IStream* pStream = NULL;
  // A message that cannot be opened counts as untagged.
  if (pFolder->OpenMessage(dwMessageId, IID_IStream, (LPVOID*)&pStream) != S_OK || pStream == NULL) return FALSE;
  CReadText text;
  for (;;) {
    char* pChunk = text.Reserve(kTagTestChunk);
    if (pChunk == NULL) break;
    ULONG cbRead = 0;
    HRESULT hr = pStream->Read(pChunk, kTagTestChunk, &cbRead);
    // A stream may answer its last, short read with S_FALSE: those bytes count as well.
    if (SUCCEEDED(hr) && cbRead != 0) {
      DWORD cbBefore = text.cb;
      text.Append(cbRead > kTagTestChunk ? kTagTestChunk : cbRead);
      // Reading stops at the header's end, but the last chunk may carry some of the body; the
      // search covers all that was read, case-sensitively.
      if (HeaderEnds(text.p, text.cb, cbBefore)) break;
    }
    if (FAILED(hr) || cbRead == 0) break;
  }
  pStream->Release();
  return text.p != NULL && text.Contains(kTagFieldColon, 0);
}

void COEMessageStore::AddSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder) {
  EditSpamTag(pdwMessageId, pFolder, TAG_ADD);
}

void COEMessageStore::RemoveSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder) {
  EditSpamTag(pdwMessageId, pFolder, TAG_REMOVE);
}

void COEMessageStore::EditSpamTag(DWORD* pdwMessageId, IStoreFolder* pFolder, TagEdit edit) {
  if (!m_bInitialized || pFolder == NULL || pdwMessageId == NULL) return;
  LPCWSTR pszFunction = edit == TAG_ADD ? W("COEMessageStore::AddSpamTag") : W("COEMessageStore::RemoveSpamTag");
  DWORD dwId = *pdwMessageId;

  MESSAGEPROPS props;
  memset(&props, 0, sizeof(props));
  props.cbSize = MESSAGEPROPS_SIZE_32BIT;
  if (pFolder->GetMessageProps(dwId, MSGPROPS_FAST, &props) < 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                        edit == TAG_ADD ? W("COEMessageStore::AddSpamTag, msgId :%d, Error in GetMessageProps. ErrorCode: %d")
                                        : W("COEMessageStore::RemoveSpamTag, msgId :%d, Error in GetMessageProps. ErrorCode: %d"),
                        dwId, GetLastError());
    return;
  }
  // The state is kept so the copy can be committed with the same bits, less unread.
  DWORD dwState = props.dwState;
  pFolder->FreeMessageProps(&props);

  IStream* pStream = NULL;
  HRESULT hr = pFolder->OpenMessage(dwId, IID_IStream, (LPVOID*)&pStream);
  if (hr < 0 || pStream == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                        edit == TAG_ADD ? W("COEMessageStore::AddSpamTag, msgId :%d, Error in OpenMessage. ErrorCode: %d")
                                        : W("COEMessageStore::RemoveSpamTag, msgId :%d, Error in OpenMessage. ErrorCode: %d"),
                        dwId, hr);
    return;
  }
  // The whole text, or nothing: a copy made of part of a message would replace all of it.
  CReadText text;
  BOOL bRead = TRUE;
  for (;;) {
    char* pChunk = text.Reserve(kEditChunk);
    if (pChunk == NULL) {
      bRead = FALSE;
      break;
    }
    ULONG cbRead = 0;
    hr = pStream->Read(pChunk, kEditChunk, &cbRead);
    if (hr < 0) {
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                          edit == TAG_ADD ? W("COEMessageStore::AddSpamTag, msgId :%d, Error in Read Message. ErrorCode: %d")
                                          : W("COEMessageStore::RemoveSpamTag, msgId :%d, Error in Read Message. ErrorCode: %d"),
                          dwId, hr);
      bRead = FALSE;
      break;
    }
    // Zero bytes ends the text. A short read answered with S_FALSE and some bytes is appended, and
    // the loop asks again.
    if (cbRead == 0) break;
    text.Append(cbRead > kEditChunk ? kEditChunk : cbRead);
  }
  pStream->Release();
  if (!bRead) return;

  CZelEmail* pEmail = new (std::nothrow) CZelEmail();
  if (pEmail == NULL) return;
  BOOL bChanged = FALSE;
  // A text that fails to parse is left untouched in the store.
  if (pEmail->LoadFromBuffer(text.p ? text.p : "", text.cb)) {
    if (edit == TAG_ADD) {
      LPCSTR pszTag = m_pSettings ? m_pSettings->GetUserSpamTag() : NULL;
      // With no settings or no user tag, an empty tag text is passed. Adding always counts as a
      // change.
      pEmail->TagAsSpam(pszTag ? pszTag : "");
      bChanged = TRUE;
    } else {
      // Without an "X-ZELTag" field the stored message stays as it is.
      bChanged = pEmail->UntagSpam();
    }
  }
  if (bChanged) {
    LPCSTR pEdited = pEmail->GetRawMessage();
    DWORD cbEdited = pEmail->GetRawMessageLength();
    DWORD dwNewId = kNone;
    // *pdwMessageId changes only when the copy was stored; MarkMessages compares it with the old
    // id to update the table.
    if (pEdited && StoreEditedCopy(dwId, pFolder, dwState, pEdited, cbEdited, edit, &dwNewId)) *pdwMessageId = dwNewId;
  }
  delete pEmail;
}

// Stores the edited text as a new message of the folder and only then deletes the
// original, so that a failure or a crash at any point leaves the message in the store:
// as it was, as its copy, or (between the commit and the delete) both.
BOOL COEMessageStore::StoreEditedCopy(DWORD dwMessageId, IStoreFolder* pFolder, DWORD dwState, LPCSTR pText,
                                      DWORD cbText, TagEdit edit, DWORD* pdwNewId) {
  LPCWSTR pszFunction = edit == TAG_ADD ? W("COEMessageStore::AddSpamTag") : W("COEMessageStore::RemoveSpamTag");
  IStream* pStream = NULL;
  DWORD dwNewId = kNone;
  // CreateStream hands out the copy's id before anything is written.
  if (pFolder->CreateStream(NULL, 0, &pStream, &dwNewId) != S_OK || pStream == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                        W("%s, msgId :%d, Error in CreateStream. ErrorCode: %d"), pszFunction, dwMessageId, GetLastError());
    return FALSE;
  }
  // Written by its length: a message may hold NUL bytes.
  ULONG cbWritten = 0;
  HRESULT hr = pStream->Write(pText, cbText, &cbWritten);
  if (FAILED(hr) || cbWritten != cbText) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                        edit == TAG_ADD ? W("COEMessageStore::AddSpamTag Write to stream failed")
                                        : W("COEMessageStore::RemoveSpamTag Write to stream failed"));
    pStream->Release();  // never committed: the store keeps nothing of it
    return FALSE;
  }
  // The copy is stored read (the mark below then finds nothing to change): read and with
  // the original's other state bits, as the mark alone would leave it, in one write less.
  hr = pFolder->CommitStream(NULL, 0, dwState & ~(DWORD)MSG_UNREAD, pStream, dwNewId, NULL);
  // The stream is released whether or not the commit succeeded; after a failed commit the original
  // is untouched.
  pStream->Release();
  if (hr < 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                        edit == TAG_ADD ? W("COEMessageStore::AddSpamTag, msgId :%d, Error in SaveMessage. ErrorCode: %d")
                                        : W("COEMessageStore::RemoveSpamTag, msgId :%d, Error in SaveMessage. ErrorCode: %d"),
                        dwMessageId, GetLastError());
    return FALSE;
  }
  *pdwNewId = dwNewId;

  MESSAGEIDLIST list;
  list.cbSize = MESSAGEIDLIST_SIZE_32BIT;
  list.cMsgs = 1;
  list.prgdwMsgId = &dwNewId;
  // Its result is not checked, since the copy was committed as read already.
  pFolder->MarkMessagesAsRead(TRUE, 0, &list);
  list.prgdwMsgId = &dwMessageId;
  hr = pFolder->DeleteMessages(&list, 0, NULL);
  if (hr != S_OK && gpCvLog)
    gpCvLog->LogError(OEMESSAGESTORE_FILE, pszFunction, __LINE__,
                      W("%s, msgId :%d, Error in DeleteMessages. ErrorCode: %d"), pszFunction, dwMessageId, hr);
  // TRUE even when the delete failed: the copy exists and its id is returned, so the caller
  // follows the copy, and the original may remain beside it.
  return TRUE;
}
