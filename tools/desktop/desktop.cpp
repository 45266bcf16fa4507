// zel-desktop: a person's hands and eyes on the prefix's desktop, from any shell. Lists
// every process's windows and what their controls show with the open menu and message
// box, draws them as a picture, clicks, presses toolbar buttons, selects list rows and
// tree items, presses keys, chooses menu commands, answers boxes and waits for windows to
// come or go.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "draw.h"
#include "tool.h"
#include "win/windows.h"
#include "zel/desktop.h"
#include "zel/json.h"
#include "zel/text.h"

namespace {

using namespace zel::desktop;
using zel::tool::JsonString;
using zel::tool::UsageError;

// Main prints this text for --help.
const char kUsage[] =
    "usage: zel-desktop windows [--json]            every window and what its controls show,\n"
    "                                               the open menu and message box\n"
    "       zel-desktop snapshot FILE.png [WINDOW]  a picture of the desktop, or of one window\n"
    "       zel-desktop click WINDOW X Y [--ctrl] [--shift] [--right]\n"
    "                                               press and release a button at a client point\n"
    "       zel-desktop press WINDOW COMMAND [--arrow]\n"
    "                                               click the toolbar button with that command\n"
    "                                               (with --arrow, on its drop-down arrow)\n"
    "       zel-desktop select WINDOW ROW... [--add]\n"
    "                                               click list rows (0 first): the first alone,\n"
    "                                               the others with Ctrl (--add: all with Ctrl)\n"
    "       zel-desktop select-item WINDOW TEXT     click the tree item with that text\n"
    "       zel-desktop key WINDOW KEYS             e.g. return, escape, down, alt+f4, ctrl+a\n"
    "       zel-desktop choose COMMAND | --dismiss  answer the open pop-up menu\n"
    "       zel-desktop answer ok|cancel|yes|no|abort|retry|ignore|tryagain|continue\n"
    "                                               answer the open message box\n"
    "       zel-desktop wait CLASS [--gone] [--timeout SECONDS]   (10 seconds unless told)\n"
    "WINDOW is a handle as listed (0x...), CLASS, or CLASS#ID (the first such window); press,\n"
    "select and select-item act on the first such control in it or under it.\n"
    "An open menu is listed as class #32768, a message box as #32770.";

// The class names under which an open menu and a message box are listed and can be waited for.
constexpr char16_t kMenuClass[] = u"#32768";
constexpr char16_t kBoxClass[] = u"#32770";

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Handle(HWND hwnd) { return Hex(reinterpret_cast<uintptr_t>(hwnd)); }

using zel::ToUtf8;

// ---- windows ----

std::optional<zel::json::Value> StateOf(const WindowView& w) {
  // No state at all means the window's thread did not answer, and an empty state means the control
  // reports none. Otherwise the state is JSON members without braces, so they are added before
  // parsing.
  if (!w.state || w.state->empty()) return std::nullopt;
  return zel::json::Parse("{" + *w.state + "}");
}

size_t CountItems(const zel::json::Value& items) {
  size_t n = items.items.size();
  // Each level adds its own items, then the items under each one's "children", so items at every
  // depth are counted.
  for (const zel::json::Value& item : items.items) n += CountItems(item["children"]);
  return n;
}

const zel::json::Value* SelectedItem(const zel::json::Value& items) {
  for (const zel::json::Value& item : items.items) {
    // Depth-first, so the first selected item in top-to-bottom order is returned.
    if (item["selected"].boolean) return &item;
    if (const zel::json::Value* found = SelectedItem(item["children"])) return found;
  }
  return nullptr;
}

// What a control shows, in a few words.
std::string Summary(const zel::json::Value& s) {
  const std::string& kind = s["kind"].text;
  std::string out = kind;
  if (kind == "toolbar") {
    std::string buttons;
    size_t count = 0;
    for (const zel::json::Value& b : s["buttons"].items) {
      int64_t state = b["state"].Int(), style = b["style"].Int();
      if (style & 0x01) continue;  // a separator
      ++count;
      buttons += (buttons.empty() ? ": " : ", ") + std::to_string(b["command"].Int()) + " " + JsonString(b["text"].text);
      if (style & 0x88) buttons += " drop-down";
      if (state & 0x01) buttons += " checked";
      if (state & 0x02) buttons += " pressed";
      if (!(state & 0x04)) buttons += " disabled";
      if (state & 0x08) buttons += " hidden";
    }
    // Separators are skipped, so a toolbar of two buttons and a separator prints "toolbar 2
    // buttons: ...".
    out += " " + std::to_string(count) + (count == 1 ? " button" : " buttons") + buttons;
  } else if (kind == "listview") {
    const auto& rows = s["rows"].items;
    std::string selected;
    size_t shown = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!(rows[i]["state"].Int() & 0x02)) continue;
      // shown counts every selected row, but only the first ten indices are listed. With twelve
      // selected rows the line ends with ten indices and " ...".
      if (shown++ < 10) selected += (selected.empty() ? ", selected " : " ") + std::to_string(i);
    }
    if (shown > 10) selected += " ...";
    out += " " + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + selected;
  } else if (kind == "treeview") {
    size_t n = CountItems(s["items"]);
    out += " " + std::to_string(n) + (n == 1 ? " item" : " items");
    if (const zel::json::Value* item = SelectedItem(s["items"])) out += ", selected " + JsonString((*item)["text"].text);
  } else if (kind == "customize") {
    out += " " + std::to_string(s["available"].items.size()) + " available, " +
           std::to_string(s["current"].items.size()) + " current";
  } else if (kind == "progress") {
    out += " " + std::to_string(s["pos"].Int()) + " in " + std::to_string(s["range"][0].Int()) + ".." +
           std::to_string(s["range"][1].Int());
  }
  return out;
}

