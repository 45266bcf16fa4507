// A person's hands on the parts of controls: a toolbar button, a list row, a tree item is
// clicked where the control's state says it is, through the input queue like any click.
#include <algorithm>
#include <functional>

#include "zel/desktop.h"
#include "zel/json.h"
#include "zel/text.h"

namespace zel::desktop {

const WindowView* FindView(const std::vector<WindowView>& windows, HWND hwnd) {
  for (const WindowView& w : windows) {
    if (w.hwnd == hwnd) return &w;
    if (const WindowView* found = FindView(w.children, hwnd)) return found;
  }
  return nullptr;
}

namespace {

// Where to aim in a part's rectangle ([l,t,r,b] in the control's client area): `x` of the
// part's visible width (0.5: the middle) and the middle row; nothing when it is not shown.
std::optional<POINT> Aim(const json::Value& rect, const WindowView& control, double x) {
  if (rect.items.size() != 4) return std::nullopt;
  int64_t width = control.rect.right - control.rect.left, height = control.rect.bottom - control.rect.top;
  int64_t l = std::max<int64_t>(rect[0].Int(), 0), t = std::max<int64_t>(rect[1].Int(), 0);
  int64_t r = std::min<int64_t>(rect[2].Int(), width), b = std::min<int64_t>(rect[3].Int(), height);
  if (l >= r || t >= b) return std::nullopt;
  int64_t px = std::clamp<int64_t>(l + static_cast<int64_t>((r - l) * x), l, r - 1);
  return POINT{static_cast<LONG>(px), static_cast<LONG>((t + b) / 2)};
}

// Finds, in the window and then its children depth first, the first control whose state
// `part` finds the part in: part returns kDone and the rectangle to aim at, or
// kNoSuchItem to look on. The control and the rectangle are handed to `act`.
using Part = std::function<InputResult(const json::Value& state, json::Value& rect)>;
InputResult Act(HWND window, const Part& part, const std::function<InputResult(const WindowView&, const json::Value&)>& act) {
  DesktopView view = Look();
  const WindowView* found = FindView(view.windows, window);
  if (!found) return InputResult::kNoWindow;
  std::vector<WindowView> tree{*found};
  AskStates(tree);
  InputResult outcome = InputResult::kNoSuchItem;
  std::function<bool(const WindowView&)> visit = [&](const WindowView& w) {
    const std::optional<std::string>& state = w.state;
    if (!state) {
      outcome = InputResult::kNoAnswer;
    } else if (!state->empty()) {
      std::optional<json::Value> parsed = json::Parse("{" + *state + "}");
      json::Value rect;
      if (parsed && part(*parsed, rect) == InputResult::kDone) {
        outcome = act(w, rect);
        return true;
      }
    }
    for (const WindowView& c : w.children)
      if (visit(c)) return true;
    return false;
  };
  visit(tree.front());
  return outcome;
}

InputResult ClickPart(const WindowView& control, const json::Value& rect, double x, uint32_t modifiers) {
  std::optional<POINT> at = Aim(rect, control, x);
  if (!at) return InputResult::kNotShown;
  return Click(control.hwnd, *at, Button::kLeft, modifiers);
}

const json::Value* FindItem(const json::Value& items, const std::string& text) {
  for (const json::Value& item : items.items) {
    if (item["text"].text == text) return &item;
    if (const json::Value* found = FindItem(item["children"], text)) return found;
  }
  return nullptr;
}

}  // namespace

InputResult Press(HWND window, uint32_t command, bool arrow) {
  auto part = [&](const json::Value& state, json::Value& rect) {
    for (const json::Value& button : state["buttons"].items) {
      if (button["command"].Int(-1) != static_cast<int64_t>(command)) continue;
      rect = button["rect"];
      return InputResult::kDone;
    }
    return InputResult::kNoSuchItem;
  };
  // The arrow of a drop-down button is its right-hand end.
  return Act(window, part, [&](const WindowView& w, const json::Value& rect) {
    return ClickPart(w, rect, arrow ? 0.95 : 0.5, 0);
  });
}

InputResult Select(HWND window, const std::vector<int>& rows, bool add) {
  if (rows.empty()) return InputResult::kNoSuchItem;
  json::Value rects;
  auto part = [&](const json::Value& state, json::Value& first) {
    if (state["rows"].kind != json::Value::kArray) return InputResult::kNoSuchItem;
    rects.items.clear();
    for (int row : rows) {
      if (row < 0 || static_cast<size_t>(row) >= state["rows"].items.size()) return InputResult::kNotShown;
      rects.items.push_back(state["rows"][static_cast<size_t>(row)]["rect"]);
    }
    first = rects.items.front();
    return InputResult::kDone;
  };
  // A row is clicked near its left end, on its first column's text, where a click selects
  // whatever the list's extended style.
  return Act(window, part, [&](const WindowView& w, const json::Value&) {
    for (size_t i = 0; i < rects.items.size(); ++i) {
      InputResult r = ClickPart(w, rects.items[i], 0.05, add || i ? uint32_t{kControl} : 0u);
      if (r != InputResult::kDone) return r;
    }
    return InputResult::kDone;
  });
}

InputResult SelectItem(HWND window, std::u16string_view text) {
  std::string wanted = ToUtf8(text);
  auto part = [&](const json::Value& state, json::Value& rect) {
    const json::Value* item = FindItem(state["items"], wanted);
    if (!item) return InputResult::kNoSuchItem;
    rect = (*item)["rect"];
    return InputResult::kDone;
  };
  return Act(window, part, [&](const WindowView& w, const json::Value& rect) { return ClickPart(w, rect, 0.5, 0); });
}

}  // namespace zel::desktop
