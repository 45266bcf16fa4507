// CZelEmail: the spam mark, put on and taken off as the store's tagging and untagging edit
// a stored message.
#include "ZelEmail.h"

namespace {

const char kTagField[] = "X-ZELTag";
const char kMarkField[] = "X-ZEL";
const char kMarkedByUser[] = "Marked by the user";
const char kBlanks[] = " \t\r\n";

BOOL IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

LPCSTR CZelEmail::GetZelTag() { return GetField(kTagField); }

void CZelEmail::TagAsSpam(LPCSTR pszTag) {
  if (m_pMessage == NULL || pszTag == NULL) return;
  // A line break in the tag setting would end the Subject and "X-ZELTag" lines early.
  DwString tag(pszTag);
  for (DWORD i = tag.find_first_of("\r\n"); i != DwString::npos; i = tag.find_first_of("\r\n", i + 1)) {
    tag.replace(i, 1, 1, ' ');
  }
  PrefixSubject(tag.c_str());
  SetField(kTagField, tag.c_str());
  SetField(kMarkField, kMarkedByUser);
}

BOOL CZelEmail::UntagSpam() {
  if (m_pMessage == NULL) return FALSE;
  DwHeaders* pHeaders = m_pMessage->Headers();
  DwField* pTagField = pHeaders->FindField(kTagField);
  if (pTagField == NULL) return FALSE;
  if (pTagField->IsModified()) pTagField->Assemble();
  DwString tag(pTagField->FieldBodyStr().c_str());

  // The subject from behind the first occurrence of the tag (what stands before it goes),
  // trimmed at both ends; bytes behind a NUL in it stay.
  DwText* pSubject = pHeaders->Subject();
  if (pSubject) {
    DwString subject = pSubject->AsString();
    DWORD dwAt = subject.find(tag.c_str());
    if (dwAt != DwString::npos) {
      DWORD dwStart = subject.find_first_not_of(kBlanks, dwAt + tag.length());
      DWORD dwEnd = subject.length();
      while (dwEnd > 0 && IsBlank(subject[dwEnd - 1])) --dwEnd;
      pSubject->FromString(dwStart == DwString::npos || dwStart >= dwEnd ? DwString()
                                                                          : DwString(subject, dwStart, dwEnd - dwStart));
      pSubject->Parse();
    }
  }

  // The message's own tag field, however its line is written; a tag line in the body or in
  // an attached message is text of that body.
  pHeaders->RemoveField(pTagField);
  return TRUE;
}
