// File operations put off until the simulated machine restarts (MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT), kept in order in the prefix's state folder. `zel-prefix
// restart` carries them out as a restart of Windows would.
#pragma once

#include <string>
#include <vector>

namespace zel::pending {

struct Operation {
  std::u16string from;   // full Windows path
  std::u16string to;     // full Windows path; empty: delete `from`
  bool replace = false;  // the move may replace an existing `to`
};

// Appends an operation; false when it cannot be recorded.
bool Add(const Operation& operation);

// The recorded operations, oldest first.
std::vector<Operation> List();

// Takes every recorded operation out of the record and returns them, oldest first: what a
// restart does before it carries them out.
std::vector<Operation> TakeAll();

}  // namespace zel::pending
