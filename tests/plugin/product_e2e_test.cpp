// The whole product as a person meets it, in real processes: the report server, the agent
// and the mail client started as a person starts them, the add-in brought in by the agent's
// hook, and every step given through the desktop's input queue. Three messages marked as
// spam from the toolbar button's menu go into the spam folder, tagged, and are reported;
// one of them, rescued from the menu-bar entry's menu, is back in the Inbox and reported
// as not spam.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "report_server.h"
#include "testing.h"
#include "win/windows.h"
#include "zel/desktop.h"

namespace zel::plugintest {
namespace {

namespace fs = std::filesystem;
using zel::testing::Eventually;
using zel::testing::ReportServer;

constexpr int kMenuBarId = 2100, kToolbarId = 2101;
constexpr uint32_t kButton = 803, kEntry = 50000, kMarkAsNotSpam = 50002, kMarkAsSpam = 50003;

// The messages of the Inbox at the start, as stored: a folded field, a body of several lines
// with 8-bit text; three of them are marked.
std::string Message(int n) {
  std::string i = std::to_string(n);
  return "Received: from mx" + i + ".example.org\r\n\tby mail.example.org; Mon, 7 Dec 2026 10:0" + i +
         ":00 +0000\r\nMessage-ID: <product-" + i + "@example.org>\r\nFrom: Sender " + i + " <s" + i +
         "@example.org>\r\nTo: me@example.org\r\nSubject: Offer number " + i + "\r\nDate: Mon, 7 Dec 2026 10:0" + i +
         ":00 +0000\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nCaf\xC3\xA9 for " + i +
         ".\r\n\r\n-- \r\nsignature\r\n";
}
// A message as marking leaves it: the tag before its subject, the two fields at the end of
// its header, every other byte as it was.
std::string Tagged(int n) {
  std::string text = Message(n);
  std::string subject = "Subject: Offer number " + std::to_string(n);
  text.replace(text.find(subject), subject.size(), "Subject: [SPAM] Offer number " + std::to_string(n));
  text.insert(text.find("\r\n\r\n") + 2, "X-ZELTag: [SPAM]\r\nX-ZEL: Marked by the user\r\n");
  return text;
}
// A not-spam report: the header block and an empty line.
std::string HeaderReport(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2) + "\r\n\r\n"; }

class ProductTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();

    server_ = std::make_unique<ReportServer>(ReportDir());
    ASSERT_NE(server_->port(), 0);
    for (const char* name : {"GlobalSpamReportHost", "GlobalNotSpamReportHost"})
      ASSERT_EQ(Tool("settings", {"set", name, server_->url()}).exitCode, 0);
    std::vector<std::string> import = {"import", "Inbox"};
    for (int n = 1; n <= 4; ++n) {
      import.push_back(prefix_ + "/m" + std::to_string(n) + ".eml");
      zel::testing::WriteFile(import.back(), Message(n));
    }
    ASSERT_EQ(Tool("store", import).exitCode, 0);

    ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(SpawnClient());
    ASSERT_TRUE(Eventually([&] { return Rows() == 4u; })) << "the client shows no Inbox";
  }
  void TearDown() override {
    EndClientAndAgent();
    server_.reset();
    ClientTest::TearDown();
  }

  std::string ReportDir() const { return prefix_ + "/reports"; }
  // The reports that arrived, in order of arrival.
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (unsigned n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/report-%06u.eml", n);
      if (!fs::exists(ReportDir() + name)) return reports;
      reports.push_back(zel::testing::ReadFile(ReportDir() + name));
    }
  }

  // The message list of the shown folder (a new one for each folder shown).
  static HWND List() {
    HWND view = FindWindowExW(Main(), nullptr, u"Outlook Express Message View", nullptr);
    HWND list = view ? FindWindowExW(view, nullptr, u"Outlook Express Message List", nullptr) : nullptr;
    return list ? FindWindowExW(list, nullptr, u"ATL:SysListView32", nullptr) : nullptr;
  }
  // The rows the list shows, as its thread tells them: each row's texts, From first.
  static std::string ListState() {
    HWND list = List();
    return list ? zel::desktop::ControlState(list).value_or("") : "";
  }
  static size_t Rows() {
    std::string state = ListState();
    size_t rows = 0;
    for (size_t at = state.find("{\"texts\":"); at != std::string::npos; at = state.find("{\"texts\":", at + 1)) ++rows;
    return state.empty() ? 0 : rows;
  }
  // The row whose From is the text, -1 when none.
  static int RowFrom(const std::string& from) {
    std::string state = ListState();
    int row = 0;
    for (size_t at = state.find("{\"texts\":[\""); at != std::string::npos; at = state.find("{\"texts\":[\"", at + 1), ++row)
      if (state.compare(at + 11, from.size() + 1, from + "\"") == 0) return row;
    return -1;
  }
  // The open pop-up menu, once it is there.
  static std::optional<zel::desktop::ModalView> OpenMenu() {
    std::optional<zel::desktop::ModalView> menu;
    Eventually([&] {
      for (const auto& modal : zel::desktop::Look().modals)
        if (modal.menu) menu = modal;
      return menu.has_value();
    });
    return menu;
  }
  static bool MenuGone() {
    for (const auto& modal : zel::desktop::Look().modals)
      if (modal.menu) return false;
    return true;
  }

  // The messages of a store folder by identity: store id and stored text.
  static std::map<std::string, std::string> Folder(const std::string& path) {
    std::map<std::string, std::string> texts;
    std::istringstream lines(Tool("store", {"list", path}).out);
    std::string line;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
      std::string id = line.substr(0, line.find_first_not_of(" 0123456789"));
      std::string identity = line.substr(line.find_last_of(' ') + 1);
      texts[identity] = Tool("store", {"cat", std::to_string(std::stoul(id))}).out;
    }
    return texts;
  }

  std::unique_ptr<ReportServer> server_;
};

