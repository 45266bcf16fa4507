// CRfc822Msg: creation and reference counting, loading a selected message into its email
// object, and the summary of it that the commands and reports read.
#include "Rfc822Msg.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZelLog.h"

#define RFC822MSG_FILE W(".\\Rfc822Msg")

// Null when allocation fails; otherwise the new summary already holds the caller's one reference.
CRfc822Msg* CRfc822Msg::Create() { return new (std::nothrow) CRfc822Msg(); }

CRfc822Msg::CRfc822Msg()
    : m_lRefCount(1),
      m_bZelProcessed(FALSE),
      m_pszFromAddresses(NULL),
      m_pszFromDisplayName(NULL),
      m_pszSubject(NULL),
      m_pEmail(NULL),
      m_iItemIndex(-1) {
  // Zeroed so that GetMessageIdentity gives an empty text before any message is loaded.
  memset(MessageIdentity, 0, sizeof(MessageIdentity));
}

CRfc822Msg::~CRfc822Msg() {
  // The three texts are malloc'ed wide texts taken from the email object; the summary owns and
  // frees them.
  FreeTexts();
  delete m_pEmail;
}

void CRfc822Msg::FreeTexts() {
  free(m_pszFromAddresses);
  free(m_pszFromDisplayName);
  free(m_pszSubject);
  // Nulled so a second FreeTexts, from ParseMessage and then the destructor, frees nothing twice.
  m_pszFromAddresses = NULL;
  m_pszFromDisplayName = NULL;
  m_pszSubject = NULL;
}

LONG CRfc822Msg::AddRef() { return InterlockedIncrement(&m_lRefCount); }

LONG CRfc822Msg::Release() {
  LONG lCount = InterlockedDecrement(&m_lRefCount);
  // At zero the object is gone; the caller must not touch it after the release that returns 0.
  if (lCount == 0) delete this;
  return lCount;
}

void CRfc822Msg::SetItemIndex(int iItemIndex) {
  if (iItemIndex >= 0) m_iItemIndex = iItemIndex;
}

DWORD CRfc822Msg::SetMessage(LPCSTR pMessage, DWORD cbMessage) {
  if (pMessage == NULL || cbMessage == 0) return ERROR_INVALID_PARAMETER;
  // Byte texts handed out by the old email object point into its tree and die with it.
  delete m_pEmail;
  m_pEmail = new (std::nothrow) CZelEmail();
  if (m_pEmail == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(RFC822MSG_FILE, W("CRfc822Msg::SetMessage"), 131, W("CRfc822Msg: Error allocating memory"));
    return ERROR_OUTOFMEMORY;
  }
  // Every text loads; what a message lacks shows in the summary.
  m_pEmail->LoadFromBuffer(pMessage, cbMessage);
  // The summary's result is not passed on: an unmarked or senderless message still gives
  // ERROR_SUCCESS.
  ParseMessage();
  return ERROR_SUCCESS;
}

BOOL CRfc822Msg::ParseMessage() {
  // A summary filled a second time drops what the first message gave.
  FreeTexts();
  memset(MessageIdentity, 0, sizeof(MessageIdentity));
  m_bZelProcessed = FALSE;
  if (m_pEmail == NULL) return FALSE;

  BOOL bResult = TRUE;
  LPCSTR pszIdentity = m_pEmail->GetMessageIdentity();
  if (pszIdentity) {
    size_t cb = strlen(pszIdentity);
    // Truncates to 255 bytes: a 300-byte identity keeps bytes 0–254 and a NUL at 255.
    if (cb >= sizeof(MessageIdentity)) cb = sizeof(MessageIdentity) - 1;
    memcpy(MessageIdentity, pszIdentity, cb);
    MessageIdentity[cb] = 0;
  }

  m_bZelProcessed = m_pEmail->IsZelProcessed();
  if (!m_bZelProcessed) {
    if (gpCvLog)
      gpCvLog->LogWarning(RFC822MSG_FILE, W("CRfc822Msg::ParseMessage"), 96, W("This is not ZEL processed msg."));
    // A missing mark fails the summary but does not stop it; sender and subject are still filled.
    bResult = FALSE;
  }

  m_pszFromAddresses = m_pEmail->GetFromAddresses();
  if (m_pszFromAddresses == NULL) {
    if (gpCvLog)
      gpCvLog->LogWarning(RFC822MSG_FILE, W("CRfc822Msg::ParseMessage"), 104,
                          W("CRfc822Msg: no sender's information"));
    bResult = FALSE;
  }

  // The display name is optional and does not change the result.
  m_pszFromDisplayName = m_pEmail->GetFromDisplayName();

  m_pszSubject = m_pEmail->GetSubject();
  // A missing or empty subject is only logged; the result stays as it was.
  if (m_pszSubject == NULL || m_pszSubject[0] == 0) {
    if (gpCvLog)
      gpCvLog->LogWarning(RFC822MSG_FILE, W("CRfc822Msg::ParseMessage"), 113, W("CRfc822Msg: no subject"));
  }
  return bResult;
}
