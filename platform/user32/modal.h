// The modal loops of pop-up menus, message boxes and dialogs: an entry on the shared desktop that
// shows what is open, and a loop on the owner thread that runs its other messages until a
// person answers.
#pragma once

#include <functional>

#include "user32/desktop.h"

namespace zel::desktop {

// Puts the calling thread's menu or box on the desktop; kNoSlot (ERROR_NOT_ENOUGH_MEMORY)
// when the table is full. The entry's kind, owner and contents come from `contents`.
uint32_t OpenModal(const ModalEntry& contents);
void CloseModal(uint32_t slot);
// Shows new contents (caption, text, items) of the calling thread's open entry; with
// `rearm`, an answer taken is forgotten so that the entry waits for the next one (a
// dialog that stays open after each of a person's answers).
void UpdateModal(uint32_t slot, const ModalEntry& contents, bool rearm);

// How a loop treats what it takes besides the keyboard.
struct ModalOptions {
  int filter = -1;          // the WH_MSGFILTER code each message is shown to first; -1: none
  bool pressEnds = false;   // a mouse press ends the loop unanswered and goes nowhere
};

// Runs the calling thread's messages until the entry is answered, and answers with it.
// Each message is first shown to the thread's WH_MSGFILTER hooks (options.filter), which
// may keep it from the loop. Keyboard messages go to `keys` instead of their windows (the
// menu or the box has the keyboard); it sets the answer and returns true to end the loop.
// With options.pressEnds a mouse press, which can only be outside the menu, ends the loop
// with 0 and is not given to any window (nor its WM_PARENTNOTIFY). WM_QUIT ends it too:
// the quit is posted again, `quit` is set and the answer is 0.
int32_t RunModal(uint32_t slot, const std::function<bool(const MSG&, int32_t&)>& keys, bool& quit,
                 const ModalOptions& options = {});
// Ends the loop of the calling thread's entry unanswered (0).
void EndModal(uint32_t slot);

}  // namespace zel::desktop
