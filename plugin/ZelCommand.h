// The add-in's commands: the dispatcher of the add-in's menu and the marking, friends and
// report commands over the messages selected in the host's list.
#pragma once

#include "OEMessages.h"
#include "win/windows.h"

#define ID_ZEL_MENUBAR_ENTRY 50000
#define ID_ZEL_MARK_NOT_SPAM 50002
#define ID_ZEL_MARK_SPAM 50003
#define ID_ZEL_ADD_FRIENDS 50004
#define ID_ZEL_SETTINGS 50006
#define ID_ZEL_HELP 50008

BOOL OnZelCommand(UINT uId);
void OnMarkAsSpam();
void OnMarkAsNotSpam();
void OnAddToFriends();
void ReportSpam(CRfc822MsgArray* pList, BOOL bAsSpam);
