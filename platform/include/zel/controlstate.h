// What a control shows, for a person's eyes (zel-desktop windows --json, snapshot) and
// hands (press a toolbar button, select a row): each control module registers one writer
// that answers for its own windows with the control's state as JSON object members. The
// writer runs on the thread that owns the window; the desktop asks that thread for it.
#pragma once

#include <string>

#include "win/windows.h"

namespace zel::desktop {

// Appends the state of a window this writer knows as JSON members without the enclosing
// braces (e.g. "\"range\":[0,100],\"pos\":3") and returns true; false for other windows.
using StateWriter = bool (*)(HWND hwnd, std::string& json);

// Registers a writer once per process (the module's first class registration does it).
void RegisterStateWriter(StateWriter writer);

// The state of a window of this thread from the first writer that knows it; false when
// none does (a plain window: its class, text and rectangle say all).
bool WriteControlState(HWND hwnd, std::string& json);

}  // namespace zel::desktop
