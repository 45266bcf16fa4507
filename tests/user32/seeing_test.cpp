// What a person sees of controls and does to them from outside: a window's control state
// asked of its owner thread from another process, a thread that does not answer, and
// clicks aimed at a control's parts by its state.
#include <cairo.h>

#include <chrono>
#include <cstring>
#include <string>

#include "desktop_fixture.h"
#include "gdi32/objects.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"
#include "zel/desktop.h"
#include "zel/json.h"

namespace {

using namespace zel::user32test;
using namespace zel::desktop;
using Clock = std::chrono::steady_clock;

// A stand-in control: windows of the test class answer with this state, when there is one.
std::string& StateOfTestWindows() {
  static std::string state;
  return state;
}

class Seeing : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    StateOfTestWindows().clear();
  }
};

bool TestWriter(HWND hwnd, std::string& json) {
  WCHAR name[64];
  if (StateOfTestWindows().empty() || !GetClassNameW(hwnd, name, 64) || std::u16string(name) != kClass) return false;
  json += StateOfTestWindows();
  return true;
}

// A big list: thousands of rows, far beyond what one message carries.
std::string BigList(int rows) {
  std::string json = "\"kind\":\"listview\",\"rows\":[";
  for (int i = 0; i < rows; ++i)
    json += (i ? "," : "") + std::string("{\"texts\":[\"row ") + std::to_string(i) + "\",\"\\u00e9t\\u00e9\"],\"state\":0}";
  return json + "]";
}

LRESULT CALLBACK Deaf(HWND, UINT, WPARAM, LPARAM) { return 0; }

int Pump() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// A child process that goes with the test, however the test ends (a child that pumps
// messages would otherwise outlive a failed assertion).
struct Owned {
  Child child;
  ~Owned() { Kill(); }
  void Kill() {
    if (child.pid > 0) child.Kill();
    child.pid = -1;
  }
};

TEST_F(Seeing, StateComesFromTheOwnerThreadOfAnotherProcess) {
  RegisterStateWriter(TestWriter);
  StateOfTestWindows() = BigList(5000);
  Owned owned{Child::Start([&](int, int out) {
    HWND control = Make(u"control");
    // A subclassed control answers too: the question never reaches a procedure.
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Deaf));
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZelPlain";
    RegisterClassExW(&wc);
    HWND plain = CreateWindowExW(0, u"ZelPlain", u"plain", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    Child::Write(out, control);
    Child::Write(out, plain);
    return Pump();
  })};
  Child& child = owned.child;
  HWND control = nullptr, plain = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, control));
  ASSERT_TRUE(Child::Read(child.fromChild, plain));

  std::optional<std::string> state = ControlState(control);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, StateOfTestWindows());
  auto parsed = zel::json::Parse("{" + *state + "}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["rows"].items.size(), 5000u);
  EXPECT_EQ((*parsed)["rows"][4999]["texts"][1].text, "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(ControlState(plain), std::string());

  // Look tells the same, only when asked for it.
  EXPECT_FALSE(Look().windows.front().state);
  for (const WindowView& w : Look(true).windows)
    if (w.hwnd == control) {
      EXPECT_EQ(w.state, StateOfTestWindows());
    }
  owned.Kill();
  EXPECT_FALSE(ControlState(control));
}

TEST_F(Seeing, AThreadThatDoesNotAnswerCostsOneTimeOut) {
  RegisterStateWriter(TestWriter);
  StateOfTestWindows() = "\"kind\":\"static\"";
  Owned owned{Child::Start([&](int in, int out) {
    Make(u"a"), Make(u"b"), Make(u"c");
    Child::Write(out, 'm');
    Child::Read(in);  // never looks at its messages
    return 0;
  })};
  Child& child = owned.child;
  ASSERT_EQ(Child::Read(child.fromChild), 'm');
  auto start = Clock::now();
  std::vector<WindowView> windows = Look().windows;
  ASSERT_EQ(windows.size(), 3u);
  AskStates(windows, 300);
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::milliseconds(800));
  for (const WindowView& w : windows) EXPECT_FALSE(w.state);
  // The hands give up on it as the eyes do.
  EXPECT_EQ(Press(windows[0].hwnd, 1, false), InputResult::kNoAnswer);
}

