// The writers of control state, one per control module of this process.
#include "zel/controlstate.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zel::desktop {
namespace {

std::mutex gWritersLock;
std::vector<StateWriter>& Writers() {
  static std::vector<StateWriter> writers;
  return writers;
}

}  // namespace

void RegisterStateWriter(StateWriter writer) {
  std::lock_guard guard(gWritersLock);
  auto& writers = Writers();
  if (std::find(writers.begin(), writers.end(), writer) == writers.end()) writers.push_back(writer);
}

bool WriteControlState(HWND hwnd, std::string& json) {
  std::vector<StateWriter> writers;
  {
    std::lock_guard guard(gWritersLock);
    writers = Writers();
  }
  for (StateWriter writer : writers)
    if (writer(hwnd, json)) return true;
  return false;
}

}  // namespace zel::desktop
