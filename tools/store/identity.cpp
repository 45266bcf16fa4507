// The identity of a stored message, for zel-store list.
//
// Switch point: this reads the header and computes the identity as the add-in's folder
// object does for its tables (the part of the Message-ID before "@", else the arrival time
// stamp after "FILETIME=", at most 159 characters). Once that computation is a function of
// the add-in's own, StoredIdentity calls it instead.
#include <cctype>

#include "store.h"

namespace zel::storetool {
namespace {

constexpr size_t kMaxIdentity = 159;

std::string Header(IStoreFolder* folder, MESSAGEID id) {
  IStream* stream = nullptr;
  if (FAILED(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream))) || !stream) return {};
  std::string text;
  char chunk[2048];
  ULONG got = 0;
  while (text.find("\r\n\r\n") == std::string::npos && SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0)
    text.append(chunk, got);
  stream->Release();
  return text;
}

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Identity(const std::string& header) {
  std::string arrival;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find_first_of("\r\n", pos);
    std::string line = header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? header.size() : end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "message-id") {
      std::string value = Trim(line.substr(colon + 1));
      size_t at = value.find('@');
      std::string id = value;
      if (at != std::string::npos)
        id = value.find('<') != std::string::npos ? (at >= 1 ? value.substr(1, at - 1) : "") : value.substr(0, at);
      if (!id.empty()) return id;
    } else if (name == "x-originalarrivaltime") {
      arrival = line;
    }
  }
  size_t stamp = arrival.find("FILETIME=");
  return stamp == std::string::npos ? arrival : arrival.substr(stamp + 9);
}

}  // namespace

std::string StoredIdentity(IStoreFolder* folder, MESSAGEID id) {
  std::string identity = Identity(Header(folder, id));
  return identity.substr(0, kMaxIdentity);
}

}  // namespace zel::storetool
