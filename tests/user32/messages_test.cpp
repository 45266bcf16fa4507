// Messages between windows, threads and processes: direct and queued sends, posts and
// the retrieval loop, the default procedure's closing, and what other processes see of
// the desktop, also after a process is killed.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "desktop_fixture.h"

namespace {

using namespace zel::user32test;
using Messages = DesktopTest;
using Clock = std::chrono::steady_clock;

constexpr UINT kDouble = WM_APP + 1;     // answers wParam * 2
constexpr UINT kWhoRuns = WM_APP + 2;    // answers the thread that runs the procedure
constexpr UINT kAskBack = WM_APP + 3;    // sends kDouble to the window in lParam first
constexpr UINT kPostBack = WM_APP + 4;   // posts kReply to the window in lParam
constexpr UINT kReply = WM_APP + 5;
constexpr UINT kHang = WM_APP + 6;       // never answers

LRESULT CALLBACK WorkerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDouble:
      return static_cast<LRESULT>(wParam * 2);
    case kWhoRuns:
      return GetCurrentThreadId();
    case kAskBack:
      return 1 + SendMessageW(reinterpret_cast<HWND>(lParam), kDouble, wParam, 0);
    case kPostBack:
      return PostMessageW(reinterpret_cast<HWND>(lParam), kReply, wParam, GetCurrentProcessId());
    case WM_COPYDATA: {  // answers dwData, the size and the first byte
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      return static_cast<LRESULT>(data->dwData * 10000 + data->cbData * 100 + *static_cast<const char*>(data->lpData) - 'a');
    }
    case kHang:
      pause();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(5);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers the worker class in this process (each process has its own classes).
void RegisterWorker() {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = WorkerProc;
  wc.lpszClassName = u"ZelWorker";
  RegisterClassExW(&wc);
}

HWND MakeWorker(const char16_t* title) {
  RegisterWorker();
  return CreateWindowExW(0, u"ZelWorker", title, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Runs the thread's message loop until WM_QUIT; its exit code.
int Loop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
  return got == 0 ? static_cast<int>(msg.wParam) : -1;
}

TEST_F(Messages, PostedMessagesWaitInTheThreadQueue) {
  HWND w = Make(u"posted");
  Log().clear();
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PostMessageW(w, WM_USER, 1, 2));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 3, 4));
  ASSERT_TRUE(PostMessageW(w, WM_USER + 2, 5, 6));
  EXPECT_TRUE(Log().empty());  // nothing runs before the loop asks

  // A filter picks from the middle; PM_NOREMOVE leaves the message where it is.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageW(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(msg.wParam, 1u);
  DispatchMessageW(&msg);
  EXPECT_EQ(Log().back(), (Received{w, WM_USER, 1, 2}));

  PostQuitMessage(3);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);  // posted messages come before WM_QUIT
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PostingNeedsAQueue) {
  DWORD tid = 0;
  std::atomic<bool> done = false;
  std::thread idle([&] {
    tid = GetCurrentThreadId();
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!tid) std::this_thread::yield();
  EXPECT_FALSE(PostThreadMessageW(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  done = true;
  idle.join();
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x12340001), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // A system message that points at memory can only be sent.
  HWND w = Make(u"sync only");
  EXPECT_FALSE(PostMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_COPYDATA, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
}

TEST_F(Messages, CloseDestroysThroughTheDefaultProcedure) {
  HWND w = Make(u"closing");
  Log().clear();
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
            (std::vector<std::pair<HWND, UINT>>{
                {w, WM_SYSCOMMAND}, {w, WM_CLOSE}, {w, WM_DESTROY}, {w, WM_NCDESTROY}}));
}

TEST_F(Messages, NotifyCarriesTheHeaderWithinTheProcess) {
  HWND parent = Make(u"parent");
  HWND child = Make(u"child", WS_CHILD, parent, 7);
  NMHDR header{child, 7, 123};
  SendMessageW(parent, WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header));
  ASSERT_EQ(Log().back().message, static_cast<UINT>(WM_NOTIFY));
  auto* seen = reinterpret_cast<NMHDR*>(Log().back().lParam);
  EXPECT_EQ(seen->hwndFrom, child);
  EXPECT_EQ(seen->code, 123u);
}

TEST_F(Messages, SendToAnotherThreadRunsThereWhileTheSenderServesItsOwn) {
  HWND mine = MakeWorker(u"mine");
  std::atomic<HWND> theirs = nullptr;
  DWORD workerTid = 0;
  std::thread worker([&] {
    workerTid = GetCurrentThreadId();
    theirs = MakeWorker(u"theirs");
    Loop();
  });
  while (!theirs) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(theirs, kWhoRuns, 0, 0), static_cast<LRESULT>(workerTid));
  EXPECT_EQ(SendMessageW(theirs, kDouble, 21, 0), 42);
  // The worker sends back to us before it answers: our procedure runs in our wait.
  EXPECT_EQ(SendMessageW(theirs, kAskBack, 5, reinterpret_cast<LPARAM>(mine)), 11);

  // A post crosses to the worker's queue and its reply to ours.
  ASSERT_TRUE(PostMessageW(theirs, kPostBack, 9, reinterpret_cast<LPARAM>(mine)));
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kReply);
  EXPECT_EQ(msg.hwnd, mine);
  EXPECT_EQ(msg.wParam, 9u);

  ASSERT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
  worker.join();
  EXPECT_FALSE(IsWindow(theirs));
  DestroyWindow(mine);
}

