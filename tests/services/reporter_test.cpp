// The spam reporter end to end: a summary of a message, the report library found by the
// companion loader, the report address from the settings library, a real report server.
#include <filesystem>

#include "Rfc822Msg.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "report_server.h"
#include "services_fixture.h"

namespace zel::testing {
namespace {

const std::u16string kInstallDir = u"C:\\Program Files\\Corvane\\ZEL";

// Headers with an 8-bit subject and a NUL byte, a body with a bare CR, 8-bit bytes and a
// NUL byte.
const std::string kMessage = std::string(
    "From: Sender <sender@example.com>\r\n"
    "To: user@example.net\0cc\r\n"
    "Subject: Gr\xfc\xdf" "e\r\n"
    "Message-ID: <abc123@example.com>\r\n"
    "\r\n"
    "Body line one\r\n"
    "caf\xe9 \r\r\n"
    "\0after a NUL\r\n", 149);

class ReporterTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    Install("ZELSet.dll", kInstallDir);
    Install("RptSpam.dll", kInstallDir);
    SetInstallDir(&kInstallDir);
    gpCvLog = CreateDetailedLog();
    msg_ = CRfc822Msg::Create();
    ASSERT_NE(msg_, nullptr);
    ASSERT_EQ(msg_->SetMessage(kMessage.data(), static_cast<DWORD>(kMessage.size())), 0u);
  }
  void TearDown() override {
    if (msg_) msg_->Release();
    ServicesTest::TearDown();
  }
  void Point(const std::string& url) {
    for (const char* name : {"GlobalSpamReportHost", "GlobalNotSpamReportHost"}) {
      auto set = RunProgram(BinPath("zel-settings"), {"set", name, url});
      ASSERT_EQ(set.exitCode, 0) << set.err;
    }
  }
  std::string dir() const { return prefix_ + "/reports"; }
  CRfc822Msg* msg_ = nullptr;
};

TEST_F(ReporterTest, BothKindsArriveWithTheirExactBytes) {
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  Point(server.url());
  CSpamReporter reporter;
  ASSERT_TRUE(reporter.Init());
  EXPECT_TRUE(reporter.Report(msg_, TRUE));
  EXPECT_TRUE(reporter.Report(msg_, FALSE));
  auto lines = server.Stop();
  EXPECT_EQ(ReadFile(dir() + "/report-000001.eml"), kMessage);
  const std::string headers = kMessage.substr(0, kMessage.find("\r\n\r\n") + 2);
  EXPECT_EQ(ReadFile(dir() + "/report-000002.eml"), headers + "\r\n\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(std::to_string(kMessage.size()) + " bytes for /submit/zel50.asp"), std::string::npos);
  EXPECT_NE(lines[1].find(std::to_string(headers.size() + 4) + " bytes for /submit/zel50.asp"), std::string::npos);
}

TEST_F(ReporterTest, FailuresAreReportedAsNotDelivered) {
  {
    // The server answers with an error, then is gone.
    ReportServer refusing(dir(), /*fail=*/true);
    Point(refusing.url());
    CSpamReporter reporter;
    ASSERT_TRUE(reporter.Init());
    EXPECT_FALSE(reporter.Report(msg_, TRUE));
    refusing.Stop();
    EXPECT_FALSE(reporter.Report(msg_, FALSE));
    EXPECT_FALSE(reporter.Report(nullptr, TRUE));
  }
  // No report library anywhere the loader looks.
  std::filesystem::remove(HostPath(kInstallDir + u"\\RptSpam.dll"));
  {
    CSpamReporter missing;
    EXPECT_FALSE(missing.Init());
    EXPECT_FALSE(missing.Report(msg_, TRUE));
    EXPECT_EQ(RecordsWith("Load ReportSpam dll failed, err=126").size(), 1u);
  }
  // A library without the export (each reporter is gone before its file is replaced:
  // a loaded library's file is not to be written).
  Install("lumoplf.dll", kInstallDir, "RptSpam.dll");
  {
    CSpamReporter noExport;
    EXPECT_FALSE(noExport.Init());
    EXPECT_EQ(RecordsWith("Get ReportSpam ProcAddress failed, err=127").size(), 1u);
  }
  // The report library, but no settings library: no report, nothing more logged here.
  Install("RptSpam.dll", kInstallDir);
  std::filesystem::remove(HostPath(kInstallDir + u"\\ZELSet.dll"));
  CSpamReporter noSettings;
  EXPECT_FALSE(noSettings.Init());
  EXPECT_FALSE(noSettings.Report(msg_, FALSE));
}

TEST_F(ReporterTest, MailToolSendsThroughTheReporter) {
  WriteFile(prefix_ + "/message.eml", kMessage);
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  Point(server.url());
  auto sent = RunProgram(BinPath("zel-mail"), {"report", prefix_ + "/message.eml", "--spam", "--send"});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_EQ(sent.out, "zel-mail: spam report delivered\n");
  server.Stop();
  EXPECT_EQ(ReadFile(dir() + "/report-000001.eml"), kMessage);

  // The server is gone: one line says so, and the exit status tells.
  auto failed = RunProgram(BinPath("zel-mail"), {"report", prefix_ + "/message.eml", "--not-spam", "--send"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "zel-mail: not-spam report not delivered: the report library did not deliver it "
                        "(the log: zel-log show --exe zel-mail)\n");
}

}  // namespace
}  // namespace zel::testing
