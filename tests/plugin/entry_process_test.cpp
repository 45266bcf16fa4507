// The add-in in real processes: the built zeloeplg.dll in the product's folder, brought into
// the mail client by the desktop-wide hook that the agent (or this test) installs through
// its ordinal 1, and acting only in the client programs it is meant for.
#include <filesystem>
#include <string>

#include "client_fixture.h"
#include "entry_fixture.h"
#include "testing.h"
#include "win/windows.h"
#include "zel/text.h"

namespace zel::plugintest {
namespace {

namespace fs = std::filesystem;
using zel::testing::Eventually;
using zel::testing::RunResult;

constexpr const char16_t* kViewClass = u"Outlook Express Message View";

class AddinProcessTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    setConfig(true, u"Severity", 1);  // the add-in's routine steps are Normal records
  }

  // Starts a client as a person does (zel-run PROGRAM) and waits until it shows a folder:
  // the list below the message view follows the view's creation, which the hook sees.
  void StartClient(const std::string& program = "msimn") {
    ASSERT_NO_FATAL_FAILURE(SpawnClient(program));
    ASSERT_TRUE(Eventually([] {
      HWND main = FindWindowW(kMainClass, nullptr);
      HWND view = main ? FindWindowExW(main, nullptr, kViewClass, nullptr) : nullptr;
      HWND list = view ? FindWindowExW(view, nullptr, u"Outlook Express Message List", nullptr) : nullptr;
      return list && FindWindowExW(list, nullptr, u"ATL:SysListView32", nullptr);
    })) << program << " shows no folder";
  }

  // The add-in's log records of every program, as ASCII text (its files are UTF-16).
  std::string AddinLog() {
    std::string text;
    fs::path folder = logsRoot() + "/Junkwarden";
    if (!fs::exists(folder)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".log") continue;
      for (char c : zel::testing::ReadFile(entry.path()))
        if (c != 0) text += c;
    }
    return text;
  }
  // Whether the client's main window is registered for the store's new-mail notices: the
  // add-in does that as it applies itself (on Outlook Express's systems).
  bool AddinApplied() {
    HWND main = FindWindowW(kMainClass, nullptr);
    std::string db;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_ + "/drive_c"))
      if (entry.path().filename() == "mailstore.db") db = entry.path();
    return main && StoreRegistrations(db, main) > 0;
  }
  static bool HasSpamFolder() { return Tool("store", {"folders"}).out.find("Inbox/Junkwarden") != std::string::npos; }
  std::string IdsFile() {
    for (const auto& entry : fs::recursive_directory_iterator(prefix_ + "/drive_c"))
      if (entry.path().filename() == "Inbox.ids") return entry.path();
    return "";
  }
};

TEST_F(AddinProcessTest, TheAddinActsInTheClientProgramsOnly) {
  struct Case {
    const char* built;
    const char16_t* folder;
    const char* as;
    bool host;
  } cases[] = {
      {"msimn.exe", u"C:\\Program Files\\Outlook Express", "MSIMN.EXE", true},
      {"WinMail.exe", u"C:\\Program Files\\Windows Mail", "winmail.exe", true},
      {"msimn.exe", u"C:\\Program Files\\Outlook Express", "oldmsimn.exe", false},
      {"msimn-5.exe", u"C:\\Program Files\\Outlook Express", "msimn.exe", false},  // version 5
  };
  ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
  for (const Case& c : cases) {
    fs::remove(HostPath(kOutlookExpress) + "/msimn.exe");
    InstallClient(c.built, c.folder, c.as);
    fs::remove_all(logsRoot() + "/Junkwarden");

    StartClient(zel::ToUtf8(c.folder) + "\\" + c.as);
    EXPECT_EQ(AddinApplied(), c.host) << c.as;
    EXPECT_EQ(AddinLog().find("ZELSettings successfully initialized") != std::string::npos, c.host) << c.as;
    EXPECT_EQ(CloseClient(), 0) << c.as;
    if (!c.host) {
      EXPECT_FALSE(fs::exists(logsRoot() + "/Junkwarden")) << c.as << ": no logger";
    }
    fs::remove(HostPath(c.folder) + "/" + c.as);
  }
}

