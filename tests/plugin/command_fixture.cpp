// The commands' test prefix.
#include "command_fixture.h"

#include <filesystem>
#include <sstream>

#include "SpamReporter.h"
#include "ZelLog.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

const std::u16string kProduct = u"C:\\Program Files\\Corvane\\ZEL";

}  // namespace

void CommandTest::SetUp() {
  AddinStoreTest::SetUp();
  Install("RptSpam.dll", kProduct);
  SetInstallDir(&kProduct);
  setConfig(true, u"Severity", 1);  // the commands' outcomes are Normal records
  gpCvLog = CreateDetailedLog();
}

void CommandTest::TearDown() {
  StopReporter();
  delete gpOEMessageStore;
  gpOEMessageStore = nullptr;
  AddinStoreTest::TearDown();
}

void CommandTest::SetUserNumber(const std::string& name, DWORD value) {
  auto set = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"),
                                      {"set", name, std::to_string(value), "--user", "--number"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
}

void CommandTest::PointReports(const std::string& url) {
  for (const char* name : {"GlobalSpamReportHost", "GlobalNotSpamReportHost"}) {
    auto set = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"), {"set", name, url});
    ASSERT_EQ(set.exitCode, 0) << set.err;
  }
}

void CommandTest::StartReporter() {
  StopReporter();
  gpSpamReport = new CSpamReporter();
  EXPECT_TRUE(gpSpamReport->Init());
}

void CommandTest::StopReporter() {
  delete gpSpamReport;
  gpSpamReport = nullptr;
}

COEMessageStore* CommandTest::StartStore() {
  delete gpOEMessageStore;
  gpOEMessageStore = new COEMessageStore();
  gpOEMessageStore->SetStoreNamespace(namespace_);
  EXPECT_TRUE(gpOEMessageStore->Initialize());
  gpOEMessageStore->InitMessageIdsTables();
  return gpOEMessageStore;
}

std::vector<std::string> CommandTest::Reports() const {
  std::vector<std::string> reports;
  for (unsigned n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/report-%06u.eml", n);
    std::string path = ReportDir() + name;
    if (!std::filesystem::exists(path)) break;
    reports.push_back(zel::testing::ReadFile(path));
  }
  return reports;
}

std::string CommandTest::HeaderReport(const std::string& text) {
  return text.substr(0, text.find("\r\n\r\n") + 2) + "\r\n\r\n";
}

std::vector<std::string> CommandTest::Friends() {
  auto listed = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"), {"friends"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<std::string> friends;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) friends.push_back(line);
  return friends;
}

}  // namespace zel::plugintest
