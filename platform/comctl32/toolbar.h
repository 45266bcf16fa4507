// The toolbar's state, shared by the control and its customisation dialog. Both run on
// the thread that owns the toolbar; a toolbar is looked up again by handle after every
// notification, since its parent may change or destroy it meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win/windows.h"
#include "win/commctrl.h"

namespace zel::comctl {

struct ToolbarButton {
  int image = 0;
  int command = 0;
  BYTE state = 0;
  BYTE style = 0;
  DWORD_PTR data = 0;
  INT_PTR string = -1;  // as TB_GETBUTTON answers it: an index, -1, or the address of `text`
  std::shared_ptr<std::u16string> text;  // shared so that its address stays put
  RECT rect{};
};

struct Toolbar {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  bool ansiParent = false;  // the parent answered NFR_ANSI to WM_NOTIFYFORMAT
  size_t buttonSize = sizeof(TBBUTTON);  // TB_BUTTONSTRUCTSIZE
  std::vector<ToolbarButton> buttons;
  std::vector<std::shared_ptr<std::u16string>> strings;  // TB_ADDSTRINGW
  HIMAGELIST images = nullptr, hotImages = nullptr;
  DWORD extendedStyle = 0;
  SIZE bitmap{16, 15};
  int pressed = -1;  // the command whose button the left mouse button holds down
  int tipCommand = -1;  // the button whose info tip shows, and its text
  std::u16string tip;
  bool customizing = false;
};

// The toolbar of a window of this process, or null.
std::shared_ptr<Toolbar> FindToolbar(HWND hwnd);

// Sends a WM_NOTIFY with this code to the toolbar's parent; hdr is filled in.
LRESULT Notify(Toolbar& toolbar, UINT code, NMHDR& hdr);
// The button as TBBUTTON.
TBBUTTON ToTbButton(const ToolbarButton& button);
// Inserts (at `index`, clamped to the end) or deletes a button, and lays the toolbar out.
bool InsertButton(Toolbar& toolbar, size_t index, const TBBUTTON& button);
bool DeleteButton(Toolbar& toolbar, size_t index);
bool MoveButton(Toolbar& toolbar, size_t from, size_t to);
int IndexOfCommand(const Toolbar& toolbar, int command);
// The button's text as shown: its own string, or the TB_ADDSTRINGW string it names.
std::u16string TextOf(const Toolbar& toolbar, const ToolbarButton& button);

// A parent's answer as wide text: as it is, or from the ANSI code page.
std::u16string WideText(const char16_t* text);
std::u16string WideText(const char* text);

// TB_CUSTOMIZE: the modal Customize Toolbar dialog.
void Customize(HWND toolbar);
// The dialog's state for the desktop's tools, when `hwnd` is an open dialog.
bool WriteCustomizeState(HWND hwnd, std::string& json);

}  // namespace zel::comctl