TEST_F(AddinProcessTest, InitializeTwiceInstallsOneHook) {
  HMODULE addin = LoadLibraryW((kProduct + u"\\zeloeplg.dll").c_str());
  ASSERT_NE(addin, nullptr) << GetLastError();
  auto initialize = reinterpret_cast<BOOL(WINAPI*)()>(GetProcAddress(addin, MAKEINTRESOURCEA(1)));
  auto uninitialize = reinterpret_cast<void(WINAPI*)()>(GetProcAddress(addin, MAKEINTRESOURCEA(2)));
  ASSERT_TRUE(initialize && uninitialize);
  EXPECT_TRUE(initialize());
  EXPECT_TRUE(initialize());
  StartClient();
  EXPECT_TRUE(AddinApplied());
  EXPECT_EQ(CloseClient(), 0);

  // One removal leaves no hook behind: the next client runs without the add-in.
  uninitialize();
  StartClient();
  EXPECT_FALSE(AddinApplied());
  EXPECT_EQ(CloseClient(), 0);
  uninitialize();  // nothing left to remove
  EXPECT_TRUE(initialize());
  uninitialize();
  FreeLibrary(addin);
}

TEST_F(AddinProcessTest, AgentAndClientWithTheAddin) {
  ASSERT_EQ(Tool("store", {"import", "Inbox", Mail("old-spam", "X-ZELTag: spam\r\n"), Mail("old-ham")}).exitCode, 0);
  ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
  StartClient();
  EXPECT_TRUE(HasSpamFolder());
  // The tagged message that was there before is swept into the spam folder.
  EXPECT_TRUE(Eventually([] { return Lists("Inbox/Junkwarden", "old-spam"); }));
  EXPECT_TRUE(Lists("Inbox", "old-ham"));
  EXPECT_NE(AddinLog().find("ZELSettings successfully initialized"), std::string::npos) << AddinLog();

  // New mail from the agent: the spam moves, the ham stays.
  RunResult delivered = Tool("agent", {"deliver", Mail("new-spam", "X-Spam-Flag: YES\r\n"), Mail("new-ham")});
  ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
  EXPECT_TRUE(Eventually([] { return Lists("Inbox/Junkwarden", "new-spam"); }));
  EXPECT_FALSE(Lists("Inbox", "new-spam"));
  EXPECT_TRUE(Lists("Inbox", "new-ham"));

  // The sweep is done once: a tagged message stored without notice stays in the Inbox when
  // the client shows the Inbox again (a new message view, the add-in's hook run again).
  ASSERT_EQ(Tool("store", {"import", "Inbox", Mail("late-spam", "X-ZELTag: spam\r\n")}).exitCode, 0);
  for (const char* folder : {"Drafts", "Inbox"})
    ASSERT_EQ(Tool("desktop", {"select-item", "SysTreeView32", folder}).exitCode, 0) << folder;
  EXPECT_TRUE(Eventually([] { return Tool("desktop", {"windows"}).out.find("\"Inbox - Outlook Express\"") != std::string::npos; }));
  EXPECT_TRUE(Lists("Inbox", "late-spam"));
  std::string listed = Tool("store", {"list", "Inbox"}).out;
  size_t line = listed.rfind('\n', listed.find(" late-spam\n")) + 1;
  ASSERT_EQ(Tool("store", {"rm", std::to_string(std::stoul(listed.substr(line)))}).exitCode, 0);  // as it was

  // Closing writes the Inbox's table; the next start loads it and, unchanged, leaves it be.
  EXPECT_EQ(CloseClient(), 0);
  EXPECT_NE(AddinLog().find("Closing OE Main Window"), std::string::npos);
  std::string ids = IdsFile();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(fs::file_size(ids), 4u + 2 * 164u);  // old-ham and new-ham
  auto written = fs::last_write_time(ids);
  StartClient();
  EXPECT_EQ(CloseClient(), 0);
  EXPECT_EQ(fs::last_write_time(ids), written) << "the table was rebuilt";
  EXPECT_TRUE(Lists("Inbox", "old-ham"));
}

}  // namespace
}  // namespace zel::plugintest