void Text(const WindowView& w, int depth, std::string& out) {
  // One line per window, indented two spaces for each level, with its children on the lines after
  // it.
  out += std::string(depth * 2, ' ') + Handle(w.hwnd) + " " + ToUtf8(w.className) + " " + JsonString(ToUtf8(w.text));
  if (w.id) out += " #" + std::to_string(w.id);
  out += " pid " + std::to_string(w.pid) + " [" + std::to_string(w.rect.left) + ", " + std::to_string(w.rect.top) +
         ", " + std::to_string(w.rect.right) + ", " + std::to_string(w.rect.bottom) + "]";
  if (!w.visible) out += " hidden";
  if (!w.enabled) out += " disabled";
  // A window that did not answer is marked. An empty state adds nothing, and a state that does not
  // parse adds nothing either.
  if (!w.state) out += " (no answer)";
  else if (auto state = StateOf(w)) out += " | " + Summary(*state);
  out += "\n";
  for (const WindowView& c : w.children) Text(c, depth + 1, out);
}

void Text(const ModalView& m, std::string& out) {
  if (m.menu) {
    out += std::string("menu of ") + Handle(m.owner) + " pid " + std::to_string(m.pid) + " at " +
           std::to_string(m.point.x) + ", " + std::to_string(m.point.y) + "\n";
  } else {
    out += "message box of " + Handle(m.owner) + " pid " + std::to_string(m.pid) + " " +
           JsonString(ToUtf8(m.caption)) + ": " + JsonString(ToUtf8(m.text)) + "\n";
  }
  for (const ItemView& i : m.items) {
    if (i.separator) {
      out += "  ----\n";
      continue;
    }
    out += "  " + std::to_string(i.command) + " " + JsonString(ToUtf8(i.text));
    if (!i.enabled) out += " disabled";
    if (i.checked) out += " checked";
    out += "\n";
  }
}

void Json(const WindowView& w, int depth, std::string& out) {
  std::string pad(depth * 2, ' ');
  out += pad + "{\"handle\": " + JsonString(Handle(w.hwnd)) + ", \"class\": " + JsonString(ToUtf8(w.className)) +
         ", \"text\": " + JsonString(ToUtf8(w.text)) + ", \"id\": " + std::to_string(w.id) +
         ", \"pid\": " + std::to_string(w.pid) + ", \"rect\": [" + std::to_string(w.rect.left) + ", " +
         std::to_string(w.rect.top) + ", " + std::to_string(w.rect.right) + ", " + std::to_string(w.rect.bottom) +
         "], \"visible\": " + (w.visible ? "true" : "false") + ", \"enabled\": " + (w.enabled ? "true" : "false");
  // A control's state as its writer gave it, when it is well formed; null when the
  // window's thread did not answer.
  if (!w.state || (!w.state->empty() && !StateOf(w))) out += ", \"state\": null";
  else if (!w.state->empty()) out += ", \"state\": {" + *w.state + "}";
  out += ", \"children\": [";
  for (size_t i = 0; i < w.children.size(); ++i) {
    out += i ? ",\n" : "\n";
    Json(w.children[i], depth + 1, out);
  }
  // The closing bracket goes on its own line only when there are children, to match the opening
  // layout.
  out += w.children.empty() ? "]}" : "\n" + pad + "]}";
}

