// The add-in's message edits and report texts, through CZelEmail and CRfc822Msg exactly in
// the order the store and the reporter make their calls.
#include "edits.h"

#include <memory>

#include "Rfc822Msg.h"
#include "ZelEmail.h"

namespace zel::mail {

namespace {

std::unique_ptr<CZelEmail> Load(std::string_view message) {
  auto email = std::make_unique<CZelEmail>();
  email->LoadFromBuffer(message.data(), static_cast<DWORD>(message.size()));
  return email;
}

std::string Text(LPCSTR text) { return text ? std::string(text) : std::string(); }

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Summaries are reference counted; this drops the one reference Create gives.
struct ReleaseSummary {
  void operator()(CRfc822Msg* summary) const { summary->Release(); }
};

}  // namespace

std::string Roundtrip(std::string_view message) { return Text(Load(message)->GetRawMessage()); }

std::string Identity(std::string_view message) {
  std::unique_ptr<CRfc822Msg, ReleaseSummary> summary(CRfc822Msg::Create());
  if (!summary) return {};
  summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  return summary->GetMessageIdentity();
}

std::string Tag(std::string_view message, std::string_view tag) {
  auto email = Load(message);
  std::string tagText(tag);
  email->PrefixSubject(tagText.c_str());
  email->SetField("X-ZELTag", tagText.c_str());
  email->SetField("X-ZEL", kMarkedByUser);
  return Text(email->GetRawMessage());
}

std::string Untag(std::string_view message) {
  auto email = Load(message);
  LPCSTR zelTag = email->GetZelTag();
  if (zelTag == nullptr) return std::string(message);  // the store leaves such a message alone
  std::string tag = zelTag;
  std::string line = "X-ZELTag: " + tag + "\r\n";
  if (LPCSTR rawSubject = email->GetRawSubject()) {
    std::string_view subject = rawSubject;
    size_t at = subject.find(tag);
    if (at != std::string_view::npos) {
      std::string rest(Trim(subject.substr(at + tag.size())));
      email->SetRawSubject(rest.c_str());
    }
  }
  std::string text = Text(email->GetRawMessage());
  if (size_t at = text.find(line); at != std::string::npos) text.erase(at, line.size());
  return text;
}

std::string ReportBytes(std::string_view message, ReportKind kind) {
  std::unique_ptr<CRfc822Msg, ReleaseSummary> summary(CRfc822Msg::Create());
  if (!summary) return {};
  summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  CZelEmail* email = summary->GetEmail();
  if (kind == ReportKind::kSpam) return email ? Text(email->GetRawMessage()) : std::string();
  return (email ? Text(email->GetRawHeaders()) : std::string()) + "\r\n\r\n";
}

}  // namespace zel::mail
