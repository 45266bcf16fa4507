// Pictures of the desktop as a person would see it: window frames with captions, the
// controls as their state describes them (toolbars with their pictures, list rows, tree
// items, progress bars, buttons, labels), and the open pop-up menus and message boxes.
// Drawing only: what the controls show comes from their state, never from their code.
#pragma once

#include <string>

#include "win/windows.h"
#include "zel/desktop.h"

namespace zel::picture {

// The height of the caption bar drawn above a top-level window with WS_CAPTION, and the
// width of the frame line around it.
constexpr int kCaptionHeight = 24;
constexpr int kFrame = 1;

// The background of windows and toolbars (the "button face" of the classic palette).
constexpr uint32_t kFaceColor = 0xf0f0f0;
// A progress bar's fill when it was given no colour.
constexpr uint32_t kBarColor = 0x06b025;

// Draws the desktop (a screen of the given size) or, with `only`, that window with its
// frame and its children, with the view's states (Look(true)), into a PNG file. Throws
// std::runtime_error when the file cannot be written or the window is not in the view.
void Snapshot(const desktop::DesktopView& view, HWND only, int screenWidth, int screenHeight, const std::string& path);

// Frees the caches of the font libraries, for a program that draws no more (a leak check
// at its exit then sees nothing of them).
void LetGoOfFonts();

}  // namespace zel::picture
