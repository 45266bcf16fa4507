// The dispatcher of the add-in's menu: identifiers that name no command are refused and
// change nothing.
#include "ZelCommand.h"
#include "command_fixture.h"

namespace zel::plugintest {
namespace {

using storetest::Message;

TEST_F(CommandTest, IdentifiersThatAreNoCommandReturnFalseAndDoNothing) {
  STOREFOLDERID inbox = InboxId();
  const std::string texts[] = {Message("d1"), "Subject: no sender\r\n\r\nbody\r\n"};
  MESSAGEID id = Put(inbox, texts[0]);
  StartStore();
  ShowHost({texts[0], texts[1]}, u"Inbox");
  SelectRows({0, 1});
  ReportServer server(ReportDir());
  ASSERT_NE(server.port(), 0);
  PointReports(server.url());
  StartReporter();

  // The menu-bar entry itself, the gaps of the table, and its neighbours.
  for (UINT uId : {0u, 1u, 50000u, 50001u, 50005u, 50007u, 50009u, 40124u}) {
    SCOPED_TRACE(uId);
    EXPECT_EQ(AnsweringBoxes([uId] { EXPECT_FALSE(OnZelCommand(uId)); }).size(), 0u);
  }
  EXPECT_EQ(server.Stop(), std::vector<std::string>{});
  EXPECT_EQ(Ids(inbox), std::vector<MESSAGEID>{id});
  EXPECT_EQ(Text(inbox, id), texts[0]);
  EXPECT_EQ(Ids(gpOEMessageStore->GetJunkwardenId()), std::vector<MESSAGEID>{});
  EXPECT_EQ(Friends(), std::vector<std::string>{});
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(host_->copies().empty());
  EXPECT_EQ(RecordsWith("ZelCommand").size(), 0u);
}

}  // namespace
}  // namespace zel::plugintest
