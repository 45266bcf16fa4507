// The commands' test prefix.
#include "command_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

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
  // kProduct has static storage, so the pointer handed over stays valid for the whole run.
  SetInstallDir(&kProduct);
  setConfig(true, u"Severity", 1);  // the commands' outcomes are Normal records
  gpCvLog = CreateDetailedLog();
}

void CommandTest::TearDown() {
  // Each process-wide pointer is deleted and set back to null, so the next test starts with no
  // store, and tests that use a null store to mean "no store" see exactly that.
  host_.reset();
  StopReporter();
  delete gpOEMessageStore;
  gpOEMessageStore = nullptr;
  AddinStoreTest::TearDown();
}

void CommandTest::SetUserNumber(const std::string& name, DWORD value) {
  // --user and --number store the value as a user-level number setting.
  auto set = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"),
                                      {"set", name, std::to_string(value), "--user", "--number"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
}

void CommandTest::PointReports(const std::string& url) {
  // Both the spam and the not-spam report hosts get the same URL; the ASSERT stops at the first
  // setting the tool refuses.
  for (const char* name : {"GlobalSpamReportHost", "GlobalNotSpamReportHost"}) {
    auto set = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"), {"set", name, url});
    ASSERT_EQ(set.exitCode, 0) << set.err;
  }
}

void CommandTest::StartReporter() {
  // Any reporter left by an earlier call is deleted first, so calling this twice leaves exactly
  // one.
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
  // The namespace is set before Initialize so the store opens the test's own store; the id tables
  // are built only after initialisation.
  gpOEMessageStore->SetStoreNamespace(namespace_);
  EXPECT_TRUE(gpOEMessageStore->Initialize());
  gpOEMessageStore->InitMessageIdsTables();
  return gpOEMessageStore;
}

std::vector<std::string> CommandTest::Reports() const {
  std::vector<std::string> reports;
  // Reads report-000001.eml, report-000002.eml and so on until the first missing number; with
  // files 1, 2 and 4 present, two reports are returned.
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
  // For "A: 1\r\nB: 2\r\n\r\nbody", find returns 10; substr(0, 12) keeps "A: 1\r\nB: 2\r\n", and
  // "\r\n\r\n" is appended.
  return text.substr(0, text.find("\r\n\r\n") + 2) + "\r\n\r\n";
}

std::vector<std::string> CommandTest::Friends() {
  auto listed = zel::testing::RunProgram(zel::testing::BinPath("zel-settings"), {"friends"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<std::string> friends;
  std::istringstream in(listed.out);
  // Each output line of the tool is one friend; sorting makes comparisons independent of the
  // tool's order.
  for (std::string line; std::getline(in, line);) friends.push_back(line);
  std::sort(friends.begin(), friends.end());
  return friends;
}

void CommandTest::ShowHost(const std::vector<std::string>& rows, const char16_t* selected) {
  // Resetting first destroys the old host before the new one is constructed, rather than after, as
  // a plain assignment would.
  host_.reset();
  host_ = std::make_unique<OEHost>();
  for (const auto& row : rows) host_->AddRow(row);
  // The tree-view class must be registered through InitCommonControlsEx before CreateWindowExW can
  // create a WC_TREEVIEWW window.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 200, 400, host_->main(), nullptr,
                              nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  storetest::ShowFolders(tree, {u"Inbox", u"Junkwarden", u"Outbox", u"Sent Items", u"Nowhere"}, selected);
}

std::vector<zel::desktop::ModalView> CommandTest::AnsweringBoxes(
    const std::function<void()>& command, const std::function<void(size_t, const zel::desktop::ModalView&)>& onBox) {
  std::vector<zel::desktop::ModalView> boxes;
  std::atomic<bool> done{false};
  // The person thread polls the desktop every 2 ms while the command blocks in its box on the
  // calling thread. It skips menus, hands each box to onBox while it is still open, answers it
  // with OK, then breaks to look again. boxes is read only after join, so the two threads never
  // touch it at once.
  std::thread person([&] {
    while (!done) {
      for (const auto& modal : zel::desktop::Look().modals) {
        if (modal.menu) continue;
        boxes.push_back(modal);
        if (onBox) onBox(boxes.size() - 1, modal);
        EXPECT_EQ(zel::desktop::Answer(IDOK), zel::desktop::InputResult::kDone);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  command();
  done = true;
  person.join();
  return boxes;
}

}  // namespace zel::plugintest
