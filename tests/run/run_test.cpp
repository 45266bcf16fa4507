// zel-run: a program of the prefix started by path and by name, seeing itself as Windows
// shows it, and the list of the programs that run, those of CreateProcessW included.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/windows.h"
#include "zel/text.h"

// Declared here so that posix_spawn in StartInBackground can hand the test's own environment on to
// zel-run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zel::testing::PrefixTest;

// Each test works in the prefix that PrefixTest provides: Install puts copies of the test program
// under drive_c, SetString writes registry values the program or the search reads, and ZelRun runs
// the built zel-run and collects its exit code and output.
class RunTest : public PrefixTest {
 protected:
  // Copies the test program into drive_c under a relative host path.
  void Install(const std::string& relative) {
    // A relative path such as "Program Files/Zel Tests/TinyProg.exe" lands where the program sees
    // itself as C:\Program Files\Zel Tests\TinyProg.exe.
    fs::path target = hostPath("drive_c/" + relative);
    fs::create_directories(target.parent_path());
    // overwrite_existing lets a test install to a path that already holds a copy without the copy
    // failing.
    fs::copy_file(ZEL_TEST_PROGRAM, target, fs::copy_options::overwrite_existing);
  }

  static zel::testing::RunResult ZelRun(const std::vector<std::string>& args) {
    return zel::testing::Run(zel::testing::BinPath("zel-run"), args);
  }