// A toolbar and a list as their states describe them; the clicks must land on the parts.
TEST_F(Seeing, HandsAimAtThePartsTheStateNames) {
  RegisterStateWriter(TestWriter);
  StateOfTestWindows() =
      "\"kind\":\"toolbar\",\"buttons\":[{\"index\":0,\"command\":101,\"rect\":[0,0,24,22]},"
      "{\"index\":1,\"command\":102,\"rect\":[24,0,60,22]}],"
      "\"rows\":[{\"texts\":[\"a\"],\"state\":0,\"rect\":[0,30,100,46]},{\"texts\":[\"b\"],\"state\":0,\"rect\":[0,46,100,62]},"
      "{\"texts\":[\"c\"],\"state\":0,\"rect\":[0,300,100,316]}],"
      "\"items\":[{\"text\":\"Inbox\",\"rect\":[0,70,40,86],\"children\":[{\"text\":\"Spam\",\"rect\":[10,80,50,96],\"children\":[]}]}]";
  HWND top = Make(u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZelPlain";
  RegisterClassExW(&wc);
  // The parts are found in a control under the window named.
  HWND frame = CreateWindowExW(0, u"ZelPlain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr, nullptr, nullptr);
  HWND control = Make(u"", WS_CHILD | WS_VISIBLE, frame, 7);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  auto clicks = [&] {
    Log().clear();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<std::tuple<int, int, bool>> out;
    for (const Received& r : Log())
      if (r.hwnd == control && r.message == WM_LBUTTONDOWN)
        out.emplace_back(LOWORD(r.lParam), HIWORD(r.lParam), (r.wParam & MK_CONTROL) != 0);
    return out;
  };
  using Clicks = std::vector<std::tuple<int, int, bool>>;

  ASSERT_EQ(Press(top, 102, false), InputResult::kDone);
  EXPECT_EQ(clicks(), (Clicks{{42, 11, false}}));
  ASSERT_EQ(Press(control, 102, true), InputResult::kDone);
  auto arrow = clicks();
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_GE(std::get<0>(arrow[0]), 55);
  EXPECT_LT(std::get<0>(arrow[0]), 60);
  EXPECT_EQ(Press(top, 103, false), InputResult::kNoSuchItem);

  ASSERT_EQ(Select(top, {1, 0}, false), InputResult::kDone);
  EXPECT_EQ(clicks(), (Clicks{{5, 54, false}, {5, 38, true}}));
  ASSERT_EQ(Select(top, {0}, true), InputResult::kDone);
  EXPECT_EQ(clicks(), (Clicks{{5, 38, true}}));
  EXPECT_EQ(Select(top, {2}, false), InputResult::kNotShown);  // below the control's bottom
  EXPECT_EQ(Select(top, {3}, false), InputResult::kNoSuchItem);

  ASSERT_EQ(SelectItem(top, u"Spam"), InputResult::kDone);
  EXPECT_EQ(clicks(), (Clicks{{30, 88, false}}));
  EXPECT_EQ(SelectItem(top, u"Drafts"), InputResult::kNoSuchItem);
  DestroyWindow(frame);
  UnregisterClassW(u"ZelPlain", nullptr);
}

// A picture read back: its size and the colour (0xrrggbb) of a pixel.
struct Png {
  explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  uint32_t at(int x, int y) const {
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
  }
  cairo_surface_t* surface;
};

std::string Hex(HWND hwnd) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

// A progress window of another process as zel-desktop shows it: its state in the listing
// and the bar's filled part in the picture.
TEST_F(Seeing, ToolShowsAnotherProcesssProgressWindow) {
  Owned owned{Child::Start([&](int, int out) {
    HWND top = CreateWindowExW(0, kClass, u"Sending", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 10, 100, 200, 20, top, nullptr, nullptr,
                               nullptr);
    SendMessageW(bar, PBM_SETRANGE32, 0, 25);
    SendMessageW(bar, PBM_SETPOS, 3, 0);
    SendMessageW(bar, PBM_SETBARCOLOR, 0, RGB(200, 0, 0));
    CreateWindowExW(0, u"Static", u"Step 3 of 25", WS_CHILD | WS_VISIBLE, 10, 70, 200, 20, top, nullptr, nullptr,
                    nullptr);
    Child::Write(out, top);
    return Pump();
  })};
  Child& child = owned.child;
  HWND top = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, top));

  auto listed = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"windows", "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  auto json = zel::json::Parse(listed.out);
  ASSERT_TRUE(json);
  const zel::json::Value& window = (*json)["windows"][0];
  EXPECT_EQ(window["handle"].text, Hex(top));
  auto child_ = [&](const char* kind) -> const zel::json::Value& {
    for (const zel::json::Value& c : window["children"].items)
      if (c["state"]["kind"].text == kind) return c["state"];
    return window["none"];
  };
  EXPECT_EQ(child_("progress")["pos"].Int(), 3);
  EXPECT_EQ(child_("progress")["range"][1].Int(), 25);
  EXPECT_EQ(child_("static")["text"].text, "Step 3 of 25");
  listed = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"windows"});
  EXPECT_NE(listed.out.find("| progress 3 in 0..25\n"), std::string::npos) << listed.out;

  std::string path = hostPath("progress.png");
  auto shot = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"snapshot", path, Hex(top)});
  ASSERT_EQ(shot.exitCode, 0) << shot.err;
  Png png(path);
  ASSERT_TRUE(png.ok());
  // The window with its frame: a line round it and the caption bar above.
  EXPECT_EQ(png.width(), 300 + 2);
  EXPECT_EQ(png.height(), 200 + 24 + 2);
  // The bar's inside starts one pixel in: 3 of 25 fill 23 of its 198 pixels.
  int x0 = 1 + 10 + 1, y = 1 + 24 + 100 + 10;
  EXPECT_EQ(png.at(x0, y), 0xc80000u);
  EXPECT_EQ(png.at(x0 + 22, y), 0xc80000u);
  EXPECT_NE(png.at(x0 + 23, y), 0xc80000u);
  EXPECT_NE(png.at(x0 - 1, y), 0xc80000u);

  shot = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"snapshot", path});
  ASSERT_EQ(shot.exitCode, 0) << shot.err;
  Png desktop(path);
  EXPECT_EQ(desktop.width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(desktop.at(50 + x0 - 1, 60 - 25 + y), 0xc80000u);
}

