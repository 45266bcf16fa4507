// CRfc822Msg: the reference-counted summary of one message the user selected in the host's
// list: its identity, whether the product marked it, its sender and subject, its email
// object and its row in the list.
#pragma once

#include "ZelEmail.h"

#define RFC822MSG_IDENTITY_CCH 256

class CRfc822Msg {
 public:
  // A new, empty summary holding one reference, or null when memory runs out.
  static CRfc822Msg* Create();

  LONG AddRef();
  // Destroys the summary at the last release and returns 0 then, else the new count.
  LONG Release();

  // A negative row index is ignored; the index stays -1 until one is set.
  void SetItemIndex(int iItemIndex);
  int GetItemIndex() const { return m_iItemIndex; }

  // Loads the message bytes into a new email object and summarises them: 0, or 87 for no
  // bytes, or 14 when the email object cannot be made.
  DWORD SetMessage(LPCSTR pMessage, DWORD cbMessage);
  // Fills the summary from the email object; TRUE when the message carries the product's
  // mark and names a sender.
  BOOL ParseMessage();

  // The identity text, at most 255 bytes; empty when the message has none.
  LPCSTR GetMessageIdentity() const { return MessageIdentity; }
  BOOL IsZelProcessed() const { return m_bZelProcessed; }
  // Owned by the summary; null when the message gave none.
  LPCWSTR GetFromAddresses() const { return m_pszFromAddresses; }
  LPCWSTR GetFromDisplayName() const { return m_pszFromDisplayName; }
  LPCWSTR GetSubject() const { return m_pszSubject; }
  // The loaded message (its raw text and header block for reports), or null.
  CZelEmail* GetEmail() const { return m_pEmail; }

 private:
  CRfc822Msg();
  ~CRfc822Msg();
  CRfc822Msg(const CRfc822Msg&) = delete;
  CRfc822Msg& operator=(const CRfc822Msg&) = delete;
  void FreeTexts();

  LONG volatile m_lRefCount;
  BOOL m_bZelProcessed;
  LPWSTR m_pszFromAddresses;
  LPWSTR m_pszFromDisplayName;
  LPWSTR m_pszSubject;
  char MessageIdentity[RFC822MSG_IDENTITY_CCH];
  CZelEmail* m_pEmail;
  int m_iItemIndex;
};
