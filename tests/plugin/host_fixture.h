// The host as the add-in meets it, played by the test process: the main window of the
// host's class with its message view, message list and list view of real rows, and a main
// window that answers the host's copy command as the client does. Also the user's side of
// the clipboard: what the user has on it, set and read format by format.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win/commctrl.h"
#include "win/windows.h"

namespace zel::plugintest {

// "Outlook Express Browser Class" > "Outlook Express Message View" > "Outlook Express
// Message List" > the list view ("ATL:SysListView32" unless another class is given). The
// main window answers WM_COMMAND 40124 by putting the message of the first selected row on
// the clipboard in the format "Internet Message (rfc822/rfc1522)", alone; a row without a
// message is one the host cannot copy (the clipboard is left as it is).
class OEHost {
 public:
  explicit OEHost(const char16_t* listViewClass = u"ATL:SysListView32");
  ~OEHost();
  OEHost(const OEHost&) = delete;
  OEHost& operator=(const OEHost&) = delete;

  // Adds a row at the end and returns its index.
  int AddRow(std::optional<std::string> message);
  // Selects exactly these rows, the focus on the last of them (no focus when empty).
  void Select(const std::vector<int>& rows);
  std::vector<int> SelectedRows() const;
  int FocusedRow() const;  // -1 when none

  HWND main() const { return main_; }
  HWND view() const { return view_; }
  HWND list() const { return list_; }
  HWND listView() const { return listView_; }

  // Each copy command the main window received: its parameters, the window that had the
  // keyboard focus and the row that was copied (-1 when none could be).
  struct Copy {
    WPARAM wParam;
    LPARAM lParam;
    HWND focus;
    int row;
  };
  const std::vector<Copy>& copies() const { return copies_; }

 private:
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void AnswerCopy(WPARAM wParam, LPARAM lParam);

  HWND main_ = nullptr, view_ = nullptr, list_ = nullptr, listView_ = nullptr;
  WNDPROC baseProc_ = nullptr;
  std::vector<std::optional<std::string>> messages_;  // by the rows' item data
  std::vector<Copy> copies_;
};

// Registers, once per process, a window class of the host with DefWindowProcW as its
// procedure.
void RegisterHostClass(const char16_t* name);
// Registers, once per process, a superclass of the common list view under another name
// (the host's "ATL:SysListView32").
void RegisterListViewClass(const char16_t* name);

// The clipboard as the user has it: each format's bytes, in the clipboard's order.
using ClipboardContents = std::vector<std::pair<UINT, std::string>>;
// Puts exactly these formats on the clipboard (an empty list empties it); false when the
// clipboard cannot be had.
bool SetClipboard(const ClipboardContents& contents);
// What the clipboard holds, every format EnumClipboardFormats names.
ClipboardContents ReadClipboard();

}  // namespace zel::plugintest
