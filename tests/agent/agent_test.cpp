// zel-agent as a person runs it: one background agent per prefix that holds the named
// event and the add-in's hook while it runs, and delivery of mail into the client's store
// with the announcements the client's main windows receive.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

using zel::testing::BinPath;
using zel::testing::Child;
using zel::testing::RunResult;
namespace fs = std::filesystem;

// The same text as JW_CREATED_EVENT in the store header, so the test opens the very event the
// add-in sets once it has made the spam folder.
constexpr const char16_t* kEvent = u"Global\\{79DC7B17-DF35-4fe5-A5FA-03B4E64E649B}-ZEL";
// The window class the agent posts its announcements to; DeliverTest makes main windows of this
// class in this process and in a child.
constexpr const char16_t* kMainClass = u"Outlook Express Browser Class";
// The two announcement messages; Announced reads only this range from a queue, so any other posted
// message stays queued.
constexpr UINT kInboxNew = 2704, kSpamFolderNew = 2705;

// Runs zel-agent with the given arguments and returns its exit code and captured output.
RunResult Agent(const std::vector<std::string>& args) { return zel::testing::RunProgram(BinPath("zel-agent"), args); }

// Polls up to 200 times with 25 ms sleeps, giving up after about 5 seconds; returns true as soon
// as the condition holds, which can be on the first try.
template <class F>
bool Eventually(F condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

class AgentTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    GetFileAttributesW(u"C:\\");  // makes the prefix, with the store's registration
    // Trusts the build's signing key; if that fails, the test stops here and shows zel-sign's
    // error output.
    auto trusted = zel::testing::RunProgram(BinPath("zel-sign"), {"trust", std::string(ZEL_BUILD_DIR) + "/keys/signing.pub"});
    ASSERT_EQ(trusted.exitCode, 0) << trusted.err;
  }
  void TearDown() override {
    // The exit code is ignored because stop returns 1 when nothing is running, as the first test
    // checks.
    Agent({"stop"});  // whatever a failed test left running
    PrefixTest::TearDown();
  }
  // Copies a built file into drive_c/folder under the name as, replacing any earlier copy; the
  // directories are made first because copy_file does not create them.
  void Install(const std::string& built, const std::string& folder, const std::string& as) {
    fs::create_directories(hostPath("drive_c/" + folder));
    fs::copy_file(built, hostPath("drive_c/" + folder + "/" + as), fs::copy_options::overwrite_existing);
  }
  std::string Log() { return zel::testing::ReadFile(prefix_ + "/zel-agent.log"); }
  // Opens with SYNCHRONIZE only and waits with a zero timeout, so the state is tested without
  // blocking; a missing event counts as not set.
  static bool EventIsSet() {
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, kEvent);
    bool set = e && WaitForSingleObject(e, 0) == WAIT_OBJECT_0;
    if (e) CloseHandle(e);
    return set;
  }
};

