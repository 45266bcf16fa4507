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

// The whole text the email object assembled, NUL bytes and what follows them included.
std::string RawMessage(CZelEmail& email) {
  LPCSTR text = email.GetRawMessage();
  return text ? std::string(text, email.GetRawMessageLength()) : std::string();
}

// Summaries are reference counted; this drops the one reference Create gives.
struct ReleaseSummary {
  void operator()(CRfc822Msg* summary) const { summary->Release(); }
};

}  // namespace

std::string Roundtrip(std::string_view message) { return RawMessage(*Load(message)); }

std::string Identity(std::string_view message) {
  std::unique_ptr<CRfc822Msg, ReleaseSummary> summary(CRfc822Msg::Create());
  if (!summary) return {};
  summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  return summary->GetMessageIdentity();
}

std::string Tag(std::string_view message, std::string_view tag) {
  auto email = Load(message);
  email->TagAsSpam(std::string(tag).c_str());
  return RawMessage(*email);
}

std::string Untag(std::string_view message) {
  auto email = Load(message);
  if (!email->UntagSpam()) return std::string(message);  // the store leaves such a message alone
  return RawMessage(*email);
}

std::string ReportBytes(std::string_view message, ReportKind kind) {
  std::unique_ptr<CRfc822Msg, ReleaseSummary> summary(CRfc822Msg::Create());
  if (!summary) return {};
  summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  CZelEmail* email = summary->GetEmail();
  if (email == nullptr) return kind == ReportKind::kSpam ? std::string() : "\r\n\r\n";
  if (kind == ReportKind::kSpam) return RawMessage(*email);
  LPCSTR headers = email->GetRawHeaders();
  return (headers ? std::string(headers, email->GetRawHeadersLength()) : std::string()) + "\r\n\r\n";
}

}  // namespace zel::mail
