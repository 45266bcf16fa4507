// Message boxes: nothing is drawn; the box is put on the desktop with its caption, text
// and buttons, and waits modally there for a person's answer.
#include <algorithm>
#include <memory>
#include <string_view>

#include "user32/desktop.h"
#include "user32/modal.h"

using namespace zel::desktop;

namespace {

// One button of a box: the id that MessageBoxW returns when it is chosen, and the label shown on
// it.
struct ButtonName {
  int id;
  std::u16string_view text;
};

// The buttons of each MB_TYPEMASK value, in the order they stand.
const std::vector<ButtonName>* ButtonsOf(UINT type) {
  // The array is indexed by the MB_TYPEMASK value itself, so the sets must stay in the order of
  // those values. A type past the last set gives nullptr, and MessageBoxW then fails with
  // ERROR_INVALID_PARAMETER.
  static const std::vector<ButtonName> kSets[] = {
      {{IDOK, u"OK"}},
      {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}},
      {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}},
      {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}},
      {{IDYES, u"Yes"}, {IDNO, u"No"}},
      {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}},
      {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"Try Again"}, {IDCONTINUE, u"Continue"}},
  };
  UINT set = type & MB_TYPEMASK;
  return set < std::size(kSets) ? &kSets[set] : nullptr;
}

// Copies at most `max` units and sets `length` to the number copied, with no terminator written.
// Example: a text of 10 units with max 4 keeps the first 4, and length becomes 4.
void Copy(std::u16string_view from, char16_t* to, uint32_t& length, uint32_t max) {
  length = static_cast<uint32_t>(std::min<size_t>(from.size(), max));
  std::copy_n(from.data(), length, to);
}

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  const std::vector<ButtonName>* buttons = ButtonsOf(uType);
  if (!buttons) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  HWND owner = nullptr;
  if (hWnd) {
    owner = GetAncestor(hWnd, GA_ROOT);
    if (!owner) return 0;
  }
  auto box = std::make_unique<ModalEntry>();
  box->kind = kBoxModal;
  box->owner = ToValue(owner);
  Copy(lpCaption ? std::u16string_view(lpCaption) : u"Error", box->caption, box->captionLength, kNameMax);
  Copy(lpText ? std::u16string_view(lpText) : u"", box->text, box->textLength, kModalTextMax);
  for (const ButtonName& b : *buttons) {
    ModalItem& item = box->items[box->itemCount++];
    item.command = static_cast<uint32_t>(b.id);
    Copy(b.text, item.text, item.textLength, kItemTextMax);
  }
  // Shifting the MB_DEFMASK bits right by 8 gives the default button's position (0, 1, 2). A
  // position past the last button is clamped to it. Example: MB_DEFBUTTON3 on MB_OKCANCEL gives 2,
  // which is clamped to 1 (Cancel).
  size_t defaultButton = std::min<size_t>((uType & MB_DEFMASK) >> 8, buttons->size() - 1);
  // Escape answers IDCANCEL when the set has Cancel, IDOK when OK is the only button, and 0
  // otherwise. A 0 does not end the loop, so Escape does nothing on Yes/No or Abort/Retry/Ignore.
  int escape = 0;
  for (const ButtonName& b : *buttons)
    if (b.id == IDCANCEL) escape = IDCANCEL;
  if (buttons->size() == 1) escape = IDOK;

  // The owner is disabled before anyone can see the box.
  bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
  uint32_t slot = OpenModal(*box);
  // On failure the owner is enabled again only if this call disabled it. EnableWindow returns
  // whether the owner was already disabled, so an owner that was disabled before stays disabled.
  if (slot == kNoSlot) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return 0;
  }
  // Only WM_KEYDOWN of Enter or Escape can end the loop. Enter answers with the default button's
  // id and Escape with `escape`, and the loop ends only when the answer is nonzero.
  auto keys = [&](const MSG& msg, int32_t& answer) {
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.wParam == VK_RETURN) answer = (*buttons)[defaultButton].id;
    if (msg.wParam == VK_ESCAPE) answer = escape;
    return answer != 0;
  };
  bool quit;
  // MSGF_MESSAGEBOX shows each message to the thread's WH_MSGFILTER hooks first, and mouse presses
  // do not end the box. After WM_QUIT the answer is 0, and that 0 is what MessageBoxW returns.
  int32_t answer = RunModal(slot, keys, quit, ModalOptions{MSGF_MESSAGEBOX, false});
  // The entry leaves the desktop before the owner is enabled, which reverses the order of opening.
  CloseModal(slot);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  return answer;
}
