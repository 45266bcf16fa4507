// What tests and benchmarks read of the mail store through its interface: a folder's
// message ids in the store's order, and a message's whole text.
#pragma once

#include <string>
#include <vector>

#include "win/msoeapi.h"

namespace zel::testing {

inline std::vector<MESSAGEID> FolderIds(IStoreFolder* folder) {
  std::vector<MESSAGEID> ids;
  MESSAGEPROPS props{};
  props.cbSize = MESSAGEPROPS_SIZE_32BIT;
  HENUMSTORE walk = nullptr;
  for (HRESULT hr = folder->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk); hr == S_OK;
       hr = folder->GetNextMessage(walk, MSGPROPS_FAST, &props))
    ids.push_back(props.dwMessageId);
  if (walk) folder->GetMessageClose(walk);
  return ids;
}

// The message's text as the store gives it, or "<none>" when it does not open.
inline std::string MessageText(IStoreFolder* folder, MESSAGEID id) {
  IStream* stream = nullptr;
  if (folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)) != S_OK) return "<none>";
  std::string text;
  char chunk[1000];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) text.append(chunk, got);
  stream->Release();
  return text;
}

}  // namespace zel::testing
