// Marking the selected messages as spam or not spam: what the store holds afterwards, the
// reports that arrive at the report server (as the user's settings ask), and the log.
#include <filesystem>

#include "ZelCommand.h"
#include "command_fixture.h"

namespace zel::plugintest {
namespace {

using storetest::Message;

class CommandMarkingTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    inbox_ = InboxId();
  }
  // Runs a command with the reports going to a server of its own; the reports that came.
  template <typename F>
  std::vector<std::string> Reported(F command) {
    ReportServer server(ReportDir());
    EXPECT_NE(server.port(), 0);
    PointReports(server.url());
    StartReporter();
    command();
    server.Stop();
    return Reports();
  }
  std::vector<std::string> Texts(STOREFOLDERID folder) {
    std::vector<std::string> texts;
    for (MESSAGEID id : Ids(folder)) texts.push_back(Text(folder, id));
    return texts;
  }
  STOREFOLDERID inbox_ = FOLDERID_INVALID;
};

// ---- mark as spam, with the automatic report on (the default) and off ----

class MarkAsSpamTest : public CommandMarkingTest, public ::testing::WithParamInterface<bool> {};

// Three of four Inbox messages selected: they move tagged into the spam folder, and with
// the automatic report on each arrives whole at the report server.
TEST_P(MarkAsSpamTest, TagsMovesAndReportsAsTheSettingSays) {
  const bool report = GetParam();
  const std::string texts[] = {Message("s1"), Message("s2", "Other"), Message("s3"), Message("s4", "Last")};
  std::vector<MESSAGEID> ids;
  for (const auto& text : texts) ids.push_back(Put(inbox_, text));
  if (!report) SetUserNumber("UserAutoReportSpam", 0);
  StartStore();
  ShowHost({texts[0], texts[1], texts[2], texts[3]}, u"Inbox");
  SelectRows({0, 2, 3});

  auto reports = Reported([] { EXPECT_TRUE(OnZelCommand(ID_ZEL_MARK_SPAM)); });
  EXPECT_EQ(Texts(gpOEMessageStore->GetJunkwardenId()),
            (std::vector<std::string>{Tagged(texts[0]), Tagged(texts[2]), Tagged(texts[3])}));
  EXPECT_EQ(Ids(inbox_), std::vector<MESSAGEID>{ids[1]});
  EXPECT_EQ(Text(inbox_, ids[1]), texts[1]);
  EXPECT_EQ(reports, report ? (std::vector<std::string>{texts[0], texts[2], texts[3]}) : std::vector<std::string>{});
  EXPECT_EQ(RecordsWith("3 messages were successfully markd as spam").size(), 1u);
  EXPECT_EQ(RecordsWith("The blocked messages were successfully reported").size(), report ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Report, MarkAsSpamTest, ::testing::Bool());

// The store cannot act (no folder selected in the folder tree): the user's verdict is
// still reported.
TEST_F(CommandMarkingTest, AFailedMarkingStillReports) {
  const std::string texts[] = {Message("f1"), Message("f2")};
  for (const auto& text : texts) Put(inbox_, text);
  StartStore();
  ShowHost({texts[0], texts[1]}, nullptr);
  SelectRows({0, 1});

  auto reports = Reported([] { OnMarkAsSpam(); });
  EXPECT_EQ(Texts(inbox_), (std::vector<std::string>{texts[0], texts[1]}));
  EXPECT_EQ(Texts(gpOEMessageStore->GetJunkwardenId()), std::vector<std::string>{});
  EXPECT_EQ(reports, (std::vector<std::string>{texts[0], texts[1]}));
  EXPECT_EQ(RecordsWith("Mark Messages as Spam failed").size(), 1u);
  EXPECT_EQ(RecordsWith("The blocked messages were successfully reported").size(), 1u);
}

// ---- mark as not spam in the spam folder, for each pair of report settings ----

struct NotSpamCase {
  DWORD headers, body;
  bool reported;  // a not-spam report (header block) per message
};

class MarkAsNotSpamTest : public CommandMarkingTest, public ::testing::WithParamInterface<NotSpamCase> {};

// Both on: the rescued messages get the not-spam report too. The report carries no body,
// and a spam report would tell the service the opposite of what the user said.
TEST_P(MarkAsNotSpamTest, MovesBackUntagsAndReportsTheHeaderBlock) {
  const NotSpamCase c = GetParam();
  const std::string texts[] = {Message("n1"), Message("n2", "Kept"), Message("n3", "Wanted")};
  STOREFOLDERID junk = MakeFolder(inbox_, "Junkwarden");
  std::vector<std::string> tagged;
  for (const auto& text : texts) {
    tagged.push_back(Tagged(text));
    Put(junk, tagged.back());
  }
  SetUserNumber("UserAutoReportHamHeaders", c.headers);
  SetUserNumber("UserAutoReportHamBody", c.body);
  StartStore();
  ASSERT_EQ(gpOEMessageStore->GetJunkwardenId(), junk);
  ShowHost(tagged, u"Junkwarden");
  SelectRows({0, 2});

  auto reports = Reported([] { EXPECT_TRUE(OnZelCommand(ID_ZEL_MARK_NOT_SPAM)); });
  // Untagged, with the user's verdict in the header.
  auto untagged = [](std::string text) {
    return text.insert(text.find("\r\n\r\n") + 2, "X-ZEL: Marked by the user\r\n");
  };
  EXPECT_EQ(Texts(inbox_), (std::vector<std::string>{untagged(texts[0]), untagged(texts[2])}));
  EXPECT_EQ(Texts(junk), std::vector<std::string>{tagged[1]});
  EXPECT_EQ(RecordsWith("2 messages were successfully marked as not spam").size(), 1u);
  if (c.reported) {
    EXPECT_EQ(reports, (std::vector<std::string>{HeaderReport(tagged[0]), HeaderReport(tagged[2])}));
    EXPECT_EQ(RecordsWith("The rescued messages were successfully reported").size(), 1u);
  } else {
    EXPECT_EQ(reports, std::vector<std::string>{});
  }
  EXPECT_EQ(RecordsWith("blocked messages").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, MarkAsNotSpamTest,
                         ::testing::Values(NotSpamCase{1, 0, true}, NotSpamCase{1, 1, true}, NotSpamCase{0, 0, false},
                                           NotSpamCase{0, 1, false}),
                         [](const ::testing::TestParamInfo<NotSpamCase>& info) {
                           return std::string(info.param.headers ? "Headers" : "NoHeaders") +
                                  (info.param.body ? "Body" : "NoBody");
                         });

// Without the store object the marking commands do nothing at all.
TEST_F(CommandMarkingTest, WithoutTheStoreNothingHappens) {
  const std::string text = Message("x1");
  Put(inbox_, text);
  ShowHost({text}, u"Inbox");
  SelectRows({0});
  auto reports = Reported([] {
    OnMarkAsSpam();
    OnMarkAsNotSpam();
  });
  EXPECT_EQ(reports, std::vector<std::string>{});
  EXPECT_EQ(Texts(inbox_), std::vector<std::string>{text});
  EXPECT_EQ(SelectedRows(), std::vector<int>{0});
  EXPECT_TRUE(host_->copies().empty());  // the selection was not even read
}

}  // namespace
}  // namespace zel::plugintest
