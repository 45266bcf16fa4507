// The settings and help launchers: where they look for the suite's shell program and help
// file, what they start, what a failed start returns and logs, the HTML Help control found
// by its registration or its name and not looked for again after it failed, and the
// settings page changing what the settings library then reads.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "PluginHelper.h"
#include "ZelLog.h"
#include "ZelSettings.h"
#include "services_fixture.h"
#include "zel/desktop.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

namespace fs = std::filesystem;

const char16_t kSuiteKey[] = u"SOFTWARE\\Corvane\\Orvik";
const char16_t kHtmlHelpKey[] = u"SOFTWARE\\Classes\\CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
const char16_t kPageClass[] = u"CvShell Settings";
const char16_t kHelpClass[] = u"HH Parent";
const char16_t kSystemControl[] = u"C:\\Windows\\system32\\hhctrl.ocx";

class LaunchTest : public ServicesTest {
 protected:
  void TearDown() override {
    // A shell program a test started ends with the test.
    for (HWND page; (page = FindWindowW(kPageClass, nullptr)) != nullptr;) {
      DWORD pid = 0;
      GetWindowThreadProcessId(page, &pid);
      kill(static_cast<pid_t>(pid), SIGKILL);
      WaitGone(page);
    }
    ServicesTest::TearDown();
  }

