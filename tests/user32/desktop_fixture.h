// The user32 tests' common ground: a prefix of their own, a window class whose procedure
// records what it receives, and child processes in lock-step with the test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "testing.h"
#include "win/windows.h"

namespace zel::user32test {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Received&) const = default;
};

// What the recording procedure has seen, in order.
inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back({hwnd, message, wParam, lParam});
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline constexpr const char16_t* kClass = u"ZelTestWindow";

class DesktopTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    Log().clear();
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    for (HWND w : made_)
      if (IsWindow(w)) DestroyWindow(w);
    UnregisterClassW(kClass, nullptr);
    PrefixTest::TearDown();
  }
  HWND Make(const char16_t* title, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int id = 0,
            DWORD exStyle = 0) {
    HWND w = CreateWindowExW(exStyle, kClass, title, style, 0, 0, 100, 100, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    made_.push_back(w);
    return w;
  }
  // The recorded messages of these kinds, in order.
  static std::vector<std::pair<HWND, UINT>> Only(std::initializer_list<UINT> kinds) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Received& r : Log())
      for (UINT k : kinds)
        if (r.message == k) out.emplace_back(r.hwnd, r.message);
    return out;
  }
  std::vector<HWND> made_;
};

using zel::testing::Child;

}  // namespace zel::user32test
