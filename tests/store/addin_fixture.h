// The add-in's store object over the real store in a prefix of its own: the store server,
// the settings library (with the user's values as a test sets them), the progress window's
// libraries, and the host's main window with its folder tree, made by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageFolder.h"
#include "OEMessageStore.h"
#include "services_fixture.h"
#include "win/commctrl.h"
#include "win/msoeapi.h"
#include "win/objbase.h"

namespace zel::storetest {

// The host's window tree as the add-in finds it: a main window of the host's class, owned
// by this process, with a folder tree below it.
class HostWindows {
 public:
  HostWindows();
  ~HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;
  // Shows the folder tree with these names (top-level items) and selects the item named
  // pszSelected (none when null).
  void Show(const std::vector<std::u16string>& names, const char16_t* selected);
  void Select(const char16_t* name) { Show({name}, name); }
  HWND main() const { return main_; }
  HWND tree() const { return tree_; }

 private:
  HWND main_ = nullptr;
  HWND tree_ = nullptr;
};

// Fills a folder tree with these names (top-level items) and selects the item named
// `selected` (none when null).
void ShowFolders(HWND tree, const std::vector<std::u16string>& names, const char16_t* selected);

class AddinStoreTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The user's settings as the settings library keeps them.
  void SetSpamLocation(bool on);
  void SetSpamTag(const std::string& bytes);  // stored as 8-bit text, with its NUL
  // machine.ini's Version: 6 makes the host Windows Mail's system, 5 Outlook Express's.
  void SetWindowsVersion(const char* version);

  // The test's own view of the store.
  STOREFOLDERID InboxId();
  STOREFOLDERID MakeFolder(STOREFOLDERID parent, const char* name);
  IStoreFolder* Open(STOREFOLDERID id);  // owned by the fixture
  MESSAGEID Put(STOREFOLDERID folder, const std::string& text, DWORD state = MSG_UNREAD | MSG_RECEIVED);
  std::string Text(STOREFOLDERID folder, MESSAGEID id);  // "<none>" when it is not there
  std::vector<MESSAGEID> Ids(STOREFOLDERID folder);
  DWORD State(STOREFOLDERID folder, MESSAGEID id);
  std::string DatabasePath();
  std::string IntegrityCheck();  // SQLite's answer, "ok" when sound

  // What tagging makes of a text: the email object's own edit, as a peer computes it.
  static std::string Tagged(const std::string& text, const char* tag = "[SPAM]");

  IStoreNamespace* namespace_ = nullptr;
  std::vector<IStoreFolder*> opened_;
};

// A message with a Message-ID whose identity is id; the body holds a NUL byte.
std::string Message(const std::string& id, const std::string& subject = "Hello");

}  // namespace zel::storetest
