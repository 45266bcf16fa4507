// Fuzzes the email object and the message summary over any bytes: the summary and every
// reader of the email object never break, and the spam mark goes on and comes off as the
// store's edits make it: marked, the text parses again with the tag field in its header
// block and the body unchanged; unmarked, it has that field less and the same body.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Rfc822Msg.h"
#include "ZelEmail.h"
#include "reparse.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// Tag settings, line breaks and blanks included.
const char* const kTags[] = {"[SPAM]", "", "[SP\r\nAM]\n", " \t", "X-ZEL: x", "=?utf-8?Q?=C3=A9?="};

// A tag as the field body reads when parsed again: line breaks written as blanks, leading
// blanks and trailing white space gone.
std::string TagAsRead(const char* pszTag) {
  std::string tag = pszTag;
  for (char& c : tag)
    if (c == '\r' || c == '\n') c = ' ';
  size_t start = tag.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return tag.substr(start, tag.find_last_not_of(" \t") + 1 - start);
}

struct Parsed {
  explicit Parsed(const std::string& text) : msg(DwString(text.data(), (DWORD)text.size())) { msg.Parse(); }
  DWORD TagFields() const {
    DWORD n = 0;
    for (DWORD i = 0; i < msg.Headers()->NumFields(); ++i)
      n += msg.Headers()->FieldAt(i)->FieldNameStr().EqualsNoCase("X-ZELTag");
    return n;
  }
  std::string Body() const { return Str(msg.Body()->AsString()); }
  DwMessage msg;
};

std::string Raw(CZelEmail& email) {
  LPCSTR text = email.GetRawMessage();
  if (text == nullptr) abort();  // a loaded message always has a text
  DWORD cb = email.GetRawMessageLength();
  if (strlen(text) > cb) abort();
  return std::string(text, cb);
}

void ReadEverything(CZelEmail& email) {
  free(email.GetBodyText());
  free(email.GetBodyHtml());
  free(email.GetHeaderText());
  free(email.GetFrom());
  free(email.GetTo());
  email.GetRawBody();
  LPCSTR headers = email.GetRawHeaders();
  if (headers && strlen(headers) > email.GetRawHeadersLength()) abort();
  email.GetCharset();
  email.IsMultipart();
  int parts = email.GetPartCount();
  for (int i = -1; i <= parts && i < 64; ++i) {
    email.GetPartContentType(i);
    email.GetPartContentSubtype(i);
    email.GetPartTransferEncoding(i);
    for (DWORD size : {0u, 1u, 4u, 128u}) {
      char* buffer = new char[size];  // exactly that size, so that a write past it shows
      DWORD cb = size;
      email.GetPartCharset(i, buffer, &cb);
      if (cb > size) abort();
      delete[] buffer;
    }
  }
  DWORD pages[8];
  email.GetCodePages(pages, 8);
  DWORD count = 0;
  if (LPSTR* lines = email.GetReceivedLines(&count)) {
    for (DWORD i = 0; i < count; ++i) free(lines[i]);
    free(lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  DWORD cb = (DWORD)size;

  // The summary, as the commands make it, and the email object it keeps.
  if (CRfc822Msg* summary = CRfc822Msg::Create()) {
    if (summary->SetMessage(text, cb) == ERROR_SUCCESS && size > 0) {
      if (strlen(summary->GetMessageIdentity()) > 255) abort();
      if (CZelEmail* email = summary->GetEmail()) ReadEverything(*email);
    }
    summary->Release();
  }

  // The mark on and off, with a tag the input picks.
  const char* tag = kTags[size % (sizeof kTags / sizeof kTags[0])];
  Parsed original(std::string(text, size));
  const std::string body = original.Body();
  // Where a parse kept the lines of several fields as one field's text, only bodies compare.
  const bool compareFields = !fuzz::KeepsFieldsAsText(*original.msg.Headers());
  std::string tagged;
  {
    CZelEmail email;
    if (!email.LoadFromBuffer(text, cb)) return 0;
    email.TagAsSpam(tag);
    tagged = Raw(email);
  }
  Parsed marked(tagged);
  if (marked.Body() != body) abort();
  const bool markedFields = compareFields && !fuzz::KeepsFieldsAsText(*marked.msg.Headers());
  if (markedFields) {
    DwField* field = marked.msg.Headers()->FindField("X-ZELTag");
    if (field == nullptr || Str(field->FieldBodyStr()) != TagAsRead(tag)) abort();
    if (marked.msg.Headers()->FindField("X-ZEL") == nullptr) abort();
  }

  CZelEmail email;
  if (!email.LoadFromBuffer(tagged.data(), (DWORD)tagged.size())) abort();
  ReadEverything(email);
  if (!email.UntagSpam() && markedFields) abort();
  Parsed unmarked(Raw(email));
  if (unmarked.Body() != body) abort();
  if (markedFields && !fuzz::KeepsFieldsAsText(*unmarked.msg.Headers()) &&
      unmarked.TagFields() + 1 != marked.TagFields())
    abort();
  return 0;
}
