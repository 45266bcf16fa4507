// The host's answer to its copy command: the message's Internet text on the clipboard, alone,
// in the format "Internet Message (rfc822/rfc1522)". The client and the tests that play the
// host answer with it.
#pragma once

#include <cstring>
#include <string_view>

#include "win/windows.h"

namespace zel::host {

inline constexpr const char16_t* kMessageFormat = u"Internet Message (rfc822/rfc1522)";

// False when the format, the memory or the clipboard is not to be had.
inline bool CopyMessageToClipboard(HWND owner, std::string_view text) {
  UINT format = RegisterClipboardFormatW(kMessageFormat);
  if (!format) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  if (!block) return false;
  if (void* bytes = GlobalLock(block)) {
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!OpenClipboard(owner)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  bool set = SetClipboardData(format, block) != nullptr;
  if (!set) GlobalFree(block);
  CloseClipboard();
  return set;
}

}  // namespace zel::host
