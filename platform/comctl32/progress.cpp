// "msctls_progress32": a bar filled from its low end to its position.
#include <algorithm>
#include <utility>

#include "user32/classes.h"
#include "user32/controls.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"

namespace zel::desktop {
namespace {

// Per-window bar state. Low and high may come in either order, and every position is kept between
// the smaller and the larger of them.
struct ProgressState {
  int low = 0, high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
};

// Created on first use and never deleted; each message looks up its window's state here.
ControlTable<ProgressState>& Bars() {
  static auto* table = new ControlTable<ProgressState>;
  return *table;
}

// Orders the bounds before clamping so that reversed ranges work: with low 100 and high 0,
// position 150 becomes 100.
int Clamp(const ProgressState& s, int pos) {
  return std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
}

// The range's 16-bit halves, as PBM_SETRANGE and PBM_SETRANGE32 answer it.
LRESULT OldRange(const ProgressState& s) { return MAKELONG(s.low, s.high); }

// The new bounds are stored before the position is clamped, so the position fits them: with range
// 0..100 and position 80, setting 0..50 moves it to 50.
LRESULT SetRange(ProgressState& s, int low, int high) {
  LRESULT old = OldRange(s);
  s.low = low;
  s.high = high;
  s.pos = Clamp(s, s.pos);
  return old;
}

LRESULT MoveTo(ProgressState& s, int pos) {
  int old = s.pos;
  s.pos = Clamp(s, pos);
  return old;
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null result means no state is kept for this window, so the message gets default handling.
  auto state = Bars().Track(hwnd, message);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  ProgressState& s = *state;
  switch (message) {
    case PBM_SETRANGE:
      // Both halves are read as unsigned 16-bit values, so this form only sets ranges within
      // 0..65535.
      return SetRange(s, static_cast<WORD>(LOWORD(lParam)), static_cast<WORD>(HIWORD(lParam)));
    case PBM_SETRANGE32:
      return SetRange(s, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {s.low, s.high};
      // A nonzero wParam asks for the low bound, zero for the high one.
      return wParam ? s.low : s.high;
    case PBM_SETPOS:
      return MoveTo(s, static_cast<int>(wParam));
    case PBM_DELTAPOS:
      return MoveTo(s, s.pos + static_cast<int>(wParam));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP:
      return std::exchange(s.step, static_cast<int>(wParam));
    case PBM_GETSTEP:
      return s.step;
    case PBM_STEPIT: {
      int old = s.pos;
      int next = s.pos + s.step;
      // Stepping past one end wraps to the other: with range 0..100, position 95 and step 10 gives
      // 5; position 3 and step -10 gives 93. Clamp still catches steps wider than the range.
      if (next > std::max(s.low, s.high)) next = std::min(s.low, s.high) + (next - std::max(s.low, s.high));
      else if (next < std::min(s.low, s.high)) next = std::max(s.low, s.high) - (std::min(s.low, s.high) - next);
      s.pos = Clamp(s, next);
      return old;
    }
    case PBM_SETBARCOLOR:
      return static_cast<LRESULT>(std::exchange(s.bar, static_cast<COLORREF>(lParam)));
    case PBM_GETBARCOLOR:
      return static_cast<LRESULT>(s.bar);
    case PBM_SETBKCOLOR:
      return static_cast<LRESULT>(std::exchange(s.back, static_cast<COLORREF>(lParam)));
    case PBM_GETBKCOLOR:
      return static_cast<LRESULT>(s.back);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WriteProgressState(HWND hwnd, std::string& json) {
  auto state = Bars().Find(hwnd);
  if (!state) return false;
  AppendJsonKey(json, "kind");
  json += "\"progress\"";
  AppendJsonKey(json, "range");
  json += '[' + std::to_string(state->low) + ',' + std::to_string(state->high) + ']';
  AppendJsonKey(json, "pos");
  json += std::to_string(state->pos);
  AppendJsonKey(json, "smooth");
  json += (GetWindowLongW(hwnd, GWL_STYLE) & PBS_SMOOTH) ? "true" : "false";
  AppendJsonKey(json, "barColor");
  // The default colour is written as null.
  if (state->bar == CLR_DEFAULT) json += "null";
  else AppendJsonColor(json, state->bar);
  return true;
}

void RegisterProgress() {
  RegisterControlClass(PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW);
  RegisterStateWriter(WriteProgressState);
}

SystemClassRegistrar registrar(&RegisterProgress);

}  // namespace
}  // namespace zel::desktop
