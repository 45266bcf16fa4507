// The messages the user selected in the host's message list: each selected row in turn is
// selected alone, copied by the host to the clipboard and read into a message summary;
// the selection is put back at the end.
#pragma once

#include <stdlib.h>

#include "Rfc822Msg.h"
#include "win/windows.h"

// A growable array of summary references, in list order. It does not release what it
// holds: its owner releases each summary before RemoveAll.
class CRfc822MsgArray {
 public:
  CRfc822MsgArray() : m_ppMsgs(NULL), m_cMsgs(0), m_cAlloc(0) {}
  ~CRfc822MsgArray() { free(m_ppMsgs); }
  CRfc822MsgArray(const CRfc822MsgArray&) = delete;
  CRfc822MsgArray& operator=(const CRfc822MsgArray&) = delete;

  int GetSize() const { return (int)m_cMsgs; }
  CRfc822Msg* operator[](int i) const { return m_ppMsgs[i]; }
  // FALSE when memory runs out; the array is unchanged then.
  BOOL Add(CRfc822Msg* pMsg) {
    if (m_cMsgs == m_cAlloc) {
      DWORD cNew = m_cAlloc ? m_cAlloc * 2 : 16;
      CRfc822Msg** ppNew = (CRfc822Msg**)realloc(m_ppMsgs, cNew * sizeof(CRfc822Msg*));
      if (ppNew == NULL) return FALSE;
      m_ppMsgs = ppNew;
      m_cAlloc = cNew;
    }
    m_ppMsgs[m_cMsgs++] = pMsg;
    return TRUE;
  }
  void RemoveAt(int i) {
    memmove(m_ppMsgs + i, m_ppMsgs + i + 1, (m_cMsgs - i - 1) * sizeof(CRfc822Msg*));
    --m_cMsgs;
  }
  void RemoveAll() { m_cMsgs = 0; }

 private:
  CRfc822Msg** m_ppMsgs;
  DWORD m_cMsgs;
  DWORD m_cAlloc;
};

// The clipboard format in which the host copies a message.
#define RFC822_CLIPBOARD_FORMAT W("Internet Message (rfc822/rfc1522)")
// The host's copy command, sent as an accelerator sends it.
#define OE_COPY_COMMAND 40124

UINT CopySelectedMessage(HWND hMainWnd, HWND hListView);
BOOL ReadSelectedMessage(HWND hMainWnd, HWND hListView, CRfc822Msg* pMsg);
void GetSelectedMessages(CRfc822MsgArray* pList);
