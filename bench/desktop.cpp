// The desktop's costs, each beside a baseline measured in the same run: a same-thread
// SendMessageW against calling the procedure through a pointer; a post-and-answer round
// trip between two processes (PostMessageW, GetMessageW) against one over a Unix socket;
// creating and destroying a window against the four procedure calls that it makes; and
// EnumWindows over 1,000 windows of three processes against walking the same handles in an
// array. Times are per operation, best of three rounds.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "win/windows.h"
#include "zel/prefix.h"

namespace {

// A ping carries a serial number in wParam, and the pong returns that same number, so the parent
// can check that answers arrive in order.
constexpr UINT kPing = WM_APP + 1;
constexpr UINT kPong = WM_APP + 2;
constexpr UINT kHello = WM_APP + 3;  // wParam: the other side's window

// Each timed call stores its result here; because the variable is volatile, the compiler cannot
// drop the call as unused.
volatile LRESULT gSink;

// For WM_USER it returns wParam + 1, so wParam 1 gives 2. Every other message goes to
// DefWindowProcW, which covers the messages that creating and destroying a window send.
LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterBenchClass() {
  // The braces set cbSize, the first member, and zero every other member.
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = BenchProc;
  wc.lpszClassName = u"ZelBench";
  // Every window here uses this class, so main registers it before any MakeWindow call.
  RegisterClassExW(&wc);
}

HWND MakeWindow() {
  return CreateWindowExW(0, u"ZelBench", u"bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Nanoseconds per call of `step`, best of three runs of `count` calls.
double NanosPerCall(unsigned count, const std::function<void()>& step) {
  // Starting this high means the first round's total always becomes the best. Later rounds only
  // replace it when they are faster.
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < count; ++i) step();
    best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  // The best total is divided by count; for example, 4,000,000 ns over 200,000 calls gives 20 ns
  // per call.
  return best / count;
}

void Row(const char* what, double measured, double baseline) {
  // The last column is measured divided by baseline; for example, 300 against 5 prints 60.00.
  std::printf("%-44s %12.0f %12.0f %8.2f\n", what, measured, baseline, measured / baseline);
}

void Fail(const char* what) {
  std::fprintf(stderr, "bench-desktop: %s\n", what);
  std::exit(1);
}

// ---- same-thread send ----
void SameThreadSend(unsigned count) {
  HWND w = MakeWindow();
  // Calling through a volatile pointer keeps the compiler from inlining BenchProc, so the baseline
  // still makes a real indirect call.
  WNDPROC volatile proc = BenchProc;
  double send = NanosPerCall(count, [&] { gSink = SendMessageW(w, WM_USER, 1, 0); });
  double direct = NanosPerCall(count, [&] { gSink = proc(w, WM_USER, 1, 0); });
  Row("same-thread SendMessageW / direct call", send, direct);
  DestroyWindow(w);
}

// ---- cross-process round trip ----
MSG Next(UINT message) {
  MSG msg;
  // Messages other than the awaited one are read and dropped. GetMessageW returns 0 on WM_QUIT and
  // -1 on error, and either ends the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    if (msg.message == message) return msg;
  Fail("the message loop ended");
  // Fail exits the process, so this line is never reached.
  return msg;
}

double PostRoundTrip(unsigned count) {
  HWND mine = MakeWindow();
  // The parent cannot ping until it knows the child's window, so the child creates one and posts
  // its handle with kHello. The parent waits for that message first.
  pid_t child = fork();
  if (child == 0) {
    HWND own = MakeWindow();
    PostMessageW(mine, kHello, reinterpret_cast<WPARAM>(own), 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
      if (msg.message == kPing) PostMessageW(mine, kPong, msg.wParam, 0);
    _exit(0);
  }
  HWND other = reinterpret_cast<HWND>(Next(kHello).wParam);
  unsigned serial = 0;
  double nanos = NanosPerCall(count, [&] {
    PostMessageW(other, kPing, ++serial, 0);
    // The serial is incremented before the post, so the first ping carries 1 and its pong must
    // also carry 1.
    if (Next(kPong).wParam != serial) Fail("an answer out of order");
  });
  // This ends the child's GetMessageW loop, and waitpid then reaps the child.
  PostMessageW(other, WM_QUIT, 0, 0);
  waitpid(child, nullptr, 0);
  DestroyWindow(mine);
  return nanos;
}

double SocketRoundTrip(unsigned count) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fail("socketpair");
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    unsigned value;
    // The child echoes each 4-byte value until read stops returning a whole value, which happens
    // when the parent closes pair[0].
    while (read(pair[1], &value, sizeof value) == sizeof value) {
      if (write(pair[1], &value, sizeof value) != sizeof value) break;
    }
    _exit(0);
  }
  close(pair[1]);
  unsigned serial = 0;
  double nanos = NanosPerCall(count, [&] {
    unsigned value = ++serial, back = 0;
    if (write(pair[0], &value, sizeof value) != sizeof value || read(pair[0], &back, sizeof back) != sizeof back ||
        back != value)
      Fail("the socket round trip");
  });
  close(pair[0]);
  waitpid(child, nullptr, 0);
  return nanos;
}

// ---- creation ----
void CreateDestroy(unsigned count) {
  // Each timed step creates one window and also destroys it, so the time covers both calls.
  double create = NanosPerCall(count, [] {
    HWND w = MakeWindow();
    if (!w) Fail("CreateWindowExW");
    DestroyWindow(w);
  });
  // The procedure calls that creation and destruction make, made directly.
  HWND w = MakeWindow();
  WNDPROC volatile proc = BenchProc;
  // Only the name is set; a pointer to this struct is passed as lParam with WM_NCCREATE and
  // WM_CREATE.
  CREATESTRUCTW cs{};
  cs.lpszName = u"bench";
  double direct = NanosPerCall(count, [&] {
    gSink = proc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
    gSink = proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    gSink = proc(w, WM_DESTROY, 0, 0);
    gSink = proc(w, WM_NCDESTROY, 0, 0);
  });
  DestroyWindow(w);
  Row("CreateWindowExW + DestroyWindow / 4 calls", create, direct);
}

// ---- enumeration ----
BOOL CALLBACK Count(HWND hwnd, LPARAM lParam) {
  // The count lives in the caller's size_t, reached through lParam; returning TRUE continues the
  // enumeration.
  ++*reinterpret_cast<size_t*>(lParam);
  return TRUE;
}

void Enumerate(unsigned count) {
  // Two children make 333 windows each (666), and the parent makes 1000 − 666 = 334, for 1,000 in
  // total.
  constexpr unsigned kPerProcess = 333;
  // Each child writes one byte to ready once its windows exist. It then blocks reading done until
  // the parent closes the last write end, so that read sees end of file.
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) Fail("pipe");
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      // The child must close its own copy of the write end, or its read of done would never see
      // end of file.
      close(done[1]);
      close(ready[0]);
      for (unsigned i = 0; i < kPerProcess; ++i)
        if (!MakeWindow()) Fail("CreateWindowExW in a child");
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
  }
  std::vector<HWND> own;
  for (unsigned i = 0; i < 1000 - 2 * kPerProcess; ++i) own.push_back(MakeWindow());
  for (pid_t child : children) {
    char byte;
    // A negative pid means that fork failed.
    if (child < 0 || read(ready[0], &byte, 1) != 1) Fail("a child making windows");
  }
  size_t seen = 0;
  EnumWindows(Count, reinterpret_cast<LPARAM>(&seen));
  // The count is checked before timing, so both measurements cover all 1,000 windows.
  if (seen != 1000) Fail("EnumWindows did not see 1,000 windows");
  std::vector<HWND> handles;
  // This lambda captures nothing, so it converts to the plain function pointer that EnumWindows
  // takes.
  EnumWindows([](HWND hwnd, LPARAM list) { reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd); return TRUE; },
              reinterpret_cast<LPARAM>(&handles));
  double enumerate = NanosPerCall(count, [&] {
    size_t n = 0;
    EnumWindows(Count, reinterpret_cast<LPARAM>(&n));
    gSink = static_cast<LRESULT>(n);
  });
  WNDENUMPROC volatile callback = Count;
  // The walk uses the same callback through a volatile pointer and stops on FALSE, as EnumWindows
  // does.
  double walk = NanosPerCall(count, [&] {
    size_t n = 0;
    for (HWND h : handles)
      if (!callback(h, reinterpret_cast<LPARAM>(&n))) break;
    gSink = static_cast<LRESULT>(n);
  });
  Row("EnumWindows, 1,000 windows of 3 processes", enumerate, walk);
  close(done[1]);  // the children end
  for (pid_t child : children) waitpid(child, nullptr, 0);
  for (HWND w : own) DestroyWindow(w);
}

}  // namespace

int main() {
  constexpr unsigned scale = 1;
  // mkdtemp fills in the X's. ZEL_PREFIX is set before Ensure so that the prefix is created inside
  // this folder, which is removed at the end.
  char tmpl[] = "/tmp/zel-bench-desktop-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("ZEL_PREFIX", tmpl, 1);
  zel::prefix::Ensure();
  RegisterBenchClass();

  std::printf("%-44s %12s %12s %8s\n", "nanoseconds per operation", "desktop", "baseline", "ratio");
  SameThreadSend(200000 * scale);
  // The two round trips are timed separately and printed together in one row.
  double posted = PostRoundTrip(20000 * scale);
  double socket = SocketRoundTrip(20000 * scale);
  Row("cross-process post round trip / socket", posted, socket);
  CreateDestroy(20000 * scale);
  Enumerate(200 * scale);
  std::filesystem::remove_all(tmpl);
  return 0;
}
