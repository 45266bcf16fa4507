// The user32 tests' common ground: a prefix of their own, a window class whose procedure
// records what it receives, and child processes in lock-step with the test.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A forked child and a pipe each way; the child's body returns its exit code.
struct Child {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;

  template <class F>
  static Child Start(F body) {
    int down[2], up[2];
    EXPECT_EQ(pipe(down), 0);
    EXPECT_EQ(pipe(up), 0);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      close(down[1]);
      close(up[0]);
      _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    child.toChild = down[1];
    child.fromChild = up[0];
    return child;
  }
  template <class T>
  static bool Read(int fd, T& value) {
    return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }
  template <class T>
  static void Write(int fd, const T& value) {
    EXPECT_EQ(write(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
  }
  // The exit code, -1 when killed.
  int Join() {
    close(toChild);
    close(fromChild);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Kill() {
    kill(pid, SIGKILL);
    return Join();
  }
};

}  // namespace zel::user32test