// The selected rows of a list of another process, as its state says.
std::vector<int> SelectedRows(HWND list) {
  std::vector<int> out;
  auto state = zel::json::Parse("{" + ControlState(list).value_or("") + "}");
  if (!state) return out;
  const auto& rows = (*state)["rows"].items;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]["state"].Int() & LVIS_SELECTED) out.push_back(static_cast<int>(i));
  return out;
}

// A person selects rows of another process's list and items of its tree with zel-desktop:
// the clicks go through that process's queue and the controls select as for any click.
TEST_F(Seeing, ToolSelectsRowsAndItemsOfAnotherProcess) {
  Owned owned{Child::Start([&](int, int out) {
    HWND top = CreateWindowExW(0, kClass, u"Mail", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 300, 200, top,
                                nullptr, nullptr, nullptr);
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 150, const_cast<LPWSTR>(u"Subject")};
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 5; ++i) {
      std::u16string text = u"message " + std::u16string(1, static_cast<char16_t>(u'0' + i));
      LVITEMW item{LVIF_TEXT, i, 0, 0, 0, text.data()};
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 10, 220, 300, 70,
                                top, nullptr, nullptr, nullptr);
    TVINSERTSTRUCTW insert{TVI_ROOT, TVI_LAST};
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(u"Inbox");
    insert.hParent = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    insert.item.pszText = const_cast<LPWSTR>(u"Spam");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(insert.hParent));
    Child::Write(out, list);
    Child::Write(out, tree);
    return Pump();
  })};
  Child& child = owned.child;
  HWND list = nullptr, tree = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, list));
  ASSERT_TRUE(Child::Read(child.fromChild, tree));
  auto select = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"select", "ZelTestWindow"});
    auto run = zel::testing::Run(zel::testing::BinPath("zel-desktop"), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The tool returns once the clicks were taken: the next question sees what they did.
    return SelectedRows(list);
  };
  EXPECT_EQ(select({"3", "1"}), (std::vector<int>{1, 3}));
  EXPECT_EQ(select({"4", "--add"}), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(select({"0"}), (std::vector<int>{0}));
  auto missing = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"select", "ZelTestWindow", "9"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "zel-desktop: no list with such rows there\n");

  for (const char* text : {"Spam", "Inbox"}) {
    auto run = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"select-item", "ZelTestWindow", text});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto state = zel::json::Parse("{" + ControlState(tree).value_or("") + "}");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["caret"].text, text);
  }
  missing = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"select-item", "ZelTestWindow", "Drafts"});
  EXPECT_EQ(missing.err, "zel-desktop: no tree item \"Drafts\"\n");
}

// A 32-bit bitmap of one colour with another at its top left-hand pixel.
HBITMAP Picture(int width, int height, COLORREF colour, COLORREF corner) {
  BITMAPINFOHEADER info{sizeof info, width, -height, 1, 32};
  std::vector<BYTE> dib(sizeof info + static_cast<size_t>(width) * height * 4);
  std::memcpy(dib.data(), &info, sizeof info);
  for (int i = 0; i < width * height; ++i) {
    COLORREF c = i == 0 ? corner : colour;
    BYTE* p = dib.data() + sizeof info + i * 4;
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  }
  return zel::gdi::CreateBitmapFromDib(dib, false, 0, 0);
}

