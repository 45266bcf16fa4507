// The plain controls ("BUTTON", "Static") and the GDI objects they and their parents use:
// a button's click reaches the parent as BN_CLICKED whichever way a person gives it, and a
// label's colours are what its parent answers to WM_CTLCOLORSTATIC.
#include <functional>

#include "desktop_fixture.h"
#include "zel/controlstate.h"
#include "zel/desktop.h"

namespace {

using namespace zel::user32test;
using Controls = DesktopTest;

// Dispatches every queued message without waiting, so notifications have reached their procedures
// before the log is read.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

std::string StateOf(HWND hwnd) {
  std::string json;
  EXPECT_TRUE(zel::desktop::WriteControlState(hwnd, json));
  return json;
}

// The BN_CLICKED commands the parent got, as (id, control).
using Commands = std::vector<std::pair<int, HWND>>;
// Reads WM_COMMAND as the notification code in the high word of wParam, the control id in the low
// word, and the control's handle in lParam.
Commands Clicks(HWND parent) {
  Commands out;
  for (const Received& r : Log())
    if (r.hwnd == parent && r.message == WM_COMMAND && HIWORD(r.wParam) == BN_CLICKED)
      out.emplace_back(LOWORD(r.wParam), reinterpret_cast<HWND>(r.lParam));
  return out;
}

TEST_F(Controls, ButtonClickedEachWayAPersonClicks) {
  HWND parent = Make(u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // For a child window the HMENU argument is its id, 7, which BN_CLICKED reports back to the
  // parent.
  HWND button = CreateWindowExW(0, u"button", u"&Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24,
                                parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  struct Way {
    const char* what;
    std::function<void()> act;
  };
  const Way ways[] = {
      {"click", [&] { zel::desktop::Click(parent, {20, 20}, zel::desktop::Button::kLeft, 0); }},
      {"space", [&] { SetFocus(button), zel::desktop::Key(button, VK_SPACE, 0); }},
      {"return", [&] { SetFocus(button), zel::desktop::Key(button, VK_RETURN, 0); }},
      {"BM_CLICK", [&] { SendMessageW(button, BM_CLICK, 0, 0); }},
  };
  // A disabled button gives no BN_CLICKED for any of the four ways, BM_CLICK included.
  for (bool enabled : {true, false}) {
    EnableWindow(button, enabled);
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.what) + (enabled ? " enabled" : " disabled"));
      // The log is cleared before each way, so Clicks sees only that way's commands.
      Log().clear();
      way.act();
      Pump();
      EXPECT_EQ(Clicks(parent), enabled ? Commands({{7, button}}) : Commands());
    }
  }
  // Pressed over the button and released off it: no click.
  EnableWindow(button, TRUE);
  Log().clear();
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  // x = 200 lies past the button's 80-pixel width, so this release cancels the press.
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  EXPECT_TRUE(Clicks(parent).empty());
  // After the release off the button, the state shows pushed as false again.
  EXPECT_EQ(StateOf(button), R"("kind":"button","text":"&Cancel","default":false,"pushed":false)");
}

TEST_F(Controls, AutoCheckBoxTogglesOnClick) {
  HWND parent = Make(u"parent");
  // Neither the box nor its parent is visible, and BM_CLICK toggles the check all the same.
  HWND box = CreateWindowExW(0, u"BUTTON", u"Remember", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 80, 20, parent, nullptr,
                             nullptr, nullptr);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // What a person sees of it (zel-desktop's state and pictures).
  EXPECT_EQ(StateOf(box), R"("kind":"button","text":"Remember","default":false,"pushed":false,"check":"box","checked":1)");
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_NE(StateOf(box).find(R"("checked":0)"), std::string::npos);
}

// The parent's answer to WM_CTLCOLORSTATIC, as a dialog paints its labels.
HBRUSH gLabelBrush;
LRESULT CALLBACK ColouringParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    // Logged here alone, because this branch never reaches RecordingProc, so each
    // WM_CTLCOLORSTATIC appears once in the log.
    Log().push_back({hwnd, message, wParam, lParam});
    // RGB(200, 0, 0) shows in the state as "#c80000", since 200 is c8 in hex.
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(200, 0, 0));
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(gLabelBrush);
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