// Menus list "items" with a checked field, while boxes list "buttons" without one.
void Json(const ModalView& m, std::string& out) {
  out += std::string("    {\"kind\": ") + (m.menu ? "\"menu\"" : "\"box\"") +
         ", \"class\": " + JsonString(ToUtf8(m.menu ? kMenuClass : kBoxClass)) + ", \"owner\": " +
         JsonString(Handle(m.owner)) + ", \"pid\": " + std::to_string(m.pid);
  if (m.menu) {
    out += ", \"point\": [" + std::to_string(m.point.x) + ", " + std::to_string(m.point.y) + "], \"items\": [";
  } else {
    out += ", \"caption\": " + JsonString(ToUtf8(m.caption)) + ", \"text\": " + JsonString(ToUtf8(m.text)) +
           ", \"buttons\": [";
  }
  for (size_t i = 0; i < m.items.size(); ++i) {
    const ItemView& item = m.items[i];
    out += i ? ", " : "";
    if (item.separator) {
      out += "{\"separator\": true}";
      continue;
    }
    out += "{\"command\": " + std::to_string(item.command) + ", \"text\": " + JsonString(ToUtf8(item.text)) +
           ", \"enabled\": " + (item.enabled ? "true" : "false");
    if (m.menu) out += std::string(", \"checked\": ") + (item.checked ? "true" : "false");
    out += "}";
  }
  out += "]}";
}

