// The progress window: what it shows, when it closes by itself, the cancel button, and an
// operation that goes on without it. The timers run on the test clock, stopped, and are
// moved on by hand.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ProgressWnd.h"
#include "ZelLog.h"
#include "services_fixture.h"
#include "zel/desktop.h"
#include "zel/text.h"
#include "zel/timerclock.h"

namespace zel::testing {
namespace {

using namespace std::chrono_literals;
using zel::desktop::InputResult;

const std::u16string kInstallDir = u"C:\\Program Files\\Corvane\\ZEL";
const std::u16string kSuiteCommon = u"C:\\Program Files\\Common Files\\Corvane\\Orvik";

// Polls until the condition holds, for at most five seconds.
bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::u16string TextOf(HWND window) {
  WCHAR text[512];
  int n = GetWindowTextW(window, text, 512);
  return std::u16string(text, n > 0 ? n : 0);
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

class ProgressTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    Install("zelres.dll", kInstallDir);
    Install("lumoplf.dll", kSuiteCommon);
    zel::timerclock::SetScale(0);
  }
  void TearDown() override {
    zel::timerclock::SetScale(1);
    ServicesTest::TearDown();
  }
  static HWND Window() { return FindWindowW(PRGS_WND_CLASS, nullptr); }
  static HWND Label(HWND window) { return FindWindowExW(window, nullptr, u"Static", nullptr); }
  static HWND Bar(HWND window) { return FindWindowExW(window, nullptr, u"msctls_progress32", nullptr); }
  // The window has had time to act on a timer that is due (it acts within milliseconds).
  static bool StillThere(HWND window) {
    std::this_thread::sleep_for(200ms);
    return IsWindow(window);
  }
};

TEST_F(ProgressTest, TheWindowShowsTitleCountBarAndButton) {
  struct Case {
    const char16_t* title;
    BOOL cancel;
    int height;
    const char16_t* label;
  } cases[] = {
      {u"Moving", TRUE, 180, u"Moving:  0 / 21"},
      {nullptr, FALSE, 137, u"Junkwarden is sorting your messages...:  0 / 21"},
  };
  for (const Case& c : cases) {
    CZelPrgrsDlg dialog;
    dialog.Show(21, c.title, c.cancel);
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextOf(window), u"Corvane Junkwarden");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~WS_VISIBLE, 0x02C00000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), 0x00110080u);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 310);
    EXPECT_EQ(rect.bottom - rect.top, c.height);
    EXPECT_EQ((rect.left + rect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2);

    HWND label = Label(window), bar = Bar(window), button = GetDlgItem(window, PRGS_CANCEL_ID);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(TextOf(label), c.label);
    EXPECT_TRUE(IsWindowVisible(label) && IsWindowVisible(bar));
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    RECT client;
    GetClientRect(window, &client);
    GetWindowRect(bar, &rect);
    EXPECT_EQ(rect.right - rect.left, client.right - 20);
    EXPECT_EQ(button != nullptr, c.cancel != FALSE);
    if (button) {
      EXPECT_EQ(TextOf(button), u"Cancel");
    }
    dialog.Destroy();
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
  }
}

TEST_F(ProgressTest, ATotalOfOneOrLessStartsNoThread) {
  for (DWORD total : {0u, 1u}) {
    Window();  // whatever the platform starts on a first lookup
    size_t threads = ThreadCount();
    CZelPrgrsDlg dialog;
    dialog.Show(total, u"Moving", TRUE);
    EXPECT_LE(ThreadCount(), threads) << total;  // an earlier test's progress thread may be ending
    EXPECT_EQ(Window(), nullptr);
    EXPECT_FALSE(dialog.Step(1));
  }
}

// Five minutes after a step while the count is incomplete, half a second after the last.
TEST_F(ProgressTest, TheWindowClosesHalfASecondAfterTheFinalStep) {
  CZelPrgrsDlg dialog;
  dialog.Show(3, u"Moving", FALSE);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  HWND label = Label(window);
  EXPECT_FALSE(dialog.Step(1));
  ASSERT_TRUE(WaitFor([&] { return TextOf(label) == u"Moving:  1 / 3"; }));
  zel::timerclock::Advance(299999);
  EXPECT_TRUE(StillThere(window));
  dialog.Step(1);
  dialog.Step(1);
  ASSERT_TRUE(WaitFor([&] { return TextOf(label) == u"Moving:  3 / 3"; }));
  EXPECT_EQ(SendMessageW(Bar(window), PBM_GETPOS, 0, 0), 3);
  zel::timerclock::Advance(499);
  EXPECT_TRUE(StillThere(window));
  zel::timerclock::Advance(1);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
}

// Steps faster than the window shows them are taken together; whatever the pace, the
// window ends showing the last count of a burst, and so does a step after a pause.
TEST_F(ProgressTest, ABurstOfStepsEndsShowingItsLastCount) {
  CZelPrgrsDlg dialog;
  dialog.Show(5000, u"Moving", FALSE);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  HWND label = Label(window);
  for (int k = 0; k < 2999; ++k) EXPECT_FALSE(dialog.Step(1));
  ASSERT_TRUE(WaitFor([&] { return TextOf(label) == u"Moving:  2999 / 5000"; }));
  EXPECT_EQ(SendMessageW(Bar(window), PBM_GETPOS, 0, 0), 2999);
  std::this_thread::sleep_for(50ms);
  dialog.Step(1);
  ASSERT_TRUE(WaitFor([&] { return TextOf(label) == u"Moving:  3000 / 5000"; }));
  dialog.Step(2000);
  ASSERT_TRUE(WaitFor([&] { return TextOf(label) == u"Moving:  5000 / 5000"; }));
  zel::timerclock::Advance(500);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
}