TEST_F(AgentTest, RunsOncePerPrefixWithTheEventUntilStopped) {
  RunResult status = Agent({"status", "--json"});
  // Exit code 3 is what status gives when no agent runs, both before a start and after a stop or a
  // kill.
  EXPECT_EQ(status.exitCode, 3);
  EXPECT_NE(status.out.find("\"running\": false"), std::string::npos) << status.out;

  RunResult start = Agent({"start"});
  ASSERT_EQ(start.exitCode, 0) << start.err;
  // The event exists for other processes, not set until the add-in sets it.
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kEvent);
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(EventIsSet());
  status = Agent({"status", "--json"});
  EXPECT_EQ(status.exitCode, 0);
  EXPECT_NE(status.out.find("\"running\": true"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\"event\": \"not set\""), std::string::npos) << status.out;
  // This test installs no add-in, yet start still succeeds and the log records that none was
  // loaded.
  EXPECT_NE(Log().find("no add-in loaded"), std::string::npos) << Log();

  // A second start in the same prefix fails with exit code 1 and leaves the first agent running.
  RunResult again = Agent({"start"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.out.find("already running"), std::string::npos) << again.out;

  // As the add-in does once it has made its folder: set, and it stays set.
  ASSERT_TRUE(SetEvent(event));
  CloseHandle(event);
  // The agent notices the event on its own time, so the log is polled rather than read once.
  EXPECT_TRUE(Eventually([&] { return Log().find("the named event has been set") != std::string::npos; })) << Log();
  status = Agent({"status"});
  EXPECT_NE(status.out.find("event: set"), std::string::npos) << status.out;

  RunResult stop = Agent({"stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  status = Agent({"status", "--json"});
  EXPECT_EQ(status.exitCode, 3);
  // "died": false tells a clean stop apart from the killed agent of the next test; a second stop
  // then fails with 1.
  EXPECT_NE(status.out.find("\"died\": false"), std::string::npos) << status.out;
  EXPECT_EQ(Agent({"stop"}).exitCode, 1);
}

TEST_F(AgentTest, KilledAgentIsSeenDeadAndCanBeStartedAgain) {
  ASSERT_EQ(Agent({"start"}).exitCode, 0);
  // The pid file in the prefix is how the test finds the agent process to kill.
  pid_t pid = std::stoi(zel::testing::ReadFile(prefix_ + "/zel-agent.pid"));
  // SIGKILL skips any clean-up by the agent, yet status must still report it not running with
  // "died": true, and a new start must succeed.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(Eventually([] { return Agent({"status"}).exitCode == 3; }));
  RunResult status = Agent({"status", "--json"});
  EXPECT_NE(status.out.find("\"died\": true"), std::string::npos) << status.out;
  RunResult start = Agent({"start"});
  EXPECT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_EQ(Agent({"stop"}).exitCode, 0);
}

TEST_F(AgentTest, StartInstallsTheAddinHookAndStopRemovesIt) {
  // Installs the test add-in at the folder and name the agent loads it from; start then logs that
  // ordinal 1 of the add-in returned TRUE.
  Install(ZEL_TEST_ADDIN, "Program Files/Corvane/ZEL", "zeloeplg.dll");
  ASSERT_EQ(Agent({"start"}).exitCode, 0);
  EXPECT_NE(Log().find("ordinal 1 returned TRUE"), std::string::npos) << Log();

  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZelAgentTestWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  auto make = [] { return CreateWindowExW(0, u"ZelAgentTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr); };
  // This process creates a window: the hook maps the add-in here.
  EXPECT_EQ(GetModuleHandleW(u"zeloeplg.dll"), nullptr);
  HWND first = make();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(GetModuleHandleW(u"zeloeplg.dll"), nullptr);

  // Once stop has called ordinal 2, the add-in is no longer mapped in this process, even with the
  // first window still alive, and a new window does not bring it back.
  ASSERT_EQ(Agent({"stop"}).exitCode, 0);
  EXPECT_NE(Log().find("ordinal 2 called"), std::string::npos) << Log();
  HWND second = make();
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"zeloeplg.dll"), nullptr);
  // The windows are destroyed only after the checks, so the first one is still alive while the
  // add-in is unmapped.
  DestroyWindow(first);
  DestroyWindow(second);
  UnregisterClassW(u"ZelAgentTestWindow", nullptr);
}

// Delivery: a prefix with the store and the settings library, and a client main window in
// this process (and one in another process).
class DeliverTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    Install(ZEL_STORE_DLL, "Program Files/Outlook Express", "ZelStore.dll");
    Install(ZEL_SETTINGS_DLL, "Program Files/Corvane/ZEL", "ZELSet.dll");
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kMainClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // main_ is the client main window of this process; its announcements wait in this thread's
    // queue until Announced reads them.
    main_ = CreateWindowExW(0, kMainClass, u"client", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(main_);
    UnregisterClassW(kMainClass, nullptr);
    AgentTest::TearDown();
  }
  // Writes the text to a file in the prefix root and returns its path for the agent's deliver
  // arguments.
  std::string File(const std::string& name, const std::string& text) {
    std::string path = prefix_ + "/" + name;
    zel::testing::WriteFile(path, text);
    return path;
  }
  // Runs zel-store to read stored messages back by id, list folders and make the spam folder.
  static RunResult Store(const std::vector<std::string>& args) { return zel::testing::RunProgram(BinPath("zel-store"), args); }
  // The agent's messages this window has been posted, as (message, id), in order.
  static std::vector<std::pair<UINT, WPARAM>> Announced(HWND window, size_t expected) {
    // Drains the matching messages on each poll and stops once expected have arrived or Eventually
    // gives up, so it may return fewer; the callers' size checks report that.
    std::vector<std::pair<UINT, WPARAM>> got;
    Eventually([&] {
      MSG msg;
      while (PeekMessageW(&msg, window, kInboxNew, kSpamFolderNew, PM_REMOVE)) got.emplace_back(msg.message, msg.wParam);
      return got.size() >= expected;
    });
    return got;
  }
  HWND main_ = nullptr;
};

TEST_F(DeliverTest, HamAndSpamAreStoredTaggedAndAnnouncedToEveryMainWindow) {
  // Sets the user's spam tag, so spam here is marked "[JUNK]" rather than the default "[SPAM]"
  // seen in the next test.
  ASSERT_EQ(zel::testing::RunProgram(BinPath("zel-settings"), {"set", "UserSpamTag", "[JUNK]", "--user"}).exitCode, 0);
  // The explicit length keeps the bytes after the embedded NUL, which constructing from the plain
  // literal would drop.
  const std::string ham = std::string("From: a@x\r\nSubject: hello\r\n\r\nbody\0with a NUL\r\n", 43);
  // The cases give the flag in upper and lower case with tab spacing, a NO value, and the flag
  // only in the body, which must not count as spam.
  struct Case {
    std::string text;
    bool spam;
  } cases[] = {
      {ham, false},
      {"Subject: buy\r\nX-Spam-Flag: YES\r\n\r\nnow\r\n", true},
      {"x-spam-flag:\t yes\r\nSubject: buy\r\n\r\nnow\r\n", true},
      {"X-Spam-Flag: NO\r\nSubject: fine\r\n\r\nnow\r\n", false},
      {"Subject: quoted\r\n\r\nX-Spam-Flag: YES\r\n", false},  // in the body only
  };
  std::vector<std::string> args = {"deliver"};
  for (size_t i = 0; i < std::size(cases); ++i) args.push_back(File(std::to_string(i) + ".eml", cases[i].text));

  // Another process's main window hears of the same messages.
  size_t count = std::size(cases);
  // The child makes its own main window, answers 'r', then waits for 'g' so it reads its queue
  // only after delivery; its exit code is the count it received.
  Child other = Child::Start([count](int in, int out) {
    HWND w = CreateWindowExW(0, kMainClass, u"other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Child::Write(out, 'r');
    Child::Read(in);
    return static_cast<int>(Announced(w, count).size());
  });
  // Waiting for 'r' makes sure the other window exists before delivery, so it is among the windows
  // announced to.
  ASSERT_EQ(Child::Read(other.fromChild), 'r');

  RunResult run = Agent(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Child::Write(other.toChild, 'g');
  // Announcements arrive in delivery order, so got[i] belongs to cases[i]; its wParam is the
  // stored message id that zel-store cat reads.
  auto got = Announced(main_, std::size(cases));
  EXPECT_EQ(other.Join(), static_cast<int>(std::size(cases)));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i].first, kInboxNew);
    std::string stored = Store({"cat", std::to_string(got[i].second)}).out;
    EXPECT_EQ(stored.find("X-ZELTag: [JUNK]\r\n") != std::string::npos, cases[i].spam) << i << ": " << stored;
    // Ham must come back byte for byte as it was delivered.
    if (!cases[i].spam) EXPECT_EQ(stored, cases[i].text) << i;
  }
  // The second case shows the full mark: the tag put before the Subject text, and X-ZELTag and
  // X-ZEL fields added after the existing headers.
  EXPECT_EQ(Store({"cat", std::to_string(got[1].second)}).out,
            "Subject: [JUNK] buy\r\nX-Spam-Flag: YES\r\nX-ZELTag: [JUNK]\r\nX-ZEL: Marked by the user\r\n\r\nnow\r\n");
}