TEST_F(Controls, LabelColoursAreTheParentsAnswer) {
  HWND plain = Make(u"plain");
  HWND coloured = Make(u"coloured");
  // Replacing the procedure after creation makes only this parent answer WM_CTLCOLORSTATIC. plain
  // keeps the default answer, which the state shows as null colours.
  SetWindowLongPtrW(coloured, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ColouringParent));
  // RGB(1, 2, 3) shows in the state as the background "#010203".
  gLabelBrush = CreateSolidBrush(RGB(1, 2, 3));
  auto label = [](HWND parent, DWORD style) {
    return CreateWindowExW(0, u"Static", u"Checking", WS_CHILD | style, 0, 0, 80, 20, parent, nullptr, nullptr,
                           nullptr);
  };
  HWND a = label(plain, SS_LEFT), b = label(coloured, SS_CENTER);
  EXPECT_EQ(StateOf(a), R"("kind":"static","text":"Checking","align":"left","background":null,"color":null)");
  // The quotes in this text come out escaped in the JSON.
  SetWindowTextW(b, u"Step \"3\"");
  Log().clear();
  EXPECT_EQ(StateOf(b),
            R"("kind":"static","text":"Step \"3\"","align":"center","background":"#010203","color":"#c80000")");
  // Writing b's state asked its parent exactly once, and the request carried the label's handle as
  // lParam.
  ASSERT_EQ(Only({WM_CTLCOLORSTATIC}).size(), 1u);
  EXPECT_EQ(static_cast<HWND>(reinterpret_cast<void*>(Log().back().lParam)), b);
  // A hollow brush shows the parent through.
  gLabelBrush = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  // The colour still comes from the parent's answer; only the background reads as null.
  EXPECT_NE(StateOf(b).find(R"("background":null,"color":"#c80000")"), std::string::npos);
  // A window of no control class has no state to write.
  std::string json;
  // plain belongs to the test's own window class, not to a control class.
  EXPECT_FALSE(zel::desktop::WriteControlState(plain, json));
}

TEST(Gdi, BrushesStockObjectsAndDeviceContexts) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(red, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
  EXPECT_TRUE(DeleteObject(red));
  // A deleted brush no longer answers GetObjectW, and a second DeleteObject fails.
  EXPECT_EQ(GetObjectW(red, sizeof lb, &lb), 0);
  EXPECT_FALSE(DeleteObject(red));

  // Stock objects outlive DeleteObject.
  for (int stock : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, DC_BRUSH, DEFAULT_GUI_FONT}) {
    HGDIOBJ object = GetStockObject(stock);
    ASSERT_NE(object, nullptr) << stock;
    EXPECT_EQ(GetStockObject(stock), object);
    // DeleteObject reports success on a stock object, yet the handle stays valid: GetObjectW with
    // no buffer still answers a size above 0.
    EXPECT_TRUE(DeleteObject(object));
    EXPECT_GT(GetObjectW(object, 0, nullptr), 0) << stock;
  }
  ASSERT_EQ(GetObjectW(GetStockObject(HOLLOW_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_NULL));
  EXPECT_EQ(GetStockObject(9), nullptr);  // no stock object has that index

  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // Each setter answers the previous value. A new memory DC starts with black text, a white
  // background, OPAQUE mode and SYSTEM_FONT selected.
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(dc, RGB(7, 8, 9)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  EXPECT_FALSE(DeleteObject(dc));  // a device context goes with DeleteDC
  EXPECT_TRUE(DeleteDC(dc));
  // After DeleteDC the handle is invalid, so SetTextColor answers CLR_INVALID and sets
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  ASSERT_EQ(GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
  // The GetStockObject that gdi32 exports by name is the same function this test links against.
  EXPECT_EQ(GetProcAddress(LoadLibraryW(u"gdi32.dll"), "GetStockObject"), reinterpret_cast<FARPROC>(&GetStockObject));
}

}  // namespace
