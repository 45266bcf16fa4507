// The add-in's entry inside one process: the system classification, the enable setting,
// the hook applying the add-in when the host creates a message view (once, however many
// views follow), and the hook's install and removal texts.
#include <string>

#include "OEMessageStore.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "entry_fixture.h"
#include "testing.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

class OsDetectTest : public zel::testing::PrefixTest {};

TEST_F(OsDetectTest, FlagFollowsThePlatformAndVersion) {
  struct Case {
    const char* platform;
    const char* version;
    DWORD flag;
  } cases[] = {
      {"Windows", "3.95.0", OS_WIN95_OLD}, {"Windows", "4.0.950", OS_WIN95},  {"Windows", "4.10.1998", OS_WIN95},
      {"Windows", "4.90.3000", OS_WIN98},  {"NT", "3.51.1057", OS_NT4},       {"NT", "4.0.1381", OS_NT4},
      {"NT", "5.0.2195", OS_WIN2000},      {"NT", "5.1.2600", OS_WINXP},      {"NT", "5.2.3790", OS_WINXP},
      {"NT", "6.0.6000", OS_NT6},          {"NT", "6.1.7601", OS_NT6},        {"NT", "10.0.19045", OS_UNKNOWN},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A different length each time: the machine file is read again whenever it changes.
    zel::testing::WriteFile(prefix_ + "/machine.ini", std::string("[Machine]\r\nPlatform=") + c.platform +
                                                           "\r\nVersion=" + c.version + std::string(i, ' ') + "\r\n");
    COsDetect os;
    EXPECT_EQ(os.GetFlag(), c.flag) << c.platform << " " << c.version;
    EXPECT_EQ(IsNtVersion6(), c.flag == OS_NT6) << c.platform << " " << c.version;
  }
}

using EntryTest = AppliedHostTest;

TEST_F(EntryTest, AMessageViewAppliesTheAddinOnce) {
  HWND main = host_->main();
  ASSERT_NE(MakeMessageView(), nullptr);
  EXPECT_EQ(ghOEMainWnd, main);
  EXPECT_EQ(GetWindowLongPtrW(main, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ZEL_OEMainWndProc));
  EXPECT_EQ(gpfnOEMainWndProc, &HostProc);
  ASSERT_NE(gpOEMessageStore, nullptr);
  EXPECT_NE(gpOEMessageStore->GetJunkwardenId(), 0xFFFFFFFFu);  // the spam folder below the Inbox
  ASSERT_NE(gpSpamReport, nullptr);
  EXPECT_EQ(Registrations(main), 1);  // Outlook Express: the main window hears of new Inbox mail
  EXPECT_EQ(RecordsWith("ZELSettings successfully initialized").size(), 1u);

  // The host shows another folder: a second view, nothing made twice.
  COEMessageStore* store = gpOEMessageStore;
  CSpamReporter* reporter = gpSpamReport;
  ASSERT_NE(MakeMessageView(), nullptr);
  EXPECT_EQ(gpOEMessageStore, store);
  EXPECT_EQ(gpSpamReport, reporter);
  EXPECT_EQ(gpfnOEMainWndProc, &HostProc);  // subclassed twice, it would call itself
  EXPECT_EQ(Registrations(main), 1);
  EXPECT_EQ(RecordsWith("ZELSettings successfully initialized").size(), 2u);
  EXPECT_TRUE(RecordsWith("ApplyZelPlugin").empty()) << "no failure of the apply sequence";

  // The add-in still works through the one subclass: an agent's notification is the store's.
  SendMessageW(main, WM_ZEL_INBOXNEWMAIL, 0, 0);
  EXPECT_TRUE(reached_.empty());
}

TEST_F(EntryTest, OnlyAnEnabledHostsMessageViewApplies) {
  struct Case {
    const char* what;
    bool host;
    const char16_t* viewClass;  // null: the message view
    int setting;                // -1: no value
    bool applies;
  } cases[] = {
      {"no setting", true, nullptr, -1, true},
      {"not a host", false, nullptr, -1, false},
      {"another class", true, u"Outlook Express Message List", -1, false},
      {"the class in capitals", true, u"OUTLOOK EXPRESS MESSAGE VIEW", -1, true},
      {"OEPluginEnabled 0", true, nullptr, 0, false},
      {"OEPluginEnabled 1", true, nullptr, 1, true},
  };
  for (const Case& c : cases) {
    if (c.setting >= 0) SetUserNumber("OEPluginEnabled", static_cast<DWORD>(c.setting));
    gbOEHostProcess = c.host;
    // Class names are one in any letter case: the view's class is registered under the
    // case's spelling alone.
    const char16_t* viewClass = c.viewClass ? c.viewClass : u"Outlook Express Message View";
    UnregisterClassW(viewClass, nullptr);
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = viewClass;
    ASSERT_NE(RegisterClassExW(&wc), 0) << c.what;
    HWND view = CreateWindowExW(0, viewClass, u"", WS_CHILD, 0, 0, 10, 10, host_->main(), nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr) << c.what;
    EXPECT_EQ(gpOEMessageStore != nullptr, c.applies) << c.what;
    EXPECT_EQ(gpfnOEMainWndProc != nullptr, c.applies) << c.what;
    if (c.setting >= 0) {
      EXPECT_EQ(RecordsWith("OE_PLUGIN_ENABLED value=" + std::to_string(c.setting)).size(), 1u) << c.what;
    }
    // Back to a host that the add-in has not touched.
    DestroyWindow(view);
    UnregisterClassW(viewClass, nullptr);
    if (gpfnOEMainWndProc) SetWindowLongPtrW(host_->main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gpfnOEMainWndProc));
    gpfnOEMainWndProc = nullptr;
    delete gpOEMessageStore;
    gpOEMessageStore = nullptr;
    delete gpSpamReport;
    gpSpamReport = nullptr;
  }
}

TEST_F(EntryTest, HookInstallAndRemovalAreLogged) {
  // This process has no module of the add-in to name: the system refuses a desktop-wide hook.
  HMODULE module = ghZelModule;
  ghZelModule = nullptr;
  EXPECT_FALSE(ZELOEPLG_Initialize());
  EXPECT_EQ(RecordsWith("ZELOEPLG_Initialize: Error installing CBT Hook. LastError - " +
                        std::to_string(ERROR_HOOK_NEEDS_HMOD) + ".")
                .size(),
            1u);
  ZELOEPLG_Uninitialize();
  ZELOEPLG_Uninitialize();
  EXPECT_EQ(RecordsWith("ZELOEPLG_Uninitialize: Hook not set or removed already").size(), 2u);
  EXPECT_TRUE(RecordsWith("Removing Windows Hook").empty());
  ghZelModule = module;
}

}  // namespace
}  // namespace zel::plugintest
