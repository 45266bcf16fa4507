// The add-in applied inside this process as inside a host: the store tests' prefix and
// host windows, the report library, a detailed log from Normal up, the host's own main
// window procedure (which records what reaches it) and the add-in's hook for this thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addin_fixture.h"

namespace zel::plugintest {

// The registrations of a window in the store's own table (the store file at the host path).
int StoreRegistrations(const std::string& database, HWND window);

class AppliedHostTest : public zel::storetest::AddinStoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a message view below the main window, as the host does when it shows a folder:
  // the add-in's hook sees it being created.
  HWND MakeMessageView();
  // Sets the user's value with the settings tool.
  static void SetUserNumber(const std::string& name, DWORD value);
  // Registrations of the window in the store's own table.
  int Registrations(HWND window);
  // Identity texts of a folder object's table, in order.
  static std::vector<std::string> TableOf(DWORD folderId);
  // Runs the thread's messages until the condition holds (5 s at most).
  template <class F>
  static bool PumpUntil(F condition);

  std::unique_ptr<zel::storetest::HostWindows> host_;
  HHOOK hook_ = nullptr;
  // The host's own procedure of the main window, and what reached it: (message, wParam).
  static WNDPROC hostProc_;
  static std::vector<std::pair<UINT, WPARAM>> reached_;
  static LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

template <class F>
bool AppliedHostTest::PumpUntil(F condition) {
  for (int i = 0; i < 500; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (condition()) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace zel::plugintest
