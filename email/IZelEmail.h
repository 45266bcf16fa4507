// IZelEmail: the one door through which the add-in reads and edits an Internet message.
// The slot order of its 43 operations is fixed; other modules call it through the table.
#pragma once

#include "win/windows.h"

// Results and their owners:
// - byte texts (LPCSTR) point into the object's message tree and stay valid until the tree
//   is changed, assembled again or destroyed; the caller does not free them;
// - wide texts (LPWSTR) come from the general-purpose heap (malloc); the caller owns them
//   and releases them with free; null when there is nothing to return;
// - GetReceivedLines gives a malloc'ed array of malloc'ed byte texts; the caller frees each
//   text and then the array.
// Enumerations (media type, subtype, transfer encoding) are the MIME library's numbers; 1
// (unknown) is also the answer when there is no message or no such field.
class IZelEmail {
 public:
  virtual BOOL LoadFromFile(LPCWSTR pszPath) = 0;                         // 0
  virtual BOOL LoadFromBuffer(LPCSTR pBuffer, DWORD cbBuffer) = 0;         // 1
  virtual BOOL SaveToFile(LPCWSTR pszPath) = 0;                           // 2
  virtual BOOL IsZelProcessed() = 0;                                      // 3
  virtual LPWSTR GetFromDisplayName() = 0;                                // 4
  virtual LPWSTR GetFromAddresses() = 0;                                  // 5
  virtual LPWSTR GetFrom() = 0;                                           // 6
  virtual void SetFrom(LPCWSTR pszText) = 0;                              // 7
  virtual LPWSTR GetTo() = 0;                                             // 8
  virtual void SetTo(LPCWSTR pszText) = 0;                                // 9
  virtual LPWSTR GetCc() = 0;                                             // 10
  virtual void SetCc(LPCWSTR pszText) = 0;                                // 11
  virtual LPWSTR GetBcc() = 0;                                            // 12
  virtual void SetBcc(LPCWSTR pszText) = 0;                               // 13
  virtual LPWSTR GetSubject() = 0;                                        // 14
  virtual void SetSubject(LPCWSTR pszText) = 0;                           // 15
  virtual LPCSTR GetRawSubject() = 0;                                     // 16
  virtual void SetRawSubject(LPCSTR pszText) = 0;                         // 17
  virtual LPWSTR GetBodyText() = 0;                                       // 18
  virtual LPWSTR GetBodyHtml() = 0;                                       // 19
  virtual LPWSTR GetHeaderText() = 0;                                     // 20
  virtual DWORD Reserved() = 0;                                           // 21
  virtual LPCSTR GetRawHeaders() = 0;                                     // 22
  virtual LPCSTR GetRawBody() = 0;                                        // 23
  virtual void SetBody(LPCWSTR pszText) = 0;                              // 24
  virtual void SetField(LPCSTR pszName, LPCSTR pszValue) = 0;             // 25
  virtual void PrefixSubject(LPCSTR pszTag) = 0;                          // 26
  virtual LPCSTR GetField(LPCSTR pszName) = 0;                            // 27
  virtual BOOL IsMultipart() = 0;                                         // 28
  virtual int GetPartCount() = 0;                                         // 29
  virtual int GetContentType() = 0;                                       // 30
  virtual int GetContentSubtype() = 0;                                    // 31
  virtual int GetPartContentType(int iPart) = 0;                          // 32
  virtual int GetPartContentSubtype(int iPart) = 0;                       // 33
  virtual int GetTransferEncoding() = 0;                                  // 34
  virtual int GetPartTransferEncoding(int iPart) = 0;                     // 35
  virtual LPCSTR GetCharset() = 0;                                        // 36
  virtual void GetPartCharset(int iPart, LPSTR pszCharset, DWORD* pcbCharset) = 0;  // 37
  virtual LPCSTR GetRawMessage() = 0;                                     // 38
  virtual LPCSTR GetMessageIdentity() = 0;                                // 39
  virtual DWORD GetCodePages(DWORD* pdwCodePages, DWORD dwCapacity) = 0;  // 40
  virtual LPSTR* GetReceivedLines(DWORD* pdwCount) = 0;                   // 41
  virtual DWORD ParseDate(LPCSTR pszDate) = 0;                            // 42

 protected:
  // No virtual destructor: owners hold and destroy the concrete object.
  ~IZelEmail() {}
};
