// The progress bar: its position stays within its range whichever way it moves, and each
// setter answers what was there before.
#include "../user32/desktop_fixture.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"

namespace {

using Progress = zel::user32test::DesktopTest;

TEST_F(Progress, PositionStaysWithinTheRange) {
  HWND parent = Make(u"parent");
  HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 0, 0, 200, 16, parent, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(bar, message, wParam, lParam); };
  struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int pos;  // afterwards
  };
  const Step steps[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETPOS, 150, 0, 0, 100},                   // clamped to the default 0..100
      {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
      {PBM_SETRANGE32, 10, 25, MAKELONG(0, 100), 10},  // the old position moves into the new range
      {PBM_DELTAPOS, 7, 0, 10, 17},
      {PBM_DELTAPOS, 70, 0, 17, 25},
      {PBM_SETSTEP, 4, 0, 10, 25},
      {PBM_STEPIT, 0, 0, 25, 14},  // past the high end: from the low end again
      {PBM_STEPIT, 0, 0, 14, 18},
      {PBM_SETRANGE, 0, MAKELPARAM(0, 12), MAKELONG(10, 25), 12},
      {PBM_GETRANGE, TRUE, 0, 0, 12},
      {PBM_GETRANGE, FALSE, 0, 12, 12},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "message " << s.message - WM_USER << " wParam " << static_cast<int>(s.wParam));
    EXPECT_EQ(send(s.message, s.wParam, s.lParam), s.answer);
    EXPECT_EQ(send(PBM_GETPOS, 0, 0), s.pos);
  }
  PBRANGE range{};
  send(PBM_SETRANGE32, static_cast<WPARAM>(-50), 50);
  send(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, -50);
  EXPECT_EQ(range.iHigh, 50);

  EXPECT_EQ(static_cast<COLORREF>(send(PBM_SETBARCOLOR, 0, RGB(0, 128, 0))), CLR_DEFAULT);
  EXPECT_EQ(static_cast<COLORREF>(send(PBM_SETBARCOLOR, 0, RGB(1, 2, 3))), RGB(0, 128, 0));
  std::string json;
  ASSERT_TRUE(zel::desktop::WriteControlState(bar, json));
  EXPECT_EQ(json, R"("kind":"progress","range":[-50,50],"pos":12,"smooth":true,"barColor":"#010203")");
}

}  // namespace