// What the toolbar's parent in the child process hears, written to the test: a command's
// number, or minus the button of a drop-down.
int gHeard = -1;
LRESULT CALLBACK ToolbarParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) Child::Write(gHeard, static_cast<int>(LOWORD(wParam)));
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TBN_DROPDOWN) {
    Child::Write(gHeard, -reinterpret_cast<NMTOOLBARW*>(lParam)->iItem);
    return TBDDRET_DEFAULT;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A process with a window at (40, 50) whose toolbar has a picture with a colour-keyed
// corner (command 101) and a drop-down button with separate arrows (102).
Child StartToolbarProcess(HWND& top, HWND& tb) {
  constexpr COLORREF kKey = RGB(255, 0, 255);
  Child child = Child::Start([&](int, int out) {
    gHeard = out;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ToolbarParent;
    wc.lpszClassName = u"ZelToolbarParent";
    RegisterClassExW(&wc);
    HWND top = CreateWindowExW(0, u"ZelToolbarParent", u"Mail", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | CCS_NODIVIDER, 0, 0, 0, 0, top,
                              nullptr, nullptr, nullptr);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    ImageList_AddMasked(images, Picture(16, 16, RGB(200, 0, 0), kKey), kKey);
    ImageList_AddMasked(images, Picture(16, 16, RGB(0, 0, 200), RGB(0, 0, 200)), kKey);
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    TBBUTTON buttons[] = {{0, 101, TBSTATE_ENABLED, BTNS_BUTTON}, {1, 102, TBSTATE_ENABLED, BTNS_DROPDOWN}};
    SendMessageW(tb, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    Child::Write(out, top);
    Child::Write(out, tb);
    return Pump();
  });
  EXPECT_TRUE(Child::Read(child.fromChild, top));
  EXPECT_TRUE(Child::Read(child.fromChild, tb));
  return child;
}

// A toolbar's pictures as a person sees them: the colour key of ImageList_AddMasked lets
// the toolbar's background through, and a drop-down button shows its arrow.
TEST_F(Seeing, SnapshotShowsToolbarPicturesWithTheirTransparency) {
  HWND top = nullptr, tb = nullptr;
  Owned owned{StartToolbarProcess(top, tb)};
  auto state = zel::json::Parse("{" + ControlState(tb).value_or("") + "}");
  ASSERT_TRUE(state);
  RECT r0, r1, at;
  auto rectOf = [&](size_t i) {
    const auto& v = (*state)["buttons"][i]["rect"];
    return RECT{LONG(v[0].Int()), LONG(v[1].Int()), LONG(v[2].Int()), LONG(v[3].Int())};
  };
  r0 = rectOf(0), r1 = rectOf(1);
  ASSERT_TRUE(GetWindowRect(tb, &at));

  std::string path = hostPath("toolbar.png");
  auto shot = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"snapshot", path, Hex(top)});
  ASSERT_EQ(shot.exitCode, 0) << shot.err;
  Png png(path);
  ASSERT_TRUE(png.ok());
  // Where the toolbar's client area is in the picture (the frame and caption above).
  int x = 1 + (at.left - 40), y = 1 + 24 + (at.top - 50);
  // A 16x16 picture sits in the middle of its 24-pixel-wide button.
  int px = x + r0.left + 4, py = y + r0.top + (r0.bottom - r0.top - 16) / 2;
  EXPECT_EQ(png.at(px, py), 0xf0f0f0u);  // the key colour: the toolbar shows through
  EXPECT_EQ(png.at(px + 1, py), 0xc80000u);
  EXPECT_EQ(png.at(px, py + 1), 0xc80000u);
  EXPECT_EQ(png.at(px + 15, py + 15), 0xc80000u);
  EXPECT_EQ(png.at(x + r1.left + 4, py), 0x0000c8u);  // the other picture keeps its corner
  // The drop-down arrow: dark in the middle of the button's right-hand 14 pixels.
  uint32_t arrow = png.at(x + r1.right - 7, y + (r1.top + r1.bottom) / 2);
  EXPECT_LT((arrow >> 16) + (arrow >> 8 & 0xff) + (arrow & 0xff), 3u * 0x80) << std::hex << arrow;
}

// zel-desktop presses another process's toolbar buttons through its queue: on the body a
// command, on the arrow the drop-down notification.
TEST_F(Seeing, ToolPressesToolbarButtonsOfAnotherProcess) {
  HWND top = nullptr, tb = nullptr;
  Owned owned{StartToolbarProcess(top, tb)};
  Child& child = owned.child;
  struct Case {
    std::vector<std::string> args;
    int heard;
  };
  const Case cases[] = {{{"101"}, 101}, {{"102"}, 102}, {{"102", "--arrow"}, -102}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"press", Hex(top)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = zel::testing::Run(zel::testing::BinPath("zel-desktop"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int heard = 0;
    ASSERT_TRUE(Child::Read(child.fromChild, heard));
    EXPECT_EQ(heard, c.heard) << c.args.back();
  }
  auto missing = zel::testing::Run(zel::testing::BinPath("zel-desktop"), {"press", Hex(top), "103"});
  EXPECT_EQ(missing.err, "zel-desktop: no toolbar button with command 103\n");
}

}  // namespace
