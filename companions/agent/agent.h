// What the agent's commands share: the named event, the messages it sends to the client,
// and the files it keeps in the prefix.
#pragma once

#include <string>
#include <vector>

#include "tool.h"
#include "win/windows.h"

namespace zel::agent {

// Created by the agent; the add-in sets it once it has made its spam folder.
inline constexpr const WCHAR* kFolderEvent = u"Global\\{79DC7B17-DF35-4fe5-A5FA-03B4E64E649B}-ZEL";
// Posted to the client's main windows, wParam the new message's store id.
inline constexpr UINT kInboxNewMail = WM_USER + 1680;      // 2704
inline constexpr UINT kJunkwardenNewMail = WM_USER + 1681;  // 2705
inline constexpr const WCHAR* kMainWindowClass = u"Outlook Express Browser Class";

// zel-agent deliver FILE... [--spam] [--to-spam-folder]; answers the exit code.
int Deliver(const tool::Args& args);

}  // namespace zel::agent
