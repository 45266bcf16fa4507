// The message ids of a folder of the mail store, in the store's order: what tests and
// benchmarks compare a folder against.
#pragma once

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

}  // namespace zel::testing
