// Fuzzes the message tree: any bytes parse; untouched they assemble to themselves; the tree
// does not depend on bytes behind the text (a read past the end would show as a difference);
// changing, adding, rewriting and cloning never break, and parsed again the assembled text
// gives back every field of the header block and the same body.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DwMime.h"
#include "reparse.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// A description of everything the parsers read, through every accessor.
void Describe(const DwFieldBody* body, std::string& out);

void DescribeMailbox(const DwMailbox& m, std::string& out) {
  out += "[" + Str(m.FullName()) + "|" + Str(m.DecodedFullName()) + "|" + Str(m.FullNameCharset()) + "|" +
         Str(m.Route()) + "|" + Str(m.LocalPart()) + "|" + Str(m.Domain()) + "|" + (m.IsValid() ? "1" : "0") + "]";
}

void Describe(const DwFieldBody* body, std::string& out) {
  if (body == nullptr) return;
  switch (body->ClassId()) {
    case kCidMediaType: {
      const DwMediaType& t = *(const DwMediaType*)body;
      out += std::to_string(t.Type()) + "/" + std::to_string(t.Subtype()) + Str(t.Boundary());
      for (DWORD i = 0; i < t.NumParameters(); ++i) {
        out += ";" + Str(t.ParameterAt(i)->Attribute()) + "=" + Str(t.ParameterAt(i)->Value());
      }
      break;
    }
    case kCidDispositionType: {
      const DwDispositionType& d = *(const DwDispositionType*)body;
      out += std::to_string(d.DispositionType()) + Str(d.TypeStr());
      for (DWORD i = 0; i < d.NumParameters(); ++i) out += ";" + Str(d.ParameterAt(i)->Value());
      break;
    }
    case kCidMechanism:
      out += std::to_string(((const DwMechanism*)body)->AsEnum());
      break;
    case kCidMsgId:
      out += Str(((const DwMsgId*)body)->LocalPart()) + "@" + Str(((const DwMsgId*)body)->Domain());
      break;
    case kCidDateTime: {
      const DwDateTime& d = *(const DwDateTime*)body;
      out += std::to_string(d.AsCalendarTime()) + Str(d.ZoneName());
      break;
    }
    case kCidStamp: {
      const DwStamp& s = *(const DwStamp*)body;
      out += Str(s.From()) + Str(s.By()) + Str(s.Via()) + Str(s.With()) + Str(s.Id()) + Str(s.For());
      Describe(s.Date(), out);
      break;
    }
    case kCidMailbox:
      DescribeMailbox(*(const DwMailbox*)body, out);
      break;
    case kCidMailboxList: {
      const DwMailboxList& l = *(const DwMailboxList*)body;
      for (DWORD i = 0; i < l.NumMailboxes(); ++i) DescribeMailbox(*l.MailboxAt(i), out);
      break;
    }
    case kCidAddressList: {
      const DwAddressList& l = *(const DwAddressList*)body;
      for (DWORD i = 0; i < l.NumAddresses(); ++i) {
        const DwAddress* a = l.AddressAt(i);
        if (a->ClassId() == kCidGroup) {
          out += "{" + Str(((const DwGroup*)a)->GroupName());
          Describe(((const DwGroup*)a)->MailboxList(), out);
          out += "}";
        } else {
          DescribeMailbox(*(const DwMailbox*)a, out);
        }
      }
      break;
    }
    case kCidText: {
      const DwText& t = *(const DwText*)body;
      for (DWORD i = 0; i < t.NumEncodedWords(); ++i) {
        const DwEncodedWord& w = *t.EncodedWordAt(i);
        out += "<" + Str(w.Charset()) + std::string(1, w.EncodingType()) + Str(w.DecodedText()) + ">";
      }
      break;
    }
    default:
      abort();  // every field body has one of the classes above
  }
}

void Describe(const DwEntity& e, std::string& out) {
  const DwHeaders& h = *e.Headers();
  for (DWORD i = 0; i < h.NumFields(); ++i) {
    const DwField& f = *h.FieldAt(i);
    out += "F" + Str(f.FieldNameStr()) + ":" + Str(f.FieldBodyStr()) + "=";
    Describe(f.FieldBody(), out);
    out += "\n";
  }
  const DwBody& b = *e.Body();
  out += "B" + Str(b.Preamble()) + "|" + Str(b.Epilogue()) + "|" + std::to_string(b.NumBodyParts());
  for (DWORD i = 0; i < b.NumBodyParts(); ++i) Describe(*b.BodyPartAt(i), out);
  if (b.Message()) Describe(*b.Message(), out);
  if (b.NumBodyParts() == 0 && b.Message() == nullptr) out += Str(b.AsString());
  out += "\n";
}

// Parses the first cb bytes of a larger buffer whose remaining bytes are tail.
std::string ParsedDescription(const uint8_t* data, size_t cb, const char* tail) {
  std::string buffer(reinterpret_cast<const char*>(data), cb);
  buffer += tail;
  DwString whole(buffer.data(), (DWORD)buffer.size());
  DwMessage msg(DwString(whole, 0, (DWORD)cb));
  msg.Parse();
  std::string out;
  Describe(msg, out);
  return out;
}

void MarkAllModified(DwEntity& e) {
  for (DWORD i = 0; i < e.Headers()->NumFields(); ++i) e.Headers()->FieldAt(i)->SetModified();
  e.Body()->SetModified();
  for (DWORD i = 0; i < e.Body()->NumBodyParts(); ++i) MarkAllModified(*e.Body()->BodyPartAt(i));
  if (e.Body()->Message()) MarkAllModified(*e.Body()->Message());
}

// An assembled message parsed again: its header block holds every field of the tree, with
// the same bodies (unless a parse kept the lines of several fields as one field's text), and
// the message body is the same.
void Reparse(const DwMessage& msg, bool compareFields) {
  DwMessage again(msg.AsString());
  again.Parse();
  std::string out;
  Describe(again, out);
  if (compareFields && !fuzz::KeepsFieldsAsText(*again.Headers()) &&
      fuzz::FieldsOf(*again.Headers()) != fuzz::FieldsOf(*msg.Headers()))
    abort();
  if (Str(again.Body()->AsString()) != Str(msg.Body()->AsString())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  DWORD cb = (DWORD)size;
  const std::string text(reinterpret_cast<const char*>(data), size);

  DwMessage msg(DwString(text.data(), cb));
  msg.Parse();
  msg.Assemble();
  if (Str(msg.AsString()) != text) abort();

  const bool compareFields = !fuzz::KeepsFieldsAsText(*msg.Headers());
  std::string description;
  Describe(msg, description);
  if (ParsedDescription(data, size, "\n--\r\n:;=?\"(<[\\\n\n") != description) abort();
  if (ParsedDescription(data, size, "x") != description) abort();

  std::unique_ptr<DwMessage> copy((DwMessage*)msg.Clone());
  if (copy == nullptr) abort();
  std::string copyDescription;
  Describe(*copy, copyDescription);
  if (copyDescription != description) abort();

  // Get-or-create accessors, a changed field and an added one.
  DwHeaders& h = *msg.Headers();
  if (h.Subject() == nullptr || h.From() == nullptr || h.Date() == nullptr || h.MessageId() == nullptr) abort();
  h.FieldAt(0)->SetFieldBodyStr(DwString("changed"));
  DwField* added = h.AddField("X-Fuzz", DwString("added"));  // null: no room for one more field
  msg.Assemble();
  Reparse(msg, compareFields && added != nullptr);

  MarkAllModified(*copy);
  copy->Assemble();
  if (copy->IsModified()) abort();
  Reparse(*copy, compareFields);
  return 0;
}
