// The finders of the host's windows: main window, message list view, toolbar, menu bar and
// folder tree, by class, control identifier and shape. They hold no state; each call
// searches anew. Those taking a main window find it themselves when given null.
#pragma once

#include "win/windows.h"

HWND GetOEMainWindow();
HWND GetOEMsgListViewWindow(HWND hMainWnd);
HWND GetOEToolbarWindow(HWND hMainWnd);
HWND GetOEMenubarWindow(HWND hMainWnd);
HWND GetOETreeViewWindow(HWND hMainWnd);
