// CZelEmail: the readable text and the HTML text of a message body, gathered from its text
// parts into one wide text: a counting walk over the tree, then a filling walk.
#include "CountedText.h"
#include "Encodings.h"
#include "ZelEmail.h"

namespace {

// One walk over the body. pOut is null while counting; cch is the number of units so far.
struct BodyWalk {
  BOOL bHtml;
  LPWSTR pOut;
  int cch;

  void Append(const DwString& bytes, LPCSTR pszCharset) {
    if (bytes.empty()) return;
    UINT uCodePage = CharsetToCodePage(pszCharset);
    cch += TextToWide(bytes.data(), (int)bytes.length(), pOut ? pOut + cch : NULL, uCodePage);
  }

  void AppendLineEnd() {
    if (pOut) {
      pOut[cch] = '\r';
      pOut[cch + 1] = '\n';
    }
    cch += 2;
  }

  // Whether a text entity's subtype is the one this walk collects.
  BOOL Wants(DwEntity* pEntity) const {
    BOOL bIsHtml = pEntity->Headers()->ContentType()->Subtype() == eSubtypeHtml;
    return bHtml ? bIsHtml : !bIsHtml;
  }

  // The body of a text entity, decoded by its transfer encoding and converted in its own
  // charset (or the enclosing default).
  void AppendText(DwEntity* pEntity, LPCSTR pszDefaultCharset) {
    char szCharset[ZEL_CHARSET_CCH];
    ZelCharsetOf(pEntity, pszDefaultCharset, szCharset);
    DwHeaders* pHeaders = pEntity->Headers();
    const DwString& body = pEntity->Body()->AsString();
    if (pHeaders->HasContentTransferEncoding()) {
      Append(DecodeBodyByEncoding(body, pHeaders->ContentTransferEncoding()->AsEnum()), szCharset);
    } else {
      Append(body, szCharset);
    }
  }

  void Multipart(DwEntity* pEntity, LPCSTR pszDefaultCharset) {
    DwBody* pBody = pEntity->Body();
    DWORD n = pBody->NumBodyParts();
    for (DWORD i = 0; i < n; ++i) {
      DwBodyPart* pPart = pBody->BodyPartAt(i);
      DwHeaders* pHeaders = pPart->Headers();
      if (!bHtml && pHeaders->HasContentDisposition()) {
        int iDisposition = pHeaders->ContentDisposition()->DispositionType();
        if (iDisposition == eDispTypeInline || iDisposition == eDispTypeAttachment) continue;
      }
      if (!pHeaders->HasContentType()) continue;
      int cchBefore = cch;
      int iType = pHeaders->ContentType()->Type();
      if (iType == eTypeMultipart) {
        Multipart(pPart, pszDefaultCharset);
      } else if (iType == eTypeText && Wants(pPart)) {
        AppendText(pPart, pszDefaultCharset);
      }
      if (cch > cchBefore && n > 1 && i + 1 < n) AppendLineEnd();
    }
  }

  void Message(DwMessage* pMessage, LPCSTR pszDefaultCharset) {
    DwHeaders* pHeaders = pMessage->Headers();
    DwMediaType* pType = pHeaders->HasContentType() ? pHeaders->ContentType() : NULL;
    if (pType == NULL) {
      // A body that declares nothing is plain text in the message's charset, as it stands.
      if (!bHtml) Append(pMessage->Body()->AsString(), pszDefaultCharset);
      return;
    }
    switch (pType->Type()) {
      case eTypeMultipart:
        Multipart(pMessage, pszDefaultCharset);
        break;
      case eTypeMessage: {
        // An embedded message gives its own body when that is a text of the wanted kind.
        DwMessage* pEmbedded = pMessage->Body()->Message();
        if (pEmbedded && pEmbedded->Headers()->HasContentType() &&
            pEmbedded->Headers()->ContentType()->Type() == eTypeText && Wants(pEmbedded)) {
          AppendText(pEmbedded, pszDefaultCharset);
        }
        break;
      }
      case eTypeText:
        if (Wants(pMessage)) AppendText(pMessage, pszDefaultCharset);
        break;
      default:
        break;
    }
  }
};

}  // namespace

LPWSTR CZelEmail::CollectBody(BOOL bHtml) {
  if (m_pMessage == NULL) return NULL;
  // Room for a separator after every top-level part besides the counted units, as the
  // buffer has always been sized.
  size_t cchSpare = 2 * (size_t)m_pMessage->Body()->NumBodyParts();
  return NewCountedText<WCHAR>(
      [&](LPWSTR pOut, int) {
        BodyWalk walk = {bHtml, pOut, 0};
        walk.Message(m_pMessage, m_szCharset);
        return walk.cch;
      },
      cchSpare);
}

LPWSTR CZelEmail::GetBodyText() { return CollectBody(FALSE); }

LPWSTR CZelEmail::GetBodyHtml() { return CollectBody(TRUE); }