// An operation slow to its first step sees the window go; its steps go on answering.
TEST_F(ProgressTest, TheWindowClosesFiveSecondsAfterShowingWithoutSteps) {
  CZelPrgrsDlg dialog;
  dialog.Show(21, nullptr, TRUE);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  zel::timerclock::Advance(4999);
  EXPECT_TRUE(StillThere(window));
  zel::timerclock::Advance(1);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
  EXPECT_FALSE(dialog.Step(1));
}

TEST_F(ProgressTest, CancelMakesTheNextStepTrueAndAltF4DoesNothing) {
  CZelPrgrsDlg dialog;
  dialog.Show(25, u"Tagging", TRUE);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(zel::desktop::Key(window, VK_F4, zel::desktop::kAlt), InputResult::kDone);
  EXPECT_TRUE(StillThere(window));
  EXPECT_FALSE(dialog.Step(1));

  HWND button = GetDlgItem(window, PRGS_CANCEL_ID);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(zel::desktop::Click(button, {40, 12}, zel::desktop::Button::kLeft, 0), InputResult::kDone);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
  EXPECT_TRUE(dialog.Step(1));
  EXPECT_TRUE(dialog.Step(1));
}

// ---- an operation through zel-progress, as a person runs it ----

class ProgressToolTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    Install("zelres.dll", kInstallDir);
    setConfig(true, u"Severity", 1);  // the window's failures are warnings
    setConfig(true, u"Options", 61);  // with source file, line and function
  }
  static std::string Steps(int count) {
    std::string out;
    for (int k = 1; k <= count; ++k) out += "step " + std::to_string(k) + ": false\n";
    return out;
  }
  // Runs the tool, handing its progress window to onWindow once, when the window has a label.
  static RunResult RunWatching(const std::vector<std::string>& args,
                               const std::function<void(const zel::desktop::WindowView&)>& onWindow) {
    RunResult result;
    std::atomic<bool> done{false};
    std::thread tool([&] {
      result = RunProgram(BinPath("zel-progress"), args);
      done = true;
    });
    for (bool seen = false; !done && !seen; std::this_thread::sleep_for(5ms))
      for (const auto& window : zel::desktop::Look().windows)
        if (window.className == PRGS_WND_CLASS && !seen)
          for (const auto& child : window.children)
            if (child.className == u"Static" && !child.text.empty() && !seen) {
              seen = true;
              onWindow(window);
            }
    tool.join();
    return result;
  }
  // The label of the tool's progress window; empty when none was seen.
  static std::u16string WatchedLabel(const std::vector<std::string>& args) {
    std::u16string label;
    auto result = RunWatching(args, [&](const zel::desktop::WindowView& window) {
      for (const auto& child : window.children)
        if (child.className == u"Static") label = child.text;
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return label;
  }
};

// The operations show the window only above 20 items.
TEST_F(ProgressToolTest, TwentyOneStepsShowAWindowAndTwentyNone) {
  Install("lumoplf.dll", kSuiteCommon);
  EXPECT_EQ(WatchedLabel({"--total", "21", "--step-ms", "50", "--title", "Moving"}).substr(0, 8), u"Moving: ");
  EXPECT_EQ(WatchedLabel({"--total", "20", "--step-ms", "50"}), u"");
}

// A person's click on the cancel button, from another process, stops the operation at
// its next step.
TEST_F(ProgressToolTest, ACancelledOperationStopsAtItsNextStep) {
  Install("lumoplf.dll", kSuiteCommon);
  auto result = RunWatching({"--total", "25", "--step-ms", "100", "--cancel"}, [](const zel::desktop::WindowView& window) {
    for (const auto& child : window.children)
      if (child.id == PRGS_CANCEL_ID)
        EXPECT_EQ(zel::desktop::Click(child.hwnd, {40, 12}, zel::desktop::Button::kLeft, 0), InputResult::kDone);
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  auto last = result.out.rfind("step ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(result.out.substr(0, last), Steps(std::count(result.out.begin(), result.out.end(), '\n') - 1));
  EXPECT_TRUE(result.out.ends_with(": true\n")) << result.out;
  EXPECT_LT(std::count(result.out.begin(), result.out.end(), '\n'), 25);
}

TEST_F(ProgressToolTest, WithoutTheFrameWindowLibraryOnlyTheWindowIsMissing) {
  auto result = RunProgram(BinPath("zel-progress"), {"--total", "25", "--step-ms", "0", "--cancel"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Steps(25));
  auto log = RunProgram(BinPath("zel-log"), {"show", "--exe", "zel-progress"});
  auto at = log.out.find("Unable to initialize the Lumo frame window, err=1");
  ASSERT_NE(at, std::string::npos) << log.out;
  std::string record = log.out.substr(0, at);
  record = record.substr(record.rfind('\n') + 1);
  for (const char* field : {"(Warning)$", " ProgressWnd:   88]$", " CProgressWnd::ProgressThread()]$"})
    EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
}

// --help and unknown options: with the other tools' (ToolsTest).
TEST_F(ProgressToolTest, CommandLine) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"--total", "x"}, {"--total", "3", "extra"}, {"--total", "3", "--step-ms"}}) {
    auto bad = RunProgram(BinPath("zel-progress"), args);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err.rfind("zel-progress: ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
  }
  auto few = RunProgram(BinPath("zel-progress"), {"--total", "3", "--step-ms", "0"});
  EXPECT_EQ(few.exitCode, 0);
  EXPECT_EQ(few.out, Steps(3));
}

}  // namespace
}  // namespace zel::testing
