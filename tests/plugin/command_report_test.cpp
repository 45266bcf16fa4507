// Reporting a list of selected messages: every message goes to the report server, spam
// reports with their whole text and not-spam reports with their header block; one
// outcome line for the list.
#include <memory>

#include "SpamReporter.h"
#include "ZelCommand.h"
#include "ZelLog.h"
#include "command_fixture.h"

namespace zel::plugintest {
namespace {

class CommandReportTest : public CommandTest {
 protected:
  void TearDown() override {
    for (int i = 0; i < list_.GetSize(); ++i) list_[i]->Release();
    list_.RemoveAll();
    CommandTest::TearDown();
  }
  void Add(const std::string& text) {
    CRfc822Msg* msg = CRfc822Msg::Create();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->SetMessage(text.data(), static_cast<DWORD>(text.size())), 0u);
    list_.Add(msg);
  }
  CRfc822MsgArray list_;
};

TEST_F(CommandReportTest, EveryMessageIsReportedAndOneLineTellsTheOutcome) {
  const std::string texts[] = {storetest::Message("r1"), storetest::Message("r2", "Second"),
                               storetest::Message("r3")};
  for (const auto& text : texts) Add(text);
  {
    ReportServer server(ReportDir());
    ASSERT_NE(server.port(), 0);
    PointReports(server.url());
    StartReporter();
    ReportSpam(&list_, TRUE);
    ReportSpam(&list_, FALSE);
    EXPECT_EQ(server.Stop().size(), 6u);
  }
  EXPECT_EQ(Reports(), (std::vector<std::string>{texts[0], texts[1], texts[2], HeaderReport(texts[0]),
                                                 HeaderReport(texts[1]), HeaderReport(texts[2])}));
  EXPECT_EQ(RecordsWith("The blocked messages were successfully reported").size(), 1u);
  EXPECT_EQ(RecordsWith("The rescued messages were successfully reported").size(), 1u);
  EXPECT_EQ(RecordsWith("failed").size(), 0u);
}

// A refused report does not stop the others; no reporter at all fails every report.
TEST_F(CommandReportTest, AFailedReportStillReportsTheRestAndSaysSo) {
  Add(storetest::Message("f1"));
  Add(storetest::Message("f2"));
  {
    ReportServer refusing(ReportDir(), /*fail=*/true);
    ASSERT_NE(refusing.port(), 0);
    PointReports(refusing.url());
    StartReporter();
    ReportSpam(&list_, TRUE);
    auto lines = refusing.Stop();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("refused ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("refused ", 0), 0u);
  }
  EXPECT_EQ(RecordsWith("Reporting blocked messages failed!").size(), 1u);

  StopReporter();
  ReportSpam(&list_, FALSE);
  EXPECT_EQ(RecordsWith("Reporting rescued messages failed!").size(), 1u);
  EXPECT_EQ(RecordsWith("successfully reported").size(), 0u);
}

}  // namespace
}  // namespace zel::plugintest