  // The suite key's "Install Dir"; null removes the whole key.
  void SetSuiteFolder(const char16_t* folder) {
    if (!folder) {
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSuiteKey);
      return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string value(folder);
    EXPECT_EQ(RegSetValueExW(key, u"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The HTML Help control's registered path (8-bit text, as Windows keeps it); null removes it.
  void RegisterHtmlHelp(const char* path) {
    if (!path) {
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, kHtmlHelpKey);
      return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHtmlHelpKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string value = zel::ToUtf16(path);
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Copies a built file into the prefix at a Windows path.
  void Put(const std::string& built, const std::u16string& windowsPath) {
    std::string host = HostPath(windowsPath);
    fs::create_directories(fs::path(host).parent_path());
    fs::copy_file(built, host, fs::copy_options::overwrite_existing);
  }
  void InstallShell(const std::u16string& path) { Put(BinPath("CvShell.exe"), path); }
  void InstallControl(const std::string& dll, const std::u16string& path) { Put(BuiltDll(dll), path); }
  // A help file of the control's format with the given title.
  void InstallHelp(const std::u16string& path, const std::string& title) {
    std::string host = HostPath(path);
    fs::create_directories(fs::path(host).parent_path());
    WriteFile(host, "ZelHelp 1\nTitle: " + title + "\n\nThe page.\n");
  }

  // The top-level window of the class (and title) once it is shown; null after 10 s.
  static HWND WaitFor(const char16_t* cls, const char16_t* title = nullptr) {
    for (int i = 0; i < 1000; ++i) {
      HWND found = FindWindowW(cls, title);
      if (found && IsWindowVisible(found)) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
  static bool WaitGone(HWND window) {
    for (int i = 0; i < 1000 && IsWindow(window); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !IsWindow(window);
  }

  // The Windows paths of the programs of the prefix that run, as zel-run lists them.
  static std::string RunningPrograms() { return RunProgram(BinPath("zel-run"), {"--list"}).out; }

  // Runs the body in a process of its own, where the HTML Help control has not been
  // loaded or failed yet: the control's state lasts as long as the process.
  static int InFreshProcess(const std::function<int()>& body) {
    Child child = Child::Start([&](int, int) { return body(); });
    return child.Join();
  }

  static std::u16string TextOf(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
};

TEST_F(LaunchTest, SettingsStartTheShellProgramBelowTheSuitesParentFolder) {
  struct Case {
    const char16_t* installDir;  // null: no suite key
    const char16_t* program;
  } cases[] = {
      {u"C:\\Suite\\Orvik", u"C:\\Suite\\Orvik\\CvShell.exe"},
      {u"C:\\Suite\\Orvik\\", u"C:\\Suite\\Orvik\\Orvik\\CvShell.exe"},
      {nullptr, u"C:\\Program Files\\Corvane\\Orvik\\CvShell.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zel::ToUtf8(c.program));
    SetSuiteFolder(c.installDir);
    InstallShell(c.program);
    ASSERT_EQ(OnViewSettings(), 0u);
    // The settings page opens only for its own command line.
    HWND page = WaitFor(kPageClass, u"Junkwarden Settings - Corvane Orvik");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(RunningPrograms().find(zel::ToUtf8(c.program)), std::string::npos) << RunningPrograms();
    PostMessageW(page, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitGone(page));
    fs::remove(HostPath(c.program));
  }
}

TEST_F(LaunchTest, SettingsProgramThatCannotStartGivesTheSystemsErrorAndALog) {
  setConfig(true, u"Severity", 2);  // warnings are written
  gpCvLog = CreateDetailedLog();
  struct Case {
    const char16_t* installDir;
    const char* content;  // of CvShell.exe below C:\Suite: null, none
    DWORD error;
    const char* logged;
  } cases[] = {
      {u"D:\\Suite\\Orvik", nullptr, ERROR_PATH_NOT_FOUND, "00000003"},  // no drive D:
      {u"C:\\Suite\\Orvik", nullptr, ERROR_FILE_NOT_FOUND, "00000002"},
      {u"C:\\Suite\\Orvik", "not a program\n", ERROR_BAD_EXE_FORMAT, "000000c1"},
  };
  fs::create_directories(HostPath(u"C:\\Suite\\Orvik"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    SetSuiteFolder(c.installDir);
    std::string program = HostPath(u"C:\\Suite\\Orvik\\CvShell.exe");
    if (c.content) {
      WriteFile(program, c.content);
      chmod(program.c_str(), 0755);
    }
    SetLastError(0);
    EXPECT_EQ(OnViewSettings(), c.error);
    auto records = RecordsWith(std::string("ShellExecuteEx(shCvShellInfo) failed:  ") + c.logged);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("Warning"), std::string::npos) << records[0];
    EXPECT_NE(records[0].find("OnViewSettings"), std::string::npos) << records[0];
  }
}

TEST_F(LaunchTest, HelpOpensTheHelpFileBelowTheSuitesParentFolder) {
  InstallControl("hhctrl.ocx", kSystemControl);
  struct Case {
    const char16_t* installDir;
    const char16_t* file;
  } cases[] = {
      {u"C:\\Suite\\Orvik", u"C:\\Suite\\Orvik\\Help\\Corvane.chm"},
      {u"C:\\Suite\\Orvik\\", u"C:\\Suite\\Orvik\\Orvik\\Help\\Corvane.chm"},
      {nullptr, u"C:\\Program Files\\Corvane\\Orvik\\Help\\Corvane.chm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zel::ToUtf8(c.file));
    SetSuiteFolder(c.installDir);
    InstallHelp(c.file, zel::ToUtf8(c.file));  // titled by its own path
    int outcome = InFreshProcess([&] {
      if (OnViewHelp() != 0) return 1;
      HWND help = FindWindowW(kHelpClass, c.file);
      return help && IsWindowVisible(help) ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
    fs::remove(HostPath(c.file));
  }
}

TEST_F(LaunchTest, HtmlHelpControlIsLoadedFromItsRegistrationElseByName) {
  const std::u16string file = u"C:\\Help\\Test.chm";
  InstallHelp(file, "Test help");
  struct Case {
    const char* registered;  // null: not registered
    const char16_t* installed;
  } cases[] = {
      {"C:\\Program Files\\HTML Help\\hhctrl.ocx", u"C:\\Program Files\\HTML Help\\hhctrl.ocx"},
      {nullptr, kSystemControl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zel::ToUtf8(c.installed));
    RegisterHtmlHelp(c.registered);
    InstallControl("hhctrl.ocx", c.installed);
    int outcome = InFreshProcess([&] {
      HWND help = CallHtmlHelp(nullptr, file.c_str(), 0, 0);
      if (!help) return 1;
      // A second request brings the same window forward.
      return TextOf(help) == u"Test help" && CallHtmlHelp(nullptr, file.c_str(), 0, 0) == help ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
    fs::remove(HostPath(c.installed));
  }
}

TEST_F(LaunchTest, HtmlHelpControlThatFailedIsNotLookedForAgain) {
  const char kLater[] = "C:\\Program Files\\HTML Help\\hhctrl.ocx";
  InstallHelp(u"C:\\Program Files\\Corvane\\Orvik\\Help\\Corvane.chm", "Suite help");
  InstallControl("hhctrl.ocx", zel::ToUtf16(kLater));
  struct Case {
    const char* what;
    const char* substitute;  // a library without the entry point, as the control; null: none
  } cases[] = {{"missing", nullptr}, {"without ordinal 15", "lumoplf.dll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterHtmlHelp(nullptr);
    fs::remove(HostPath(kSystemControl));
    if (c.substitute) InstallControl(c.substitute, kSystemControl);
    int outcome = InFreshProcess([&] {
      if (OnViewHelp() != 0 || FindWindowW(kHelpClass, nullptr)) return 1;
      // A working control registered now is not looked for.
      RegisterHtmlHelp(kLater);
      if (OnViewHelp() != 0 || FindWindowW(kHelpClass, nullptr)) return 2;
      return 0;
    });
    EXPECT_EQ(outcome, 0);
  }
}

TEST_F(LaunchTest, SettingsPageChangesWhatTheSettingsLibraryReads) {
  Install("ZELSet.dll", u"C:\\Program Files\\Corvane\\ZEL");
  InstallShell(u"C:\\Program Files\\Corvane\\Orvik\\CvShell.exe");
  SetSuiteFolder(u"C:\\Program Files\\Corvane\\Orvik");
  ASSERT_EQ(OnViewSettings(), 0u);
  HWND page = WaitFor(kPageClass);
  ASSERT_NE(page, nullptr);

  using zel::desktop::InputResult;
  auto click = [&](int id) {
    ASSERT_EQ(zel::desktop::Click(GetDlgItem(page, id), POINT{4, 4}, zel::desktop::Button::kLeft, 0), InputResult::kDone);
    ASSERT_TRUE(zel::desktop::InputTaken(page, 5000));
  };
  auto type = [&](std::initializer_list<std::pair<UINT, uint32_t>> keys) {
    for (auto [key, modifiers] : keys) ASSERT_EQ(zel::desktop::Key(page, key, modifiers), InputResult::kDone);
    ASSERT_TRUE(zel::desktop::InputTaken(page, 5000));
  };
  const uint32_t shift = zel::desktop::kShift;
  click(1003);  // "Report spam automatically": off
  click(1002);  // the spam tag: "[SPAM]" becomes "[JUNK]"
  type({{VK_BACK, 0}, {VK_BACK, 0}, {VK_BACK, 0}, {VK_BACK, 0}, {VK_BACK, 0},
        {'J', shift}, {'U', shift}, {'N', shift}, {'K', shift}, {0xDD, 0}});
  click(1007);  // a new friend, typed with a capital letter
  type({{'B', shift}, {'O', 0}, {'B', 0}, {'2', shift}, {'E', 0}, {'X', 0}, {0xBE, 0}, {'O', 0}, {'R', 0}, {'G', 0}});
  click(1008);  // Add friend
  click(IDOK);
  EXPECT_TRUE(WaitGone(page));

  CZelSettings settings;
  ASSERT_TRUE(settings.Init());
  EXPECT_FALSE(settings.IsAutoReportSpam());
  EXPECT_TRUE(settings.UseJunkwardenFolder());
  EXPECT_STREQ(settings.GetUserSpamTag(), "[JUNK]");
  EXPECT_EQ(RunProgram(BinPath("zel-settings"), {"friends"}).out, "bob@ex.org\n");
}

}  // namespace
}  // namespace zel::testing
