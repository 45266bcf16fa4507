// The selected messages. The host gives no access to them but through its user interface:
// each selected row in turn is selected alone, the host's copy command puts its message
// on the clipboard, and the message is read from there into a summary. The clipboard is
// the user's: what was on it before the host is asked to copy is put back afterwards, and
// no message text is left on it.
#include "OEMessages.h"

#include <cstring>

#include "OEWindows.h"
#include "ZelLog.h"
#include "win/commctrl.h"

#define OEMESSAGES_FILE W(".\\OEMessages")

namespace {

const UINT kRowStates = LVIS_SELECTED | LVIS_FOCUSED;
// Opening the clipboard to put the user's formats back is tried this often: another
// program may hold it for a moment.
const int kRestoreAttempts = 20;
const DWORD kRestorePauseMs = 5;

void SetRowStates(HWND hListView, int iItem, UINT uState) {
  LVITEMW item;
  memset(&item, 0, sizeof item);
  item.stateMask = kRowStates;
  item.state = uState;
  SendMessageW(hListView, LVM_SETITEMSTATE, (WPARAM)iItem, (LPARAM)&item);
}

// Formats whose data is no global memory block of its own (bitmaps, metafiles, palettes,
// private and GDI object handles, the owner's drawing): they cannot be copied as bytes.
// A bitmap comes back all the same, from the device-independent bitmap the system offers
// beside it.
BOOL IsHandleFormat(UINT uFormat) {
  switch (uFormat) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_ENHMETAFILE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
    case CF_DSPENHMETAFILE:
      return TRUE;
  }
  return uFormat >= CF_PRIVATEFIRST && uFormat <= CF_GDIOBJLAST;
}

// A copy of a clipboard block, or null when memory runs out.
HGLOBAL CopyBlock(HANDLE hData) {
  SIZE_T cbData = GlobalSize(hData);
  HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE, cbData);
  if (hCopy == NULL || cbData == 0) return hCopy;
  const void* pSource = GlobalLock(hData);
  void* pTarget = GlobalLock(hCopy);
  if (pSource != NULL && pTarget != NULL) memcpy(pTarget, pSource, cbData);
  if (pTarget != NULL) GlobalUnlock(hCopy);
  if (pSource != NULL) GlobalUnlock(hData);
  if (pSource == NULL || pTarget == NULL) {
    GlobalFree(hCopy);
    return NULL;
  }
  return hCopy;
}

// What the user had on the clipboard, kept while the host's copy command uses it.
class CUserClipboard {
 public:
  CUserClipboard() : m_pFormats(NULL), m_cFormats(0), m_cAlloc(0) {}
  ~CUserClipboard() {
    for (DWORD i = 0; i < m_cFormats; ++i) GlobalFree(m_pFormats[i].hData);
    free(m_pFormats);
  }
  CUserClipboard(const CUserClipboard&) = delete;
  CUserClipboard& operator=(const CUserClipboard&) = delete;

  // Keeps a copy of every format and empties the clipboard, so that a message the user
  // had copied is never taken for the host's answer.
  void Take() {
    if (!OpenClipboard(NULL)) return;
    for (UINT uFormat = EnumClipboardFormats(0); uFormat != 0; uFormat = EnumClipboardFormats(uFormat)) {
      if (IsHandleFormat(uFormat)) continue;
      HANDLE hData = GetClipboardData(uFormat);
      if (hData == NULL) continue;
      HGLOBAL hCopy = CopyBlock(hData);
      if (hCopy != NULL && !Add(uFormat, hCopy)) GlobalFree(hCopy);
    }
    EmptyClipboard();
    CloseClipboard();
  }

  // Puts the kept formats back, in their order; the clipboard then holds them alone. The
  // clipboard is opened for a window, as the documentation asks of a clipboard that is set.
  void Restore(HWND hOwner) {
    if (m_cFormats == 0) return;
    BOOL bOpen = OpenClipboard(hOwner);
    for (int i = 1; !bOpen && i < kRestoreAttempts; ++i) {
      Sleep(kRestorePauseMs);
      bOpen = OpenClipboard(hOwner);
    }
    if (!bOpen) {
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGES_FILE, W("GetSelectedMessages"), __LINE__,
                          W("Restoring the clipboard failed! ErrorCode: %d"), GetLastError());
      return;
    }
    EmptyClipboard();
    for (DWORD i = 0; i < m_cFormats; ++i) {
      // The clipboard takes the block; one it refuses stays ours.
      if (SetClipboardData(m_pFormats[i].uFormat, m_pFormats[i].hData) != NULL) m_pFormats[i].hData = NULL;
    }
    CloseClipboard();
  }

 private:
  struct CFormat {
    UINT uFormat;
    HGLOBAL hData;
  };

  BOOL Add(UINT uFormat, HGLOBAL hData) {
    if (m_cFormats == m_cAlloc) {
      DWORD cNew = m_cAlloc ? m_cAlloc * 2 : 8;
      CFormat* pNew = (CFormat*)realloc(m_pFormats, cNew * sizeof(CFormat));
      if (pNew == NULL) return FALSE;
      m_pFormats = pNew;
      m_cAlloc = cNew;
    }
    m_pFormats[m_cFormats].uFormat = uFormat;
    m_pFormats[m_cFormats].hData = hData;
    ++m_cFormats;
    return TRUE;
  }

  CFormat* m_pFormats;
  DWORD m_cFormats;
  DWORD m_cAlloc;
};

}  // namespace

