// A host main window of the mail client's class made by the test, with its main toolbar
// (control 2101) and the toolbar's two image lists, and the add-in's resource library
// installed. The main window's procedure records what the toolbar tells it and answers the
// toolbar's customisation as the host does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services_fixture.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace zel::plugintest {

// What the host's main window heard: WM_COMMAND (code 0, item the command) or WM_NOTIFY
// from the toolbar (the code and, where the notification has one, its iItem).
struct Heard {
  UINT message;
  UINT code;
  int item;
  bool operator==(const Heard&) const = default;
};
void PrintTo(const Heard& h, std::ostream* os);

class ToolbarHostTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The main window with a toolbar of `hostButtons` buttons (commands 40200...), whose
  // default and hot lists hold pictures of cx x cy, `defaultCount` and `hotCount` of them
  // (-1: no hot list).
  void MakeHost(int cx = 16, int cy = 16, int defaultCount = 9, int hotCount = 9, int hostButtons = 3);
  // A new toolbar for the main window (the host's rebuild), with lists as MakeHost makes.
  HWND MakeToolbar(int cx, int cy, int defaultCount, int hotCount, int hostButtons);
  // Gives the toolbar new lists of that size, default first, as the host does.
  void SetLists(int cx, int cy, int defaultCount, int hotCount);

  static HIMAGELIST List(int cx, int cy, int count);
  static std::vector<int> Commands(HWND toolbar);
  static TBBUTTON ButtonOf(HWND toolbar, int command);
  static std::vector<std::string> Records(const std::string& text);
  static void Pump();

  HWND main_ = nullptr;
  HWND toolbar_ = nullptr;
  std::vector<HIMAGELIST> lists_;  // destroyed at the end

 public:
  // Read and answered by the main window's procedure.
  static ToolbarHostTest* current_;
  std::vector<Heard> heard_;
  // The host's answer to a toolbar notification (none: the host's default answers).
  std::function<LRESULT(NMHDR*)> answer_;
};

}  // namespace zel::plugintest
