// What the test DLLs' entry points report: each call appends "<dll>:<event>;" to the
// environment variable ZEL_TEST_DLL_EVENTS, which the tests read and clear. The variable
// outlives the DLL, so a detach call is seen after the unload.
#pragma once

#include <cstdlib>
#include <string>

#include "win/windows.h"

inline constexpr const char* kDllEventsVariable = "ZEL_TEST_DLL_EVENTS";

inline void RecordDllEvent(const char* dll, const char* event) {
  const char* old = std::getenv(kDllEventsVariable);
  std::string events = old ? old : "";
  events += std::string(dll) + ":" + event + ";";
  setenv(kDllEventsVariable, events.c_str(), 1);
}

inline const char* ReasonName(DWORD reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: return "attach";
    case DLL_PROCESS_DETACH: return "detach";
    default: return "other";
  }
}
