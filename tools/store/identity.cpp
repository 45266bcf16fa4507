// The identity of a stored message, for zel-store list: the add-in's own computation, so
// that the listing shows what the folder's identity table holds.
#include "store.h"
#include "MessageFolder.h"

namespace zel::storetool {
namespace {

// The message's header (and what of the body the last read brought along).
std::string Header(IStoreFolder* folder, MESSAGEID id) {
  IStream* stream = nullptr;
  if (FAILED(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream))) || !stream) return {};
  std::string text;
  char chunk[4096];
  ULONG got = 0;
  while (text.find("\r\n\r\n") == std::string::npos && text.find("\n\n") == std::string::npos &&
         SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0)
    text.append(chunk, got);
  stream->Release();
  return text;
}

}  // namespace

std::string StoredIdentity(IStoreFolder* folder, MESSAGEID id) {
  std::string header = Header(folder, id);
  CHAR identity[ZEL_MSGID_CCH] = {};
  if (!GetStoredMsgIdentity(header.data(), static_cast<DWORD>(header.size()), identity)) return {};
  return identity;
}

}  // namespace zel::storetool