TEST_F(Messages, WindowsOfAThreadThatEndsGoWithIt) {
  HWND left = nullptr;
  std::thread([&] { left = MakeWorker(u"left behind"); }).join();
  EXPECT_FALSE(IsWindow(left));
}

// A child process with a worker window and a message loop; it reports its window and
// ends with the loop's exit code.
Child StartWorkerProcess(const char16_t* title) {
  return Child::Start([title](int, int out) {
    HWND w = MakeWorker(title);
    Child::Write(out, w);
    return Loop();
  });
}

TEST_F(Messages, SendAndPostCrossProcesses) {
  HWND mine = MakeWorker(u"parent side");
  Child child = StartWorkerProcess(u"child side");
  HWND theirs = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, theirs));

  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(theirs, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid));
  EXPECT_EQ(FindWindowW(u"zelworker", u"CHILD SIDE"), theirs);

  EXPECT_EQ(SendMessageW(theirs, kDouble, 21, 0), 42);
  EXPECT_EQ(SendMessageW(theirs, kAskBack, 5, reinterpret_cast<LPARAM>(mine)), 11);
  char bytes[] = "copied";
  COPYDATASTRUCT data{7, sizeof bytes, bytes};
  EXPECT_EQ(SendMessageW(theirs, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 70000 + 700 + ('c' - 'a'));
  // Text crosses both ways.
  ASSERT_TRUE(SetWindowTextW(theirs, u"renamed"));
  WCHAR text[32] = {};
  EXPECT_EQ(GetWindowTextW(theirs, text, 32), 7);
  EXPECT_EQ(std::u16string(text), u"renamed");
  EXPECT_EQ(SendMessageW(theirs, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(text)), 3);
  EXPECT_EQ(std::u16string(text), u"ren");

  ASSERT_TRUE(PostMessageW(theirs, kPostBack, 9, reinterpret_cast<LPARAM>(mine)));
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kReply);
  EXPECT_EQ(msg.lParam, child.pid);

  ASSERT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
  EXPECT_EQ(child.Join(), 5);  // WM_DESTROY posted the quit
  EXPECT_FALSE(IsWindow(theirs));
  DestroyWindow(mine);
}

TEST_F(Messages, EnumWindowsSeesEveryProcessAndForgetsAKilledOne) {
  HWND mine = MakeWorker(u"parent side");
  Child child = StartWorkerProcess(u"doomed");
  HWND theirs = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, theirs));

  auto topLevel = [] {
    std::vector<HWND> all;
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  };
  EXPECT_EQ(topLevel(), (std::vector<HWND>{theirs, mine}));  // the newest on top

  // A sender waiting on the process when it dies gets its answer (0) all the same.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.Kill();
  });
  auto start = Clock::now();
  EXPECT_EQ(SendMessageW(theirs, kHang, 0, 0), 0);
  killer.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  EXPECT_EQ(topLevel(), (std::vector<HWND>{mine}));
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(FindWindowW(nullptr, u"doomed"), nullptr);
  EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
  DestroyWindow(mine);
}

// Processes killed at any moment, most likely inside the desktop's lock, leave a desktop
// that works for everyone else.
TEST_F(Messages, DesktopOutlivesProcessesKilledMidWork) {
  for (int round = 0; round < 5; ++round) {
    Child busy = Child::Start([](int, int out) {
      Child::Write(out, 'g');
      for (;;) {
        HWND w = MakeWorker(u"busy");
        PostMessageW(w, WM_USER, 0, 0);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        DestroyWindow(w);
      }
      return 0;
    });
    ASSERT_EQ(Child::Read(busy.fromChild), 'g');
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
    EXPECT_EQ(busy.Kill(), -1);
  }
  EXPECT_EQ(FindWindowW(nullptr, u"busy"), nullptr);
  HWND w = MakeWorker(u"survivor");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PostMessageW(w, kDouble, 1, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kDouble);
  DestroyWindow(w);
}

