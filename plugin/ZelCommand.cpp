// The add-in's commands: the dispatcher of the add-in's menu, marking the selected messages
// as spam or not spam (with the automatic reports the user's settings ask for), adding
// their senders to the friends list, and reporting them.
#include "ZelCommand.h"

#include <stdlib.h>

#include <new>

#include "OEMessageStore.h"
#include "OEWindows.h"
#include "PluginHelper.h"
#include "ProgressWnd.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "ZelResources.h"
#include "zeloeplg.h"

#define ZELCOMMAND_FILE W(".\\ZelCommand")

// The friends command's message box: a message without a sender address.
#define IDS_FRIENDS_CAPTION 301
#define IDS_FRIENDS_NO_SENDER 303
// Operations over more items than this show the progress window.
#define ZEL_PROGRESS_THRESHOLD 20

namespace {

// Releases every summary of the list and empties it.
void ReleaseMessages(CRfc822MsgArray* pList) {
  for (int i = 0; i < pList->GetSize(); ++i) (*pList)[i]->Release();
  pList->RemoveAll();
}

// The identity texts of the list's messages, in list order; null when memory runs out.
// The caller frees the array; the texts belong to the summaries.
LPCSTR* NewIdentityArray(const CRfc822MsgArray& list) {
  LPCSTR* ppszIds = (LPCSTR*)malloc((size_t)list.GetSize() * sizeof(LPCSTR));
  if (ppszIds == NULL) return NULL;
  for (int i = 0; i < list.GetSize(); ++i) ppszIds[i] = list[i]->GetMessageIdentity();
  return ppszIds;
}

// Has the store mark the messages (spam or not spam) and logs the outcome.
void MarkMessages(const CRfc822MsgArray& list, BOOL bSpam) {
  LPCWSTR pszFunction = bSpam ? W("OnMarkAsSpam") : W("OnMarkAsNotSpam");
  LPCSTR* ppszIds = NewIdentityArray(list);
  BOOL bMarked = FALSE;
  if (ppszIds) {
    bMarked = bSpam ? gpOEMessageStore->MarkAsSpam(ppszIds, (DWORD)list.GetSize())
                    : gpOEMessageStore->MarkAsNotSpam(ppszIds, (DWORD)list.GetSize());
    free(ppszIds);
  }
  if (!gpCvLog) return;
  if (bMarked)
    gpCvLog->LogNormal(ZELCOMMAND_FILE, pszFunction, __LINE__,
                       bSpam ? W("%d messages were successfully markd as spam")
                             : W("%d messages were successfully marked as not spam"),
                       list.GetSize());
  else
    gpCvLog->LogError(ZELCOMMAND_FILE, pszFunction, __LINE__,
                      bSpam ? W("Mark Messages as Spam failed") : W("Mark messages as not spam failed"));
}

// Marks the selected messages, then reports them when bReport says so: the user's verdict
// is reported even when the store could not act on it.
void MarkSelectedMessages(BOOL bSpam, BOOL bReport) {
  CRfc822MsgArray list;
  GetSelectedMessages(&list);
  if (list.GetSize() == 0) return;
  MarkMessages(list, bSpam);
  if (bReport) ReportSpam(&list, bSpam);
  ReleaseMessages(&list);
}

// Adds each address of a sender list ("a@b;c@d", an unusable mailbox left as an empty
// entry) to the friends list, one friend per address. TRUE when some address was added.
BOOL AddSenders(LPCWSTR pszAddresses) {
  if (pszAddresses == NULL) return FALSE;
  BOOL bAdded = FALSE;
  WCHAR szAddress[512];
  for (LPCWSTR p = pszAddresses; *p;) {
    LPCWSTR pEnd = p;
    while (*pEnd && *pEnd != W(';')) ++pEnd;
    size_t cch = (size_t)(pEnd - p);
    // An address too long for any mail system names no friend.
    if (cch > 0 && cch < sizeof(szAddress) / sizeof(szAddress[0])) {
      memcpy(szAddress, p, cch * sizeof(WCHAR));
      szAddress[cch] = 0;
      gpOEMessageStore->AddFriend(szAddress);
      bAdded = TRUE;
    }
    p = *pEnd ? pEnd + 1 : pEnd;
  }
  return bAdded;
}

}  // namespace

BOOL OnZelCommand(UINT uId) {
  switch (uId) {
    case ID_ZEL_MARK_NOT_SPAM:
      OnMarkAsNotSpam();
      return TRUE;
    case ID_ZEL_MARK_SPAM:
      OnMarkAsSpam();
      return TRUE;
    case ID_ZEL_ADD_FRIENDS:
      OnAddToFriends();
      return TRUE;
    case ID_ZEL_SETTINGS:
      OnViewSettings();
      return TRUE;
    case ID_ZEL_HELP:
      OnViewHelp();
      return TRUE;
    default:
      return FALSE;
  }
}

void OnMarkAsSpam() {
  if (gpOEMessageStore == NULL) return;
  MarkSelectedMessages(TRUE, gpOEMessageStore->IsAutoReportSpam());
}

void OnMarkAsNotSpam() {
  if (gpOEMessageStore == NULL) return;
  // The report of a rescued message is its header block, whatever the body setting says:
  // the report operation sends no not-spam report with a body, and a spam report of what
  // the user has just called not spam would tell the service the opposite.
  MarkSelectedMessages(FALSE, gpOEMessageStore->IsAutoReportHamHeaders());
}

void OnAddToFriends() {
  if (gpOEMessageStore == NULL || !gpOEMessageStore->CanActOnSelectedFolder()) return;

  CRfc822MsgArray list;
  GetSelectedMessages(&list);
  if (list.GetSize() == 0) return;

  CZelPrgrsDlg* pProgress = NULL;
  if (list.GetSize() > ZEL_PROGRESS_THRESHOLD) {
    pProgress = new (std::nothrow) CZelPrgrsDlg();
    if (pProgress) pProgress->Show((DWORD)list.GetSize(), NULL, FALSE);
  }

  for (int i = 0; i < list.GetSize(); ++i) {
    if (pProgress && pProgress->Step(1)) break;
    if (AddSenders(list[i]->GetFromAddresses())) continue;
    ZelMessageBox(GetOEMainWindow(), IDS_FRIENDS_NO_SENDER, IDS_FRIENDS_CAPTION, MB_OK);
    if (pProgress) pProgress->BringToFront();
  }

  ReleaseMessages(&list);
  delete pProgress;
}

void ReportSpam(CRfc822MsgArray* pList, BOOL bAsSpam) {
  if (pList == NULL) return;
  BOOL bReported = TRUE;
  for (int i = 0; i < pList->GetSize(); ++i) {
    BOOL bOne = gpSpamReport ? gpSpamReport->Report((*pList)[i], bAsSpam) : FALSE;
    bReported = bReported && bOne;
  }
  if (!gpCvLog) return;
  LPCWSTR pszText;
  if (bAsSpam)
    pszText = bReported ? W("The blocked messages were successfully reported") : W("Reporting blocked messages failed!");
  else
    pszText = bReported ? W("The rescued messages were successfully reported") : W("Reporting rescued messages failed!");
  gpCvLog->LogNormal(ZELCOMMAND_FILE, W("ReportSpam"), __LINE__, pszText);
}
