// "Static": a label. Its text is the window's text; its colours are whatever its parent
// answers to WM_CTLCOLORSTATIC, which Windows asks each time the label paints and which
// the label's state asks here, since the desktop's pictures are drawn from that state.
#include "gdi32/objects.h"
#include "user32/classes.h"
#include "user32/controls.h"
#include "zel/controlstate.h"

namespace zel::desktop {
namespace {

struct StaticState {
  HFONT font = nullptr;
};

ControlTable<StaticState>& Statics() {
  static auto* table = new ControlTable<StaticState>;
  return *table;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = Statics().Track(hwnd, message);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SETFONT:
      state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// "background" and "color" from the parent's answer to WM_CTLCOLORSTATIC: the brush it
// gives (null when it gives none or a hollow one: the parent shows through) and the text
// colour it set on the device context (null when it set none).
void AppendColors(HWND hwnd, std::string& json) {
  std::optional<COLORREF> background, color;
  HWND parent = GetParent(hwnd);
  if (HDC dc = parent ? GetDC(hwnd) : nullptr) {
    auto brush = SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    background = gdi::BrushColor(reinterpret_cast<HGDIOBJ>(brush), dc);
    if (auto context = gdi::LookupDeviceContext(dc); context && context->textColorSet) color = context->textColor;
    ReleaseDC(hwnd, dc);
  }
  AppendJsonKey(json, "background");
  if (background) AppendJsonColor(json, *background);
  else json += "null";
  AppendJsonKey(json, "color");
  if (color) AppendJsonColor(json, *color);
  else json += "null";
}

bool WriteStaticState(HWND hwnd, std::string& json) {
  if (!Statics().Find(hwnd)) return false;
  AppendJsonKey(json, "kind");
  json += "\"static\"";
  AppendJsonKey(json, "text");
  AppendJsonText(json, WindowText(hwnd));
  AppendJsonKey(json, "align");
  switch (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) {
    case SS_CENTER: json += "\"center\""; break;
    case SS_RIGHT: json += "\"right\""; break;
    default: json += "\"left\""; break;
  }
  AppendColors(hwnd, json);
  return true;
}

void RegisterStatic() {
  RegisterControlClass(u"Static", StaticProc, 0);
  RegisterStateWriter(WriteStaticState);
}

SystemClassRegistrar registrar(&RegisterStatic);

}  // namespace
}  // namespace zel::desktop