UINT CopySelectedMessage(HWND hMainWnd, HWND hListView) {
  UINT uFormat = RegisterClipboardFormatW(RFC822_CLIPBOARD_FORMAT);
  if (uFormat == 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGES_FILE, W("CopySelectedMessage"), __LINE__,
                        W("Registering RFC822 Clipboard format failed. LastError - %u"), GetLastError());
    return 0;
  }
  if (hMainWnd == NULL && (hMainWnd = GetOEMainWindow()) == NULL) return 0;
  if (hListView == NULL && (hListView = GetOEMsgListViewWindow(hMainWnd)) == NULL) return 0;
  SetFocus(hListView);
  // As an accelerator key sends the host's copy command; the host answers before it returns.
  SendMessageW(hMainWnd, WM_COMMAND, MAKEWPARAM(OE_COPY_COMMAND, 1), 0);
  return uFormat;
}

BOOL ReadSelectedMessage(HWND hMainWnd, HWND hListView, CRfc822Msg* pMsg) {
  if (pMsg == NULL) return FALSE;
  UINT uFormat = CopySelectedMessage(hMainWnd, hListView);
  if (uFormat == 0) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGES_FILE, W("ReadSelectedMessage"), __LINE__, W("CopySelectedMessage failed! ErrorCode: %d"),
                        GetLastError());
    return FALSE;
  }
  if (!OpenClipboard(NULL)) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGES_FILE, W("ReadSelectedMessage"), __LINE__, W("OpenClipboard failed! ErrorCode: %d"),
                        GetLastError());
    return FALSE;
  }
  BOOL bRead = FALSE;
  HANDLE hData = GetClipboardData(uFormat);
  if (hData == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OEMESSAGES_FILE, W("ReadSelectedMessage"), __LINE__, W("GetClipboardData failed! ErrorCode: %d"),
                        GetLastError());
  } else {
    SIZE_T cbData = GlobalSize(hData);
    LPCSTR pData = (LPCSTR)GlobalLock(hData);
    if (pData == NULL || cbData > (SIZE_T)0xFFFFFFFF) {
      if (pData != NULL) GlobalUnlock(hData);
      if (gpCvLog)
        gpCvLog->LogError(OEMESSAGES_FILE, W("ReadSelectedMessage"), __LINE__, W("Error locking Clipboard Data handle"));
    } else {
      bRead = pMsg->SetMessage(pData, (DWORD)cbData) == 0;
      GlobalUnlock(hData);
    }
  }
  // No message text stays on the clipboard.
  EmptyClipboard();
  CloseClipboard();
  return bRead;
}

void GetSelectedMessages(CRfc822MsgArray* pList) {
  if (pList == NULL) return;
  pList->RemoveAll();

  HWND hMainWnd = GetOEMainWindow();
  if (hMainWnd == NULL) {
    if (gpCvLog) gpCvLog->LogWarning(OEMESSAGES_FILE, W("GetSelectedMessages"), __LINE__, W("GetOEMainWindow failed!"));
    return;
  }
  HWND hListView = GetOEMsgListViewWindow(hMainWnd);
  if (hListView == NULL) {
    if (gpCvLog)
      gpCvLog->LogWarning(OEMESSAGES_FILE, W("GetSelectedMessages"), __LINE__, W("GetOEMsgListViewWindow failed!"));
    return;
  }

  // Collect the selected rows, top to bottom, and unselect them.
  int cItems = (int)SendMessageW(hListView, LVM_GETITEMCOUNT, 0, 0);
  for (int iItem = 0; iItem < cItems; ++iItem) {
    if ((SendMessageW(hListView, LVM_GETITEMSTATE, (WPARAM)iItem, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
    CRfc822Msg* pMsg = CRfc822Msg::Create();
    if (pMsg != NULL && !pList->Add(pMsg)) {
      pMsg->Release();
      pMsg = NULL;
    }
    if (pMsg == NULL) {
      if (gpCvLog)
        gpCvLog->LogCritical(OEMESSAGES_FILE, W("GetSelectedMessages"), __LINE__, W("System out of memory!!!"));
      return;
    }
    pMsg->SetItemIndex(iItem);
    SetRowStates(hListView, iItem, 0);
  }
  if (pList->GetSize() == 0) return;

  // Read each message with its row selected alone. A message that cannot be read leaves
  // the list and its row unselected.
  CUserClipboard userClipboard;
  userClipboard.Take();
  for (int i = 0; i < pList->GetSize();) {
    CRfc822Msg* pMsg = (*pList)[i];
    SetRowStates(hListView, pMsg->GetItemIndex(), kRowStates);
    Sleep(1);
    BOOL bRead = ReadSelectedMessage(hMainWnd, hListView, pMsg);
    SetRowStates(hListView, pMsg->GetItemIndex(), 0);
    if (bRead) {
      ++i;
    } else {
      pMsg->Release();
      pList->RemoveAt(i);
    }
  }
  userClipboard.Restore(hMainWnd);

  // The rows of the messages read are selected again; the focus rests on the last.
  for (int i = 0; i < pList->GetSize(); ++i) SetRowStates(hListView, (*pList)[i]->GetItemIndex(), kRowStates);
}