// The whole output is built in one string and written at once.
int Windows(bool json) {
  DesktopView view = Look(true);
  std::string out;
  if (json) {
    out += "{\n  \"windows\": [";
    for (size_t i = 0; i < view.windows.size(); ++i) {
      out += i ? ",\n" : "\n";
      Json(view.windows[i], 2, out);
    }
    // Empty arrays close on the same line. Otherwise the closing bracket goes on a new line.
    out += view.windows.empty() ? "],\n" : "\n  ],\n";
    out += "  \"modals\": [";
    for (size_t i = 0; i < view.modals.size(); ++i) {
      out += i ? ",\n" : "\n";
      Json(view.modals[i], out);
    }
    out += view.modals.empty() ? "]\n}\n" : "\n  ]\n}\n";
  } else {
    for (const WindowView& w : view.windows) Text(w, 0, out);
    for (const ModalView& m : view.modals) Text(m, out);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// ---- naming a window ----

const WindowView* Match(const std::vector<WindowView>& windows, const std::u16string& cls, std::optional<uint64_t> id,
                        HWND handle) {
  // Depth-first, parent before children. A handle matches exactly; otherwise the class is matched
  // ignoring case, and the id too when one is given. The first match wins.
  for (const WindowView& w : windows) {
    if (handle ? w.hwnd == handle : zel::EqualsNoCase(w.className, cls) && (!id || w.id == *id)) return &w;
    if (const WindowView* found = Match(w.children, cls, id, handle)) return found;
  }
  return nullptr;
}

HWND Resolve(const std::string& name) {
  DesktopView view = Look();
  HWND handle = nullptr;
  std::u16string cls;
  std::optional<uint64_t> id;
  // A 0x prefix means a handle, parsed as a 32-bit number.
  if (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) {
    handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(zel::tool::ParseNumber(name, "window handle")));
  } else {
    // The last '#' splits CLASS#ID, so "Button#1" is class Button with id 1. A '#' at position 0
    // is not split, so "#32770" stays a class name.
    size_t hash = name.rfind('#');
    if (hash != std::string::npos && hash > 0) {
      id = zel::tool::ParseNumber(name.substr(hash + 1), "control id");
      cls = zel::ToUtf16(name.substr(0, hash));
    } else {
      cls = zel::ToUtf16(name);
    }
  }
  const WindowView* w = Match(view.windows, cls, id, handle);
  if (!w) throw std::runtime_error("no such window: " + name);
  return w->hwnd;
}

void Check(InputResult result) {
  // kDone returns normally. Every other result becomes an error with a readable message.
  switch (result) {
    case InputResult::kDone:
      return;
    case InputResult::kNoWindow:
      throw std::runtime_error("no window there");
    case InputResult::kDisabled:
      throw std::runtime_error("the window is disabled");
    case InputResult::kNoMenu:
      throw std::runtime_error("no pop-up menu is open");
    case InputResult::kNoBox:
      throw std::runtime_error("no message box is open");
    case InputResult::kNoSuchItem:
      throw std::runtime_error("the open menu or box has no such command");
    case InputResult::kItemDisabled:
      throw std::runtime_error("that command is disabled");
    case InputResult::kNoAnswer:
      throw std::runtime_error("the window's program did not say what its controls show");
    case InputResult::kNotShown:
      throw std::runtime_error("that part of the control is not shown");
  }
}

int Coordinate(const std::string& text, const char* what) {
  try {
    size_t used = 0;
    // The whole text must be an integer: "12px" fails because not all of it is used. Out-of-range
    // and non-numeric text also end in the UsageError below.
    int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{std::string("bad ") + what + ": " + text};
}

// ---- a picture ----

int Snapshot(const zel::tool::Args& args) {
  // Takes the command, the file and an optional window, so two or three positionals.
  if (args.positional().size() < 2 || args.positional().size() > 3) throw UsageError{"snapshot needs FILE.png [WINDOW]"};
  HWND only = args.positional().size() == 3 ? Resolve(args.positional()[2]) : nullptr;
  zel::picture::Snapshot(Look(true), only, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         args.positional()[1]);
  zel::picture::LetGoOfFonts();
  return 0;
}

// ---- acting ----

// A command returns once the program has taken the clicks, so that what is looked at next
// shows what they did.
void Taken(HWND window) {
  // Waits up to kStateTimeoutMillis, and fails if the program has not taken the input by then.
  if (!InputTaken(window, kStateTimeoutMillis)) throw std::runtime_error("the window's program did not take the clicks");
}

int Press(const zel::tool::Args& args) {
  if (args.positional().size() != 3) throw UsageError{"press needs WINDOW COMMAND"};
  HWND window = Resolve(args.positional()[1]);
  auto command = static_cast<uint32_t>(zel::tool::ParseNumber(args.positional()[2], "command"));
  InputResult result = zel::desktop::Press(window, command, args.flag("arrow"));
  // A missing button gets its own message before Check maps the other results.
  if (result == InputResult::kNoSuchItem) throw std::runtime_error("no toolbar button with command " + args.positional()[2]);
  Check(result);
  Taken(window);
  return 0;
}

int Select(const zel::tool::Args& args) {
  if (args.positional().size() < 3) throw UsageError{"select needs WINDOW ROW..."};
  HWND window = Resolve(args.positional()[1]);
  std::vector<int> rows;
  for (size_t i = 2; i < args.positional().size(); ++i)
    rows.push_back(static_cast<int>(zel::tool::ParseNumber(args.positional()[i], "row")));
  InputResult result = zel::desktop::Select(window, rows, args.flag("add"));
  if (result == InputResult::kNoSuchItem) throw std::runtime_error("no list with such rows there");
  Check(result);
  Taken(window);
  return 0;
}

int SelectItem(const zel::tool::Args& args) {
  if (args.positional().size() != 3) throw UsageError{"select-item needs WINDOW TEXT"};
  HWND window = Resolve(args.positional()[1]);
  InputResult result = zel::desktop::SelectItem(window, zel::ToUtf16(args.positional()[2]));
  if (result == InputResult::kNoSuchItem) throw std::runtime_error("no tree item " + JsonString(args.positional()[2]));
  Check(result);
  Taken(window);
  return 0;
}

int Click(const zel::tool::Args& args) {
  if (args.positional().size() != 4) throw UsageError{"click needs WINDOW X Y"};
  HWND window = Resolve(args.positional()[1]);
  POINT at{Coordinate(args.positional()[2], "x"), Coordinate(args.positional()[3], "y")};
  // Modifiers are OR-ed bits, so --ctrl --shift sends both.
  uint32_t modifiers = (args.flag("ctrl") ? uint32_t{kControl} : 0u) | (args.flag("shift") ? uint32_t{kShift} : 0u);
  // Unlike press, select and select-item, click returns without waiting for the program to take
  // the input.
  Check(zel::desktop::Click(window, at, args.flag("right") ? Button::kRight : Button::kLeft, modifiers));
  return 0;
}

int Key(const zel::tool::Args& args) {
  if (args.positional().size() != 3) throw UsageError{"key needs WINDOW KEYS"};
  HWND window = Resolve(args.positional()[1]);
  std::string keys = args.positional()[2];
  // Lower-cased first, so "Alt+F4" and "alt+f4" mean the same.
  for (char& c : keys) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  uint32_t modifiers = 0;
  // Peels off each "modifier+" prefix while something follows the '+'. "ctrl+shift+a" gives Ctrl
  // and Shift with key "a", while "ctrl++" leaves "+" as the key.
  for (size_t plus; (plus = keys.find('+')) != std::string::npos && plus + 1 < keys.size();) {
    std::string modifier = keys.substr(0, plus);
    if (modifier == "ctrl" || modifier == "control") modifiers |= kControl;
    else if (modifier == "shift") modifiers |= kShift;
    else if (modifier == "alt") modifiers |= kAlt;
    else throw UsageError{"unknown modifier: " + modifier};
    keys = keys.substr(plus + 1);
  }
  UINT vk = VirtualKeyOf(keys);
  // VirtualKeyOf answers 0 for a name it does not know.
  if (!vk) throw UsageError{"unknown key: " + keys};
  Check(zel::desktop::Key(window, vk, modifiers));
  return 0;
}

int Answer(const std::string& name) {
  struct Named {
    const char* name;
    int id;
  };
  static const Named kAnswers[] = {{"ok", IDOK},         {"cancel", IDCANCEL},     {"yes", IDYES},
                                   {"no", IDNO},         {"abort", IDABORT},       {"retry", IDRETRY},
                                   {"ignore", IDIGNORE}, {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE}};
  // Answer names match exactly and in lower case.
  for (const Named& n : kAnswers) {
    if (name != n.name) continue;
    InputResult result = zel::desktop::Answer(n.id);
    if (result == InputResult::kNoSuchItem) throw std::runtime_error("the open message box has no " + name + " button");
    Check(result);
    return 0;
  }
  throw UsageError{"unknown answer: " + name + " (ok, cancel, yes, no, abort, retry, ignore, tryagain, continue)"};
}

bool Present(const std::vector<WindowView>& windows, const std::u16string& cls) {
  // Matches a class name ignoring case, at any depth of the tree.
  for (const WindowView& w : windows)
    if (zel::EqualsNoCase(w.className, cls) || Present(w.children, cls)) return true;
  return false;
}

int Wait(const zel::tool::Args& args) {
  if (args.positional().size() != 2) throw UsageError{"wait needs CLASS"};
  std::u16string cls = zel::ToUtf16(args.positional()[1]);
  double seconds = 10;
  if (auto timeout = args.value("timeout")) {
    try {
      seconds = std::stod(*timeout);
    } catch (const std::exception&) {
      throw UsageError{"bad timeout: " + *timeout};
    }
  }
  bool gone = args.flag("gone");
  // The timeout may be fractional. Because the deadline is checked only after a look, even a zero
  // timeout looks once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    DesktopView view = Look();
    bool present = Present(view.windows, cls);
    // An open menu or box counts as present under its listed class name.
    for (const ModalView& m : view.modals)
      present = present || zel::EqualsNoCase(cls, m.menu ? kMenuClass : kBoxClass);
    // Returns when the class is there and its arrival was awaited, or absent and --gone was asked
    // for.
    if (present != gone) return 0;
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("timed out waiting for " + args.positional()[1] + (gone ? " to go" : ""));
    // Looks again every 20 milliseconds until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int Run(int argc, char** argv) {
  // Only --timeout takes a value. Any option not listed here is a UsageError from Args.
  zel::tool::Args args(argc, argv, {"timeout"}, {"json", "ctrl", "shift", "right", "dismiss", "gone", "arrow", "add"});
  if (args.positional().empty())
    throw UsageError{"missing command (windows, snapshot, click, press, select, select-item, key, choose, answer, wait)"};
  const std::string& command = args.positional()[0];
  if (command == "windows") return Windows(args.flag("json"));
  if (command == "snapshot") return Snapshot(args);
  if (command == "click") return Click(args);
  if (command == "press") return Press(args);
  if (command == "select") return Select(args);
  if (command == "select-item") return SelectItem(args);
  if (command == "key") return Key(args);
  if (command == "choose") {
    if (args.flag("dismiss")) {
      // --dismiss wins over any command also given.
      Check(zel::desktop::Choose(0, true));
      return 0;
    }
    if (args.positional().size() != 2) throw UsageError{"choose needs COMMAND or --dismiss"};
    auto command = static_cast<uint32_t>(zel::tool::ParseNumber(args.positional()[1], "command"));
    InputResult result = zel::desktop::Choose(command, false);
    if (result == InputResult::kNoSuchItem) throw std::runtime_error("the open menu has no command " + args.positional()[1]);
    Check(result);
    return 0;
  }
  // need throws a UsageError when no answer name was given.
  if (command == "answer") return Answer(args.need(1, "answer"));
  if (command == "wait") return Wait(args);
  throw UsageError{"unknown command: " + command};
}

}  // namespace

// This Main answers --help before Args runs, so "help" need not be in the flag lists.
int main(int argc, char** argv) { return zel::tool::Main("zel-desktop", kUsage, Run, argc, argv); }
