// What the store reads from a message's header when it stores the message: the texts and
// date its listings show, and the message flags (IMF_*).
#pragma once

#include <string>
#include <string_view>

#include "win/windows.h"

namespace zel::store {

struct Summary {
  std::string subject, from, to;  // unfolded field bodies, bytes as in the header
  ULONGLONG sent = 0;             // FILETIME ticks of the Date field; 0 without a valid one
  DWORD flags = 0;                // IMF_*
  LONG priority = 3;              // IMSG_PRIORITY
};

Summary Summarize(std::string_view text);

// The subject without leading "Re:", "Fw:" and "Fwd:" prefixes.
std::string NormalSubject(std::string_view subject);

// FILETIME ticks (100 ns since 1601) of an RFC 822 date, or 0 when it does not parse.
ULONGLONG ParseDate(std::string_view date);

}  // namespace zel::store
