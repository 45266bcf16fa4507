// Leaving the mail client: the product's settings page through the suite's shell program,
// and the suite's help file through the HTML Help control, loaded late.
#pragma once

#include "win/windows.h"

DWORD OnViewSettings();
DWORD OnViewHelp();
HWND CallHtmlHelp(HWND hOwner, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