TEST_F(DeliverTest, SpamGoesToTheSpamFolderOnlyWhenItExists) {
  std::string mail = File("m.eml", "Subject: s\r\n\r\nbody\r\n");
  // With no Junkwarden folder below the Inbox, --to-spam-folder falls back to the Inbox, with the
  // default tag.
  ASSERT_EQ(Agent({"deliver", mail, "--spam", "--to-spam-folder"}).exitCode, 0);
  auto got = Announced(main_, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, kInboxNew);
  EXPECT_NE(Store({"list", "Inbox"}).out.find("[SPAM] s"), std::string::npos);  // the default tag

  // Makes the folder under the exact name the store looks for.
  ASSERT_EQ(Store({"mkdir", "Inbox", "Junkwarden"}).exitCode, 0);
  ASSERT_EQ(Agent({"deliver", mail, "--spam", "--to-spam-folder"}).exitCode, 0);
  got = Announced(main_, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, kSpamFolderNew);
  EXPECT_NE(Store({"cat", std::to_string(got[0].second)}).out.find("X-ZEL: Marked by the user"), std::string::npos);
  EXPECT_NE(Store({"list", "Inbox/Junkwarden"}).out.find("[SPAM] s"), std::string::npos);

  // Ham stays in the Inbox whatever the flag says.
  ASSERT_EQ(Agent({"deliver", mail, "--to-spam-folder"}).exitCode, 0);
  got = Announced(main_, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, kInboxNew);
}

TEST_F(DeliverTest, BadInputLeavesTheStoreUntouched) {
  std::string good = File("good.eml", "Subject: s\r\n\r\nbody\r\n");
  // Three failing runs: a missing file after a good one, an empty file after a good one, and no
  // files at all; each must print exactly one line of error text.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"deliver", good, prefix_ + "/missing.eml"}, {"deliver", good, File("empty.eml", "")}, {"deliver"}}) {
    RunResult run = Agent(args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  RunResult list = Store({"folders", "--json"});
  // Not even the good file delivered before a bad one was stored, so no folder reports a single
  // message.
  EXPECT_EQ(list.out.find("\"messages\": 1"), std::string::npos) << list.out;
  MSG msg;  // the failed runs have ended: anything they posted is queued by now
  // None of the failed runs posted an announcement.
  EXPECT_FALSE(PeekMessageW(&msg, main_, kInboxNew, kSpamFolderNew, PM_REMOVE));
}

}  // namespace
