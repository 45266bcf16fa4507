// The host's window tree as the add-in's menu-bar entry meets it, made by the test: the
// host's main window (with its message list and folder tree) and a menu bar of six
// drop-down buttons at its origin, whose menu-bar code asks the bar about a pressed button
// as the mail client does; and a person on another thread who waits for the add-in's menu
// and answers it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "OEMenuBar.h"
#include "command_fixture.h"
#include "host_fixture.h"
#include "win/commctrl.h"
#include "zel/desktop.h"
#include "zeloeplg.h"

namespace zel::menubartest {

constexpr int kEntry = 50000;
constexpr int kFirstMenu = 40700;  // the host's menu-bar buttons: 40700 .. 40705
constexpr UINT kShowMenu = 5001;

// What the host's own procedures saw: the add-in passes these on.
struct Heard {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class MenubarTest : public zel::plugintest::CommandTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the host's windows: the main window with its message list, a folder tree of
  // the Inbox and the spam folder, and the menu bar (id 2100).
  void MakeHost();
  // Selects a folder of the tree by its name.
  void SelectFolder(const char16_t* name);
  // The commands of the menu bar's buttons, in order.
  std::vector<int> Buttons() const;
  // The centre of the button at an index, in the menu bar's client coordinates.
  POINT Centre(int index) const;
  // Where the add-in's menu opens: below the entry's left edge, on the screen.
  POINT BelowEntry() const;
  // The messages of one kind that the host's procedures saw.
  std::vector<Heard> HeardOf(UINT message) const;
  void ForgetHeard();

  // Runs this thread's messages until `done` holds (at most 10 seconds).
  static void PumpUntil(const std::function<bool()>& done);
  static void Pump();

  std::unique_ptr<zel::plugintest::OEHost> host_;
  HWND main_ = nullptr, menubar_ = nullptr, tree_ = nullptr;
  WNDPROC hostMainProc_ = nullptr, hostBarProc_ = nullptr;
};

// A person on another thread: acts, then waits for the add-in's menu to open and answers
// it (Choose with 0: dismiss). What the menu showed is kept.
class Person {
 public:
  explicit Person(std::function<void()> act, std::function<void(const zel::desktop::ModalView&)> answer);
  ~Person();
  bool done() const { return done_; }
  std::optional<zel::desktop::ModalView> seen;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Watches the desktop while the test asks something that must open no menu: a menu that
// opens all the same is noted and dismissed, so that the test goes on.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  std::atomic<bool> opened{false};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The latest open menu once one is open (10 seconds at most).
std::optional<zel::desktop::ModalView> WaitForMenu();
std::vector<uint32_t> Commands(const zel::desktop::ModalView& menu);

}  // namespace zel::menubartest
