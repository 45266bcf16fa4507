// Adding the senders of the selected messages to the friends list: the folder test, the
// progress window above 20 messages, its cancel, and the box for a message without sender.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ProgressWnd.h"
#include "ZelCommand.h"
#include "ZelResources.h"
#include "command_fixture.h"
#include "zel/text.h"

namespace zel::plugintest {
namespace {

using zel::desktop::ModalView;

// A message from the sender (none when empty).
std::string From(int n, const std::string& sender) {
  return "Message-ID: <friend" + std::to_string(n) + "@example.org>\r\n" +
         (sender.empty() ? "" : "From: " + sender + "\r\n") + "Subject: Hello " + std::to_string(n) +
         "\r\n\r\nbody\r\n";
}

std::string Sender(int n) { return "sender" + std::to_string(n) + "@example.org"; }

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Polls until the condition holds, for at most five seconds.
template <typename F>
bool WaitFor(F condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::u16string TextOf(HWND window) {
  WCHAR text[512];
  int n = GetWindowTextW(window, text, 512);
  return std::u16string(text, n > 0 ? n : 0);
}

class CommandFriendsTest : public CommandTest {
 protected:
  // count messages, each with its own sender but those in `senderless`; all selected.
  void SelectMessages(int count, const std::vector<int>& senderless) {
    std::vector<std::string> rows;
    std::vector<int> all;
    for (int i = 0; i < count; ++i) {
      bool none = std::find(senderless.begin(), senderless.end(), i) != senderless.end();
      rows.push_back(From(i, none ? "" : "Person <" + Sender(i) + ">"));
      all.push_back(i);
    }
    ShowHost(rows, u"Inbox");
    SelectRows(all);
  }
  static std::vector<std::string> Senders(int count, const std::vector<int>& skipped) {
    std::vector<std::string> senders;
    for (int i = 0; i < count; ++i)
      if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) senders.push_back(Sender(i));
    return Sorted(senders);
  }
  static std::u16string String(UINT id) {
    WCHAR text[ZEL_MESSAGE_BOX_CCH];
    ZelLoadString(id, text, ZEL_MESSAGE_BOX_CCH);
    return text;
  }
};

// 20 messages show no progress window, 21 show one counting to 21. The last two have no
// sender: each gets a box owned by the host's main window; after a box the progress window
// is brought to the front again, even when the person had brought the host forward.
class FriendsProgressTest : public CommandFriendsTest, public ::testing::WithParamInterface<int> {};

TEST_P(FriendsProgressTest, ProgressAboveTwentyAndABoxForEachMessageWithoutSender) {
  const int count = GetParam();
  const bool progress = count > 20;
  StartStore();
  SelectMessages(count, {count - 2, count - 1});

  auto boxes = AnsweringBoxes([] { EXPECT_TRUE(OnZelCommand(ID_ZEL_ADD_FRIENDS)); },
                              [&](size_t k, const ModalView&) {
                                HWND window = FindWindowW(PRGS_WND_CLASS, nullptr);
                                EXPECT_EQ(window != nullptr, progress);
                                if (!window) return;
                                HWND label = FindWindowExW(window, nullptr, u"Static", nullptr);
                                EXPECT_NE(TextOf(label).find(u" / 21"), std::u16string::npos) << zel::ToUtf8(TextOf(label));
                                if (k == 0)
                                  SetForegroundWindow(HostMain());
                                else
                                  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));
                              });
  ASSERT_EQ(boxes.size(), 2u);
  for (const ModalView& box : boxes) {
    EXPECT_EQ(box.owner, HostMain());
    EXPECT_EQ(box.caption, String(301));
    EXPECT_EQ(box.text, String(303));
    ASSERT_EQ(box.items.size(), 1u);
    EXPECT_EQ(box.items[0].command, static_cast<uint32_t>(IDOK));
  }
  EXPECT_EQ(Friends(), Senders(count, {count - 2, count - 1}));
  EXPECT_TRUE(WaitFor([] { return FindWindowW(PRGS_WND_CLASS, nullptr) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Count, FriendsProgressTest, ::testing::Values(20, 21));

// The progress window has no cancel button for this command; the test gives the window the
// button's notification while the box of the third message is open. The fourth message's
// step learns of it: messages 4 and later are not added.
TEST_F(CommandFriendsTest, CancelBeforeTheFourthMessageAddsNoMore) {
  StartStore();
  SelectMessages(21, {2});
  auto boxes = AnsweringBoxes([] { OnAddToFriends(); }, [](size_t, const ModalView&) {
    HWND window = FindWindowW(PRGS_WND_CLASS, nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(PRGS_CANCEL_ID, BN_CLICKED), 0);
  });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Friends(), Senders(2, {}));
  EXPECT_TRUE(WaitFor([] { return FindWindowW(PRGS_WND_CLASS, nullptr) == nullptr; }));
}

// A sender list of two mailboxes gives two friends, each its own address.
TEST_F(CommandFriendsTest, EachAddressOfASenderListBecomesAFriend) {
  StartStore();
  ShowHost({From(1, "One <One@Example.org>, two@example.net"), From(2, "three@example.com")}, u"Inbox");
  SelectRows({0, 1});
  EXPECT_EQ(AnsweringBoxes([] { OnAddToFriends(); }).size(), 0u);
  EXPECT_EQ(Friends(), (std::vector<std::string>{"one@example.org", "three@example.com", "two@example.net"}));
}

// A folder that does not admit the command, or no store at all: nothing happens, not even
// the selection is read (the message without sender would have shown a box).
TEST_F(CommandFriendsTest, AFolderThatDoesNotAdmitTheCommandDoesNothing) {
  const char16_t* folders[] = {u"Sent Items", u"Outbox", u"Nowhere", nullptr};
  for (const char16_t* folder : folders) {
    SCOPED_TRACE(folder ? zel::ToUtf8(folder) : "no store");
    if (folder) StartStore();
    ShowHost({From(1, Sender(1)), From(2, "")}, folder ? folder : u"Inbox");
    SelectRows({0, 1});
    EXPECT_EQ(AnsweringBoxes([] { OnAddToFriends(); }).size(), 0u);
    EXPECT_EQ(Friends(), std::vector<std::string>{});
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(host_->copies().empty());
    delete gpOEMessageStore;
    gpOEMessageStore = nullptr;
  }
}

}  // namespace
}  // namespace zel::plugintest
