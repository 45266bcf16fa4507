// Timers through the message loop. The timers' clock is stopped for these tests and moved
// on by hand (zel::timerclock), so that what comes out depends on the clock alone, never on
// how fast the machine runs the test.
#include <thread>

#include "desktop_fixture.h"
#include "zel/timerclock.h"

namespace {

using namespace zel::user32test;

class Timers : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    zel::timerclock::SetScale(0);
  }
  void TearDown() override {
    zel::timerclock::SetScale(1);
    DesktopTest::TearDown();
  }
};

// What the queue gives now, taken and dispatched: (message, wParam) pairs.
std::vector<std::pair<UINT, WPARAM>> Drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  std::vector<std::pair<UINT, WPARAM>> got;
  MSG msg;
  while (PeekMessageW(&msg, filter, first, last, PM_REMOVE)) {
    got.emplace_back(msg.message, msg.wParam);
    DispatchMessageW(&msg);
  }
  return got;
}

using Got = std::vector<std::pair<UINT, WPARAM>>;

std::vector<std::pair<HWND, UINT_PTR>> gFired;
void CALLBACK RecordTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) gFired.emplace_back(hwnd, id);
}

TEST_F(Timers, ComeAfterPostedMessagesOnceHoweverLate) {
  HWND w = Make(u"timed");
  ASSERT_NE(SetTimer(w, 7, 100, nullptr), 0u);
  EXPECT_EQ(Drain(), Got{});  // not due yet
  zel::timerclock::Advance(1000);  // ten periods late
  PostMessageW(w, WM_USER, 1, 0);
  Log().clear();
  EXPECT_EQ(Drain(), (Got{{WM_USER, 1}, {WM_TIMER, 7}}));
  EXPECT_EQ(Log().back(), (Received{w, WM_TIMER, 7, 0}));  // to the window's procedure

  // The next period starts when the message is taken; a peek that leaves it leaves it due.
  zel::timerclock::Advance(99);
  EXPECT_EQ(Drain(), Got{});
  zel::timerclock::Advance(1);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, w, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 7}}));

  // Filters apply: another window or a range without WM_TIMER does not take it.
  HWND other = Make(u"other");
  zel::timerclock::Advance(100);
  EXPECT_EQ(Drain(other), Got{});
  EXPECT_EQ(Drain(nullptr, WM_USER, WM_USER), Got{});
  EXPECT_EQ(Drain(nullptr, WM_TIMER, WM_TIMER), (Got{{WM_TIMER, 7}}));
}

TEST_F(Timers, EarliestFirstReplacedByIdKilledAndGoneWithTheWindowOrAFork) {
  HWND w = Make(u"timed");
  SetTimer(w, 1, 300, nullptr);
  SetTimer(w, 2, 100, nullptr);
  zel::timerclock::Advance(300);
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 2}, {WM_TIMER, 1}}));

  // Setting id 1 again starts it afresh with the new period.
  zel::timerclock::Advance(250);
  SetTimer(w, 1, 200, nullptr);
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 2}}));
  zel::timerclock::Advance(199);
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 2}}));
  zel::timerclock::Advance(1);
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 1}}));

  EXPECT_TRUE(KillTimer(w, 2));
  EXPECT_FALSE(KillTimer(w, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  zel::timerclock::Advance(1000);
  EXPECT_EQ(Drain(), (Got{{WM_TIMER, 1}}));

  zel::timerclock::Advance(1000);
  // A forked child has none of them.
  Child child = Child::Start([](int, int out) {
    Child::Write(out, Drain().size());
    return 0;
  });
  size_t inChild = 99;
  ASSERT_TRUE(Child::Read(child.fromChild, inChild));
  EXPECT_EQ(inChild, 0u);
  EXPECT_EQ(child.Join(), 0);

  DestroyWindow(w);
  EXPECT_EQ(Drain(), Got{});
  EXPECT_FALSE(KillTimer(w, 1));
}

TEST_F(Timers, ThreadTimersAndTimerProcedures) {
  gFired.clear();
  HWND w = Make(u"timed");
  UINT_PTR a = SetTimer(nullptr, 0, 100, RecordTimer);
  UINT_PTR b = SetTimer(nullptr, 0, 100, RecordTimer);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(SetTimer(nullptr, a, 500, RecordTimer), a);  // an id of ours: replaced, not new
  ASSERT_NE(SetTimer(w, 3, 100, RecordTimer), 0u);
  zel::timerclock::Advance(100);
  Log().clear();
  Drain();
  EXPECT_EQ(gFired, (std::vector<std::pair<HWND, UINT_PTR>>{{nullptr, b}, {w, 3}}));
  EXPECT_TRUE(Only({WM_TIMER}).empty());  // the procedure, not the window's

  // A WM_TIMER that no timer of ours made calls nothing, whatever lParam holds.
  gFired.clear();
  KillTimer(nullptr, b);
  PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, b, reinterpret_cast<LPARAM>(&RecordTimer));
  Drain();
  EXPECT_TRUE(gFired.empty());
  EXPECT_TRUE(KillTimer(nullptr, a));  // a thread timer outlives the test otherwise

  // Only the window's own thread sets its timers.
  std::thread([&] {
    EXPECT_EQ(SetTimer(w, 9, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }).join();
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x12340001), 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Timers, GetMessageWakesWhenATimerFallsDue) {
  HWND w = Make(u"timed");
  SetTimer(w, 1, 500, nullptr);
  // The clock moved on by another thread while this one waits.
  std::thread mover([] { zel::timerclock::Advance(500); });
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  mover.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));

  // The running clock: a wait that only the timer ends.
  zel::timerclock::SetScale(1000);
  SetTimer(w, 2, 2000, nullptr);
  KillTimer(w, 1);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 2u);
}

}  // namespace
