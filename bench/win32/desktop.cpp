// The desktop's costs, written against Win32 alone so that one source measures our
// platform and Wine: a same-thread SendMessageW; a post-and-answer round trip with a
// window of another process; creating and destroying a child window; EnumWindows over
// 1,000 top-level windows of three processes. Prints one line per row, "name<TAB>ns per
// operation", best of three rounds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/windows.h"

namespace {

const UINT kPing = WM_APP + 1;
const UINT kPong = WM_APP + 2;
const UINT kHello = WM_APP + 3;  // wParam: the other side's window
const unsigned kWindows = 1000, kPerChild = 333;

volatile LRESULT gSink;

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterBenchClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BenchProc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = W("ZelBench");
  RegisterClassExW(&wc);
}

HWND MakeWindow(HWND parent = NULL) {
  return CreateWindowExW(0, W("ZelBench"), W("bench"), parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent, NULL,
                         GetModuleHandleW(NULL), NULL);
}

void Fail(const char* what) {
  std::fprintf(stderr, "bench-win32-desktop: %s\n", what);
  std::exit(1);
}

double Now() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds per call of `step`, best of three runs of `count` calls.
template <class Step>
double NanosPerCall(unsigned count, Step step) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    double start = Now();
    for (unsigned i = 0; i < count; ++i) step();
    double spent = Now() - start;
    if (spent < best) best = spent;
  }
  return best / count;
}

void Row(const char* name, double nanos) {
  std::printf("%s\t%.0f\n", name, nanos);
  std::fflush(stdout);
}

// A second process of this program: `role` with one number.
HANDLE StartChild(const char* role, unsigned long long value) {
  WCHAR program[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, program, MAX_PATH);
  std::basic_string<WCHAR> line = W("\"") + std::basic_string<WCHAR>(program, length) + W("\" ");
  for (char c : std::string(role) + " " + std::to_string(value)) line += static_cast<WCHAR>(c);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) Fail("CreateProcessW");
  CloseHandle(process.hThread);
  return process.hProcess;
}

MSG Next(UINT message) {
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0)
    if (msg.message == message) return msg;
  Fail("the message loop ended");
  return msg;
}

// ---- the child roles ----

// Answers each ping to `value`'s window with a pong, until WM_QUIT.
int Ponger(unsigned long long value) {
  HWND other = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
  HWND own = MakeWindow();
  PostMessageW(other, kHello, reinterpret_cast<WPARAM>(own), 0);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0)
    if (msg.message == kPing) PostMessageW(other, kPong, msg.wParam, 0);
  return 0;
}

// Makes its share of the windows, says so, and keeps them until told to go.
int WindowMaker(unsigned long long value) {
  for (unsigned i = 0; i < kPerChild; ++i)
    if (!MakeWindow()) return 1;
  HWND parent = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
  PostMessageW(parent, kHello, GetCurrentThreadId(), 0);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
  }
  return 0;
}

// ---- the rows ----

void SameThreadSend() {
  HWND w = MakeWindow();
  Row("same-thread SendMessageW", NanosPerCall(200000, [&] { gSink = SendMessageW(w, WM_USER, 1, 0); }));
  DestroyWindow(w);
}

void PostRoundTrip() {
  HWND mine = MakeWindow();
  HANDLE child = StartChild("ponger", reinterpret_cast<ULONG_PTR>(mine));
  HWND other = reinterpret_cast<HWND>(Next(kHello).wParam);
  DWORD pid = 0;
  DWORD thread = GetWindowThreadProcessId(other, &pid);
  unsigned serial = 0;
  double nanos = NanosPerCall(2000, [&] {
    PostMessageW(other, kPing, ++serial, 0);
    if (Next(kPong).wParam != serial) Fail("an answer out of order");
  });
  Row("cross-process post round trip", nanos);
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  WaitForSingleObject(child, 10000);
  CloseHandle(child);
  DestroyWindow(mine);
}

void CreateDestroy() {
  HWND parent = MakeWindow();
  Row("create and destroy a child window", NanosPerCall(2000, [&] {
        HWND w = MakeWindow(parent);
        if (!w) Fail("CreateWindowExW");
        DestroyWindow(w);
      }));
  DestroyWindow(parent);
}

BOOL CALLBACK Count(HWND, LPARAM lParam) {
  ++*reinterpret_cast<unsigned*>(lParam);
  return TRUE;
}

void Enumerate() {
  HWND mine = MakeWindow();
  HANDLE children[2];
  for (HANDLE& child : children) child = StartChild("windows", reinterpret_cast<ULONG_PTR>(mine));
  for (unsigned i = 1; i < kWindows - 2 * kPerChild; ++i) MakeWindow();
  DWORD threads[2];
  for (DWORD& thread : threads) thread = static_cast<DWORD>(Next(kHello).wParam);
  unsigned seen = 0;
  EnumWindows(Count, reinterpret_cast<LPARAM>(&seen));
  if (seen < kWindows) Fail("EnumWindows did not see 1,000 windows");
  Row("EnumWindows over 1,000 windows", NanosPerCall(200, [&] {
        unsigned n = 0;
        EnumWindows(Count, reinterpret_cast<LPARAM>(&n));
        gSink = n;
      }));
  for (int i = 0; i < 2; ++i) {
    PostThreadMessageW(threads[i], WM_QUIT, 0, 0);
    WaitForSingleObject(children[i], 10000);
    CloseHandle(children[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterBenchClass();
  if (argc == 3) {
    unsigned long long value = std::strtoull(argv[2], NULL, 10);
    if (std::strcmp(argv[1], "ponger") == 0) return Ponger(value);
    if (std::strcmp(argv[1], "windows") == 0) return WindowMaker(value);
    return 2;
  }
  SameThreadSend();
  PostRoundTrip();
  CreateDestroy();
  Enumerate();
  return 0;
}
