// The window-class helper on a window of other code, as the plug-in subclasses the host's
// windows: its map takes what it handles, the replaced procedure gets the rest, and the
// window gets its procedure back.
#include "ZelWnd.h"
#include "testing.h"

namespace zel::testing {
namespace {

constexpr UINT kCount = WM_APP + 1;

// The host's procedure: answers kCount with 100.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCount) return 100;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CCounter : public CZelWindowImpl<CCounter> {
 public:
  BEGIN_MSG_MAP(CCounter)
    MESSAGE_HANDLER(kCount, OnCount)
    COMMAND_HANDLER(7, BN_CLICKED, OnClicked)
  END_MSG_MAP()

  // wParam 0 is left to the window's own procedure.
  LRESULT OnCount(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam == 0) bHandled = FALSE;
    return ++count;
  }
  LRESULT OnClicked(WORD, WORD, HWND, BOOL&) { return 7; }
  void OnFinalMessage(HWND) override { ++finals; }

  int count = 0, finals = 0;
};

class WindowClassTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"ZelTestHost";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    host_ = CreateWindowExW(0, u"ZelTestHost", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(host_)) DestroyWindow(host_);
    UnregisterClassW(u"ZelTestHost", nullptr);
    PrefixTest::TearDown();
  }
  HWND host_ = nullptr;
};

TEST_F(WindowClassTest, TheMapTakesWhatItHandlesAndPassesOnTheRest) {
  CCounter counter, second;
  ASSERT_TRUE(counter.SubclassWindow(host_));
  EXPECT_FALSE(second.SubclassWindow(host_)) << "one object per window";
  EXPECT_EQ(SendMessageW(host_, kCount, 1, 0), 1);
  EXPECT_EQ(SendMessageW(host_, kCount, 0, 0), 100);
  EXPECT_EQ(SendMessageW(host_, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0), 7);
  EXPECT_EQ(counter.count, 2);

  EXPECT_EQ(counter.UnsubclassWindow(), host_);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(host_, GWLP_WNDPROC)), HostProc);
  EXPECT_EQ(SendMessageW(host_, kCount, 1, 0), 100);
  EXPECT_EQ(counter.m_hWnd, nullptr);
}

TEST_F(WindowClassTest, TheObjectLetsGoOfItsWindowAtTheLastMessage) {
  CCounter counter;
  ASSERT_TRUE(counter.SubclassWindow(host_));
  EXPECT_TRUE(DestroyWindow(host_));
  EXPECT_EQ(counter.finals, 1);
  EXPECT_EQ(counter.m_hWnd, nullptr);
  // The same through the object's own DestroyWindow.
  CCounter own;
  ASSERT_TRUE(own.SubclassWindow(CreateWindowExW(0, u"ZelTestHost", u"again", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                                 nullptr, nullptr, nullptr, nullptr)));
  EXPECT_EQ(SendMessageW(own.m_hWnd, kCount, 1, 0), 1);
  EXPECT_TRUE(own.DestroyWindow());
  EXPECT_EQ(own.finals, 1);
}

}  // namespace
}  // namespace zel::testing
