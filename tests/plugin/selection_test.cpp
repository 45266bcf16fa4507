// The messages the user selected, read through the host's copy command one row at a time:
// the result, the selection afterwards, the user's clipboard, and what is logged.
#include <gtest/gtest.h>

#include "OEMessages.h"
#include "OEWindows.h"
#include "ZelLog.h"
#include "host_fixture.h"
#include "services_fixture.h"

namespace {

using zel::plugintest::ClipboardContents;
using zel::plugintest::OEHost;

// A whole message (every field the summary reads is there, so its text stays as given)
// with a NUL byte in its body.
std::string Message(const std::string& id) {
  return "Message-ID: <" + id + "@example.org>\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\nFrom: a@example.org\r\n"
         "Subject: " + id + "\r\n\r\nbody of " + id + std::string("\0", 1) + " after a NUL\r\n";
}

class Selection : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setConfig(true, u"Severity", 1);  // warnings are below the default level
    gpCvLog = CreateDetailedLog();
  }
  void TearDown() override {
    for (int i = 0; i < list_.GetSize(); ++i) list_[i]->Release();
    list_.RemoveAll();
    gpCvLog = nullptr;
    ServicesTest::TearDown();
  }
  // Each summary as its row and its message's text.
  std::vector<std::pair<int, std::string>> Read() {
    std::vector<std::pair<int, std::string>> read;
    for (int i = 0; i < list_.GetSize(); ++i) {
      CZelEmail* email = list_[i]->GetEmail();
      read.emplace_back(list_[i]->GetItemIndex(),
                        email ? std::string(email->GetRawMessage(), email->GetRawMessageLength()) : "<no email>");
    }
    return read;
  }
  UINT MessageFormat() { return RegisterClipboardFormatW(RFC822_CLIPBOARD_FORMAT); }

  CRfc822MsgArray list_;
};

TEST_F(Selection, NothingSelectedGivesAnEmptyListAndLeavesAllAsItWas) {
  OEHost host;
  for (int i = 0; i < 3; ++i) host.AddRow(Message("m" + std::to_string(i)));
  // A focused row that is not selected keeps its focus.
  LVITEMW focus{};
  focus.stateMask = focus.state = LVIS_FOCUSED;
  SendMessageW(host.listView(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&focus));
  ClipboardContents user = {{CF_UNICODETEXT, std::string("h\0i\0\0\0", 6)}};
  ASSERT_TRUE(zel::plugintest::SetClipboard(user));

  GetSelectedMessages(&list_);
  EXPECT_EQ(list_.GetSize(), 0);
  EXPECT_TRUE(host.SelectedRows().empty());
  EXPECT_EQ(host.FocusedRow(), 1);
  EXPECT_TRUE(host.copies().empty());
  EXPECT_EQ(zel::plugintest::ReadClipboard()[0], user[0]);
}

TEST_F(Selection, AMessageTheHostCannotCopyIsDroppedAndItsRowUnselected) {
  OEHost host;
  host.AddRow(Message("first"));
  host.AddRow(std::nullopt);  // the host cannot copy this one
  host.AddRow(Message("unselected"));
  host.AddRow(Message("third"));
  host.Select({0, 1, 3});

  GetSelectedMessages(&list_);
  using Read = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(this->Read(), (Read{{0, Message("first")}, {3, Message("third")}}));  // NUL bytes and all
  EXPECT_EQ(host.SelectedRows(), (std::vector<int>{0, 3}));
  EXPECT_EQ(host.FocusedRow(), 3);
  // One copy command per selected row, sent as the host's accelerator sends it, with the
  // keyboard focus on the list view.
  ASSERT_EQ(host.copies().size(), 3u);
  for (const OEHost::Copy& copy : host.copies()) {
    EXPECT_EQ(copy.wParam, 105660u);
    EXPECT_EQ(copy.lParam, 0);
    EXPECT_EQ(copy.focus, host.listView());
  }
  EXPECT_EQ(host.copies()[1].row, -1);
  EXPECT_EQ(RecordsWith("GetClipboardData failed! ErrorCode: 1168").size(), 1u);  // ERROR_NOT_FOUND
  EXPECT_TRUE(zel::plugintest::ReadClipboard().empty());  // no message text stays behind
}

// What the user had copied (in every format, in its order) is there again afterwards; a
// message the user had copied from the host is never taken for a row's message.
TEST_F(Selection, TheUsersClipboardIsBackAfterwards) {
  UINT custom = RegisterClipboardFormatW(u"Zel Test Private Bytes");
  ClipboardContents user = {{CF_UNICODETEXT, std::string("c\0o\0p\0y\0\0\0", 10)},
                            {custom, std::string("\0\1\2\0", 4)},
                            {MessageFormat(), Message("copied by the user")},
                            {CF_TEXT, std::string("copy\0", 5)}};
  ASSERT_TRUE(zel::plugintest::SetClipboard(user));
  OEHost host;
  host.AddRow(std::nullopt);
  host.AddRow(Message("second"));
  host.Select({0, 1});

  GetSelectedMessages(&list_);
  using Read = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(this->Read(), (Read{{1, Message("second")}}));
  ClipboardContents after = zel::plugintest::ReadClipboard();
  after.resize(std::min(after.size(), user.size()));  // the text formats converted from the others follow
  EXPECT_EQ(after, user);
}

// Another program holds the clipboard through the command: nothing is read and what it
// put there is left alone.
TEST_F(Selection, AClipboardHeldElsewhereIsLeftAlone) {
  ClipboardContents theirs = {{CF_UNICODETEXT, std::string("t\0h\0e\0i\0r\0s\0\0\0", 14)}};
  zel::testing::Child holder = zel::testing::Child::Start([&](int in, int out) {
    if (!zel::plugintest::SetClipboard(theirs) || !OpenClipboard(nullptr)) return 1;
    zel::testing::Child::Write(out, 'o');
    zel::testing::Child::Read(in);
    return CloseClipboard() ? 0 : 2;
  });
  ASSERT_EQ(zel::testing::Child::Read(holder.fromChild), 'o');
  OEHost host;
  host.AddRow(Message("first"));
  host.Select({0});
  GetSelectedMessages(&list_);
  zel::testing::Child::Write(holder.toChild, 'c');
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_EQ(list_.GetSize(), 0);
  EXPECT_EQ(RecordsWith("OpenClipboard failed! ErrorCode: 5").size(), 1u);  // ERROR_ACCESS_DENIED
  EXPECT_EQ(zel::plugintest::ReadClipboard()[0], theirs[0]);
}

TEST_F(Selection, WithoutTheHostsWindowsNothingIsRead) {
  GetSelectedMessages(&list_);
  EXPECT_EQ(list_.GetSize(), 0);
  EXPECT_EQ(RecordsWith("(Warning)$").size(), 1u);
  EXPECT_EQ(RecordsWith("GetOEMainWindow failed!").size(), 1u);

  OEHost host;  // a main window without its message view
  DestroyWindow(host.view());
  GetSelectedMessages(&list_);
  EXPECT_EQ(list_.GetSize(), 0);
  EXPECT_EQ(RecordsWith("Message View Window not found").size(), 1u);
  EXPECT_EQ(RecordsWith("GetOEMsgListViewWindow failed!").size(), 1u);
  EXPECT_FALSE(ReadSelectedMessage(host.main(), nullptr, nullptr));
}

}  // namespace