  // A null name writes the key's default value, which the App Paths step of
  // ByNameTheSearchFollowsItsOrder relies on.
  static void SetString(HKEY root, const char16_t* key, const char16_t* name, DWORD type, std::u16string_view value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr), ERROR_SUCCESS);
    std::u16string text(value);
    // The size counts the terminating null: "hello" is 5 characters, so (5 + 1) * 2 = 12 bytes. A
    // failing ASSERT here returns only from SetString, and the test goes on.
    ASSERT_EQ(RegSetValueExW(h, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
};

// The first line of the program's output: "path=...".
std::string PathLine(const std::string& out) { return out.substr(0, out.find('\n')); }

TEST_F(RunTest, ByPathTheProgramSeesItsWindowsPathVersionPrefixAndArguments) {
  Install("Program Files/Zel Tests/TinyProg.exe");
  SetString(HKEY_CURRENT_USER, u"Software\\ZelTests", u"Greeting", REG_SZ, u"hello");
  // Spelt in another case; arguments after the program are its own, options included.
  auto r = ZelRun({"c:\\program files\\zel tests\\tinyprog.exe", "one two", "", " lead", "--help", "exit=7"});
  // TinyProg reads "exit=7" with atoi and returns 7, so this checks that zel-run passes the
  // program's exit code through as its own.
  EXPECT_EQ(r.exitCode, 7) << r.err;
  // The path comes back in the case it was installed with, not the lower case it was typed in.
  EXPECT_EQ(r.out,
            "path=C:\\Program Files\\Zel Tests\\TinyProg.exe\n"
            "version=3.1.4.15\n"
            "greeting=hello\n"
            "arg=[one two]\narg=[]\narg=[ lead]\narg=[--help]\narg=[exit=7]\n");
  // An empty JSON array means no running program is recorded.
  EXPECT_EQ(ZelRun({"--list", "--json"}).out, "[]\n");  // it has ended
}

TEST_F(RunTest, ByNameTheSearchFollowsItsOrder) {
  // Each step adds a copy where the search looks earlier than before.
  struct Step {
    const char* install;
    const char* expected;
  } steps[] = {
      {"Program Files/Vendor/Product/tinyprog.exe", "C:\\Program Files\\Vendor\\Product\\tinyprog.exe"},
      {"Program Files/Zel Tests/TinyProg.exe", "C:\\Program Files\\Zel Tests\\TinyProg.exe"},
      {"Program Files/A Vendor/TINYPROG.EXE", "C:\\Program Files\\A Vendor\\TINYPROG.EXE"},
      {"Windows/TinyProg.exe", "C:\\Windows\\TinyProg.exe"},
      {"Windows/system32/TinyProg.exe", "C:\\Windows\\system32\\TinyProg.exe"},
      {"Program Files/Elsewhere/Renamed.exe", nullptr},  // named by App Paths below
  };
  // Earlier copies stay installed, so each run finds every copy so far, and the expected path
  // shows that the newest one is preferred.
  for (const Step& step : steps) {
    Install(step.install);
    // In the App Paths step, the expected path has the value's quotes dropped and %ProgramFiles%
    // expanded.
    std::string expected = step.expected ? step.expected : "C:\\Program Files\\Elsewhere\\Renamed.exe";
    if (!step.expected)
      SetString(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TinyProg.exe", nullptr,
                REG_EXPAND_SZ, u"\"%ProgramFiles%\\Elsewhere\\Renamed.exe\"");
    auto r = ZelRun({"tinyprog", "exit=3"});
    EXPECT_EQ(r.exitCode, 3) << step.install << ": " << r.err;
    EXPECT_EQ(PathLine(r.out), "path=" + expected) << step.install;
  }
}

// The exit codes follow the shell convention: 127 when nothing runnable is found, a directory
// included, and 126 when the file exists but cannot be executed.
TEST_F(RunTest, WhatIsNoProgramFailsAsAShellDoes) {
  Install("Program Files/Zel Tests/TinyProg.exe");
  zel::testing::WriteFile(hostPath("drive_c/Program Files/Zel Tests/notes.exe"), "not a program\n");
  const struct {
    const char* program;
    int exitCode;
    const char* error;
  } cases[] = {
      {"nosuch", 127, "zel-run: no program nosuch in the prefix\n"},
      {"C:\\Program Files\\nosuch.exe", 127, "zel-run: no program C:\\Program Files\\nosuch.exe in the prefix\n"},
      {"C:\\Program Files\\Zel Tests", 127, "zel-run: no program C:\\Program Files\\Zel Tests in the prefix\n"},
      {"notes", 126, "zel-run: cannot run C:\\Program Files\\Zel Tests\\notes.exe: Permission denied\n"},
  };
  for (const auto& c : cases) {
    auto r = ZelRun({c.program});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.program;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ZelRun({"--list", "--json"}).out, "[]\n");  // a failed start leaves no record
}

// Starts zel-run in the background with its output on a pipe, SIGINT at its default.
pid_t StartInBackground(const std::vector<std::string>& args, int* output) {
  // If pipe fails, the function returns -1 before setting *output.
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and it closes its copy of the read end so
  // that only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  // SIGINT is reset to its default action in the child, so the kill(SIGINT) in
  // ListShowsTheProgramsThatRunUntilTheyEnd ends it even when the test process ignores that
  // signal.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::string exe = zel::testing::BinPath("zel-run");
  // The const_cast only fits posix_spawn's char* const[] argument type. The strings stay owned by
  // args and exe, which outlive the call.
  std::vector<char*> argv = {exe.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent closes its write end so that a read sees end-of-file once the child and its
  // descendants close theirs. *output is set even when the spawn failed.
  close(out[1]);
  *output = out[0];
  return pid;
}

// Reads until the text holds `mark`, for up to ten seconds.
std::string ReadUntil(int fd, const std::string& mark) {
  std::string text;
  char buffer[512];
  pollfd p = {fd, POLLIN, 0};
  // The loop stops when the mark has arrived, when poll times out after 10000 ms or fails, or when
  // read reports end-of-file or an error. The caller checks for the mark itself.
  while (text.find(mark) == std::string::npos && poll(&p, 1, 10000) == 1) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

TEST_F(RunTest, ListShowsTheProgramsThatRunUntilTheyEnd) {
  Install("Program Files/Zel Tests/TinyProg.exe");
  int first = -1, second = -1;
  pid_t waiting = StartInBackground({"tinyprog", "wait"}, &first);
  pid_t killed = StartInBackground({"C:\\Program Files\\Zel Tests\\TinyProg.exe", "wait"}, &second);
  ASSERT_GT(waiting, 0);
  ASSERT_GT(killed, 0);
  // Waiting for each program's last line makes sure both are running before the list is taken.
  // TinyProg flushes stdout before it pauses.
  ASSERT_NE(ReadUntil(first, "arg=[wait]\n").find("arg=[wait]"), std::string::npos);
  ASSERT_NE(ReadUntil(second, "arg=[wait]\n").find("arg=[wait]"), std::string::npos);

  std::string json = ZelRun({"--list", "--json"}).out;
  for (pid_t pid : {waiting, killed})
    EXPECT_NE(json.find("{\"pid\": " + std::to_string(pid) + ", \"path\": \"C:\\\\Program Files\\\\Zel Tests\\\\TinyProg.exe\""),
              std::string::npos)
        << json;
  // The plain listing starts an entry with the pid followed by a space.
  EXPECT_NE(ZelRun({"--list"}).out.find(std::to_string(waiting) + " "), std::string::npos);

  // Ctrl+C reaches the program itself; a program killed outright leaves a record behind,
  // which the list drops.
  int status = 0;
  kill(waiting, SIGINT);
  // waitpid collects zel-run, so the SIGINT status shows that zel-run itself ended by that signal.
  ASSERT_EQ(waitpid(waiting, &status, 0), waiting);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  kill(killed, SIGKILL);
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  close(first);
  close(second);
  EXPECT_EQ(ZelRun({"--list", "--json"}).out, "[]\n");
  // Besides the empty list, the state directory must hold no leftover record of the killed
  // program.
  EXPECT_TRUE(fs::is_empty(hostPath(".state/programs")));
}

// Whether the process is gone, not even a zombie left, within ten seconds.
bool Vanishes(DWORD pid) {
  // 1000 tries at 10 ms each gives the ten seconds. Signal 0 only probes for the process, and a
  // zombie still answers, so ESRCH means it is fully reaped.
  for (int i = 0; i < 1000; ++i) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The line is taken by value because CreateProcessW may write into its command-line buffer. With
// no application name, the program is the first quoted token. On failure, the returned
// PROCESS_INFORMATION stays zeroed, with a null hProcess.
PROCESS_INFORMATION Create(std::u16string line, const char16_t* folder = nullptr, DWORD* error = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Clearing the last error first means *error reflects only this call.
  SetLastError(0);
  BOOL created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process);
  if (error) *error = created ? 0 : GetLastError();
  return process;
}

// Programs that CreateProcessW starts are listed while they run, as zel-run's are, and
// reaped when they end, whether their handles are waited on or closed at once.
TEST_F(RunTest, ProgramsOfCreateProcessAreListedAndReaped) {
  Install("Program Files/Zel Tests/TinyProg.exe");
  PROCESS_INFORMATION waiting = Create(uR"("C:\Program Files\Zel Tests\TinyProg.exe" wait)");
  ASSERT_NE(waiting.hProcess, nullptr);
  PROCESS_INFORMATION left = Create(uR"("C:\Program Files\Zel Tests\TinyProg.exe" exit=5)");
  ASSERT_NE(left.hProcess, nullptr);
  // Both of left's handles are closed at once, and its process must still be reaped, which
  // Vanishes checks.
  EXPECT_TRUE(CloseHandle(left.hThread));
  EXPECT_TRUE(CloseHandle(left.hProcess));

  std::string json = ZelRun({"--list", "--json"}).out;
  EXPECT_NE(json.find("{\"pid\": " + std::to_string(waiting.dwProcessId) +
                      ", \"path\": \"C:\\\\Program Files\\\\Zel Tests\\\\TinyProg.exe\""),
            std::string::npos)
      << json;
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(waiting.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(waiting.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The kill comes from the host side, and the test expects the process to show exit code 1
  // through its handle.
  kill(static_cast<pid_t>(waiting.dwProcessId), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(waiting.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(waiting.hProcess, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(Vanishes(waiting.dwProcessId));
  EXPECT_TRUE(Vanishes(left.dwProcessId));
  CloseHandle(waiting.hThread);
  CloseHandle(waiting.hProcess);
  EXPECT_EQ(ZelRun({"--list", "--json"}).out, "[]\n");
}

TEST_F(RunTest, CreateProcessFailuresGiveWindowsErrors) {
  Install("Program Files/Zel Tests/TinyProg.exe");
  std::string notes = hostPath("drive_c/Program Files/Zel Tests/notes.exe");
  std::string script = hostPath("drive_c/Program Files/Zel Tests/script.exe");
  zel::testing::WriteFile(notes, "not a program\n");
  zel::testing::WriteFile(script, "not a program either\n");
  // script.exe is given execute permission, so its failure is the bad format, not the access
  // denial expected for notes.exe.
  chmod(script.c_str(), 0755);
  const struct {
    const char16_t* line;
    const char16_t* folder;
    DWORD error;
  } cases[] = {
      {uR"("C:\Program Files\Zel Tests\TinyProg.exe")", u"C:\\No Such Folder", ERROR_DIRECTORY},
      {uR"("C:\Program Files\Zel Tests\notes.exe")", nullptr, ERROR_ACCESS_DENIED},
      {uR"("C:\Program Files\Zel Tests\script.exe")", nullptr, ERROR_BAD_EXE_FORMAT},
      {uR"("C:\Program Files\Zel Tests\nosuch.exe")", nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    PROCESS_INFORMATION process = Create(c.line, c.folder, &error);
    EXPECT_EQ(error, c.error) << zel::ToUtf8(c.line);
    EXPECT_EQ(process.hProcess, nullptr);
  }
  // None of the failed creations may leave a record in the list.
  EXPECT_EQ(ZelRun({"--list", "--json"}).out, "[]\n");
}

}  // namespace
