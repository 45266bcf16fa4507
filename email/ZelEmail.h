// CZelEmail: the email object behind IZelEmail. It owns one parsed message tree and the
// message's charset name; it is used by value in one function or owned by a summary, and
// is not reference counted.
#pragma once

#include "DwMime.h"
#include "IZelEmail.h"

#define ZEL_CHARSET_CCH 128

class CZelEmail final : public IZelEmail {
 public:
  CZelEmail();
  ~CZelEmail();
  CZelEmail(const CZelEmail&) = delete;
  CZelEmail& operator=(const CZelEmail&) = delete;

  BOOL LoadFromFile(LPCWSTR pszPath) override;
  BOOL LoadFromBuffer(LPCSTR pBuffer, DWORD cbBuffer) override;
  BOOL SaveToFile(LPCWSTR pszPath) override;
  BOOL IsZelProcessed() override;
  LPWSTR GetFromDisplayName() override;
  LPWSTR GetFromAddresses() override;
  LPWSTR GetFrom() override;
  void SetFrom(LPCWSTR pszText) override;
  LPWSTR GetTo() override;
  void SetTo(LPCWSTR pszText) override;
  LPWSTR GetCc() override;
  void SetCc(LPCWSTR pszText) override;
  LPWSTR GetBcc() override;
  void SetBcc(LPCWSTR pszText) override;
  LPWSTR GetSubject() override;
  void SetSubject(LPCWSTR pszText) override;
  LPCSTR GetRawSubject() override;
  void SetRawSubject(LPCSTR pszText) override;
  LPWSTR GetBodyText() override;
  LPWSTR GetBodyHtml() override;
  LPWSTR GetHeaderText() override;
  DWORD Reserved() override;
  LPCSTR GetRawHeaders() override;
  LPCSTR GetRawBody() override;
  void SetBody(LPCWSTR pszText) override;
  void SetField(LPCSTR pszName, LPCSTR pszValue) override;
  void PrefixSubject(LPCSTR pszTag) override;
  LPCSTR GetField(LPCSTR pszName) override;
  BOOL IsMultipart() override;
  int GetPartCount() override;
  int GetContentType() override;
  int GetContentSubtype() override;
  int GetPartContentType(int iPart) override;
  int GetPartContentSubtype(int iPart) override;
  int GetTransferEncoding() override;
  int GetPartTransferEncoding(int iPart) override;
  LPCSTR GetCharset() override;
  void GetPartCharset(int iPart, LPSTR pszCharset, DWORD* pcbCharset) override;
  LPCSTR GetRawMessage() override;
  LPCSTR GetMessageIdentity() override;
  DWORD GetCodePages(DWORD* pdwCodePages, DWORD dwCapacity) override;
  LPSTR* GetReceivedLines(DWORD* pdwCount) override;
  DWORD ParseDate(LPCSTR pszDate) override;

  // The body of the "X-ZELTag" field (what GetField gives for it), or null.
  LPCSTR GetZelTag();

  // The byte lengths of the texts that GetRawHeaders and GetRawMessage give (assembled the
  // same way; 0 without a message). A message may hold NUL bytes: whatever writes or sends
  // those texts takes its length from here, never from the text.
  DWORD GetRawHeadersLength();
  DWORD GetRawMessageLength();

  // Marking as spam: the tag and a blank before the subject, the tag as the "X-ZELTag"
  // field and "Marked by the user" as the "X-ZEL" field (each replacing the first field of
  // its name, or added at the end of the header block). Each CR and LF of the tag is
  // written as a blank.
  void TagAsSpam(LPCSTR pszTag);
  // Taking the mark off: FALSE, and nothing changed, when the message has no "X-ZELTag"
  // field. Otherwise the subject becomes what follows the first occurrence of that field's
  // body in it, trimmed (unchanged when the tag is not in it), and the field is taken out
  // of the message's own header block; "X-ZEL" stays. TRUE then.
  BOOL UntagSpam();

 private:
  // The text of a field body found through a get-or-create accessor, decoded to wide text
  // in the message's charset; null when it decodes to nothing.
  LPWSTR DecodeField(DwFieldBody* pBody);
  // Replaces a field body's text with wide text in the system's ANSI code page.
  void SetFieldText(DwFieldBody* pBody, LPCWSTR pszText);
  // The part at iPart of a multipart message (the body assembled first), or null.
  DwBodyPart* PartAt(int iPart);
  // The readable text (bHtml FALSE) or HTML (TRUE) of the body as one wide text.
  LPWSTR CollectBody(BOOL bHtml);

  char m_szCharset[ZEL_CHARSET_CCH];
  BOOL m_bZelProcessed;
  BOOL m_bLoaded;
  DwMessage* m_pMessage;
  // The identity that GetMessageIdentity worked out; kept here so that the message's own
  // Message-Id field is never rewritten.
  DwString m_identity;
};

// The value of an entity's first "charset" Content-Type parameter (any letter case), cut to
// 127 bytes, or pszDefault when the entity names none.
void ZelCharsetOf(DwEntity* pEntity, LPCSTR pszDefault, char (&szCharset)[ZEL_CHARSET_CCH]);