TEST_F(ProductTest, MarkThreeAsSpamFromTheButtonThenRescueOneFromTheMenuBar) {
  using zel::desktop::InputResult;
  // Three messages selected in the Inbox; the add-in's menu from the button's arrow.
  ASSERT_EQ(zel::desktop::Select(List(), {0, 1, 2}, false), InputResult::kDone);
  ASSERT_EQ(zel::desktop::Press(Bar(kToolbarId), kButton, /*arrow=*/true), InputResult::kDone);
  auto menu = OpenMenu();
  ASSERT_TRUE(menu) << "no menu from the toolbar button";
  EXPECT_EQ(menu->owner, Main());
  ASSERT_EQ(zel::desktop::Choose(kMarkAsSpam, false), InputResult::kDone);

  // Marked, moved and reported: the reports come after the marking.
  ASSERT_TRUE(Eventually([&] { return Reports().size() == 3u; })) << Reports().size() << " reports";
  EXPECT_EQ(Reports(), (std::vector<std::string>{Message(1), Message(2), Message(3)}));
  std::map<std::string, std::string> spam = Folder("Inbox/Junkwarden");
  EXPECT_EQ(spam, (std::map<std::string, std::string>{
                      {"product-1", Tagged(1)}, {"product-2", Tagged(2)}, {"product-3", Tagged(3)}}));
  EXPECT_EQ(Folder("Inbox"), (std::map<std::string, std::string>{{"product-4", Message(4)}}));
  EXPECT_TRUE(MenuGone());
  // The client's list lets the moved messages go.
  EXPECT_TRUE(Eventually([] { return Rows() == 1u; })) << ListState();

  // The spam folder, one message in it, the add-in's menu from the menu-bar entry.
  ASSERT_TRUE(Eventually([] { return zel::desktop::SelectItem(GetDlgItem(Main(), 2102), u"Junkwarden") == InputResult::kDone; }))
      << "the folder tree shows no spam folder";
  ASSERT_TRUE(Eventually([] { return RowFrom("Sender 2 <s2@example.org>") >= 0 && Rows() == 3u; })) << ListState();
  ASSERT_EQ(zel::desktop::Select(List(), {RowFrom("Sender 2 <s2@example.org>")}, false), InputResult::kDone);
  ASSERT_EQ(zel::desktop::Press(Bar(kMenuBarId), kEntry, /*arrow=*/false), InputResult::kDone);
  menu = OpenMenu();
  ASSERT_TRUE(menu) << "no menu from the menu-bar entry";
  EXPECT_EQ(menu->owner, Bar(kMenuBarId));
  ASSERT_EQ(zel::desktop::Choose(kMarkAsNotSpam, false), InputResult::kDone);

  // Back in the Inbox without the tag (the mark's note stays, as untagging keeps it), and
  // reported with its header block as it was selected.
  ASSERT_TRUE(Eventually([&] { return Reports().size() == 4u; })) << Reports().size() << " reports";
  EXPECT_EQ(Reports().back(), HeaderReport(Tagged(2)));
  std::string rescued = Message(2);
  rescued.insert(rescued.find("\r\n\r\n") + 2, "X-ZEL: Marked by the user\r\n");
  EXPECT_EQ(Folder("Inbox"), (std::map<std::string, std::string>{{"product-2", rescued}, {"product-4", Message(4)}}));
  EXPECT_EQ(Folder("Inbox/Junkwarden"),
            (std::map<std::string, std::string>{{"product-1", Tagged(1)}, {"product-3", Tagged(3)}}));
  EXPECT_TRUE(Eventually([] { return Rows() == 2u; })) << ListState();
  EXPECT_EQ(server_->Stop().size(), 4u);
}

}  // namespace
}  // namespace zel::plugintest