// A thread with a worker window and a message loop, ended by closing its window.
class WorkerThread {
 public:
  WorkerThread() : thread_([this] {
    window_ = MakeWorker(u"theirs");
    Loop();
  }) {
    while (!window_) std::this_thread::yield();
  }
  ~WorkerThread() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::atomic<HWND> window_ = nullptr;
  std::thread thread_;
};

TEST_F(Messages, SendWithATimeLimitAndBlocking) {
  HWND mine = MakeWorker(u"mine");
  WorkerThread worker;
  HWND theirs = worker.window();
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(theirs, kDouble, 21, 0, SMTO_ABORTIFHUNG, 10000, &result));
  EXPECT_EQ(result, 42u);
  EXPECT_TRUE(SendMessageTimeoutW(theirs, kAskBack, 5, reinterpret_cast<LPARAM>(mine), SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(result, 11u);

  // SMTO_BLOCK: the worker's send back to us waits, so the answer cannot come in time.
  result = 99;
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeoutW(theirs, kAskBack, 5, reinterpret_cast<LPARAM>(mine), SMTO_BLOCK, 50, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  // Our loop answers it; the worker, done with the abandoned send, answers the next one.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_TRUE(SendMessageTimeoutW(theirs, kDouble, 2, 0, SMTO_NORMAL, 10000, &result));
  EXPECT_EQ(result, 4u);

  EXPECT_FALSE(SendMessageTimeoutW(reinterpret_cast<HWND>(0x12340001), kDouble, 1, 0, 0, 10, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(mine);
}

TEST_F(Messages, SendTimeLimitOnAHangingProcess) {
  Child child = StartWorkerProcess(u"hanging");
  HWND theirs = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, theirs));
  DWORD_PTR result = 7;
  EXPECT_FALSE(SendMessageTimeoutW(theirs, kHang, 0, 0, SMTO_NORMAL, 50, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  child.Kill();
  EXPECT_FALSE(IsWindow(theirs));
}

TEST_F(Messages, NotifyDoesNotWaitForTheAnswer) {
  HWND mine = MakeWorker(u"mine");
  auto worker = std::make_unique<WorkerThread>();
  HWND theirs = worker->window();
  // The worker's answer is a post back to us: it runs in the worker's loop.
  ASSERT_TRUE(SendNotifyMessageW(theirs, kPostBack, 9, reinterpret_cast<LPARAM>(mine)));
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kReply);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_FALSE(SendNotifyMessageW(theirs, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  worker.reset();

  // On the window's own thread it runs at once.
  HWND w = Make(u"own");
  Log().clear();
  ASSERT_TRUE(SendNotifyMessageW(w, WM_USER, 3, 4));
  EXPECT_EQ(Log(), (std::vector<Received>{{w, WM_USER, 3, 4}}));
  DestroyWindow(mine);
}

TEST_F(Messages, NotificationsLeaveRoomForSendersThatWait) {
  std::atomic<HWND> theirs = nullptr;
  std::atomic<bool> go = false;
  std::thread idle([&] {
    theirs = MakeWorker(u"idle");
    while (!go) std::this_thread::yield();  // looks at no message meanwhile
  });
  while (!theirs) std::this_thread::yield();
  int notified = 0;
  while (notified < 1000 && SendNotifyMessageW(theirs, kDouble, 1, 0)) ++notified;
  EXPECT_GT(notified, 0);
  EXPECT_LT(notified, 1000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  // A send that waits still gets through to the queue (and times out there).
  DWORD_PTR result = 0;
  EXPECT_FALSE(SendMessageTimeoutW(theirs, kDouble, 1, 0, SMTO_NORMAL, 20, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  go = true;
  idle.join();
}

TEST_F(Messages, RegisteredMessagesAreTheSameInEveryProcess) {
  UINT first = RegisterWindowMessageW(u"ZelTest.Refresh");
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(u"zeltest.REFRESH"), first);
  EXPECT_NE(RegisterWindowMessageW(u"ZelTest.Other"), first);
  EXPECT_EQ(RegisterClipboardFormatW(u"ZelTest.Refresh"), first);  // one table for both
  Child child = Child::Start([](int, int out) {
    Child::Write(out, RegisterWindowMessageW(u"ZELTEST.refresh"));
    return 0;
  });
  UINT theirs = 0;
  ASSERT_TRUE(Child::Read(child.fromChild, theirs));
  EXPECT_EQ(theirs, first);
  EXPECT_EQ(child.Join(), 0);
  for (LPCWSTR bad : {static_cast<LPCWSTR>(nullptr), u""}) {
    EXPECT_EQ(RegisterWindowMessageW(bad), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
