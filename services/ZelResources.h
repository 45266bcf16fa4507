// The add-in's texts and pictures: strings, bitmaps and message boxes by number from the
// resource library "zelres.dll", loaded on the first request and kept until unloaded.
#pragma once

#include "win/windows.h"
#include "win/winuser.h"

#define ZEL_RESOURCE_LIBRARY W("zelres.dll")
#define ZEL_MESSAGE_BOX_CCH 261

// The resource library's handle (loading it on first use), or NULL when no candidate loads.
// A handle of a data-file load is marked as such (LDR_IS_DATAFILE).
HMODULE ZelGetResourceLibrary();
// Loads a string into the buffer (emptied first); TRUE when a string was loaded.
BOOL ZelLoadString(UINT uId, LPWSTR pszBuffer, int cchBuffer);
// A bitmap of the resource library, or NULL; the caller deletes it.
HBITMAP ZelLoadBitmap(UINT uId);
// Shows a message box with the texts of two strings; the box's result, or 0 without a
// box when the text string is empty or missing.
int ZelMessageBox(HWND hOwner, UINT uTextId, UINT uCaptionId, UINT uType);
// Frees the resource library (the add-in's teardown).
void ZelUnloadResources();
