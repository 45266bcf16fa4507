// The add-in's menu-bar entry and menu (being built).
#include "OEMenuBar.h"

void HookOEMenuBar() {}
void UnhookOEMenuBar() {}
void ShowZelMenu(POINT pt, HWND hOwner) {}
