// CreateProcessW and GetExitCodeProcess: a program of the prefix started as its own host
// process, with the command line split as the C runtime splits it.
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "kernel32/handles.h"
#include "kernel32/paths.h"
#include "win/windows.h"
#include "zel/text.h"

extern char** environ;

namespace zel {
namespace {

// A started program: signalled once it has ended, when its exit code is kept. Whoever
// looks first after its end reaps it; waits watch the process through a pidfd.
class Process final : public Waitable {
 public:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~Process() override {
    Reaped();  // a program that has ended leaves no zombie behind its last handle
    if (pidfd_ >= 0) close(pidfd_);
  }

  DWORD Wait(DWORD milliseconds) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      if (Reaped()) return WAIT_OBJECT_0;
      int timeout = -1;
      if (milliseconds != INFINITE) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WAIT_TIMEOUT;
        timeout = static_cast<int>(left.count());
      }
      // Without a pidfd (an old kernel) the wait looks again every few milliseconds.
      if (pidfd_ < 0 && (timeout < 0 || timeout > 5)) timeout = 5;
      pollfd watch{pidfd_, POLLIN, 0};
      poll(&watch, 1, timeout);
    }
  }

  DWORD ExitCode() { return Reaped() ? exitCode_ : STILL_ACTIVE; }

 private:
  bool Reaped() {
    std::lock_guard guard(lock_);
    if (ended_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1;
    return true;
  }

  std::mutex lock_;
  pid_t pid_;
  int pidfd_;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

// The C runtime's rules: blanks separate words outside quotes; 2n backslashes before a
// quote give n and the quote opens or closes; 2n+1 give n and a literal quote.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) break;
    std::u16string word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        word.append(slashes / 2, u'\\');
        if (slashes % 2) {
          word += u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(slashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The program's host file: the name as given, else with ".exe" added.
std::optional<std::string> FindProgram(const std::u16string& name) {
  for (const std::u16string& candidate : {name, name + u".exe"}) {
    auto resolved = ResolvePath(candidate.c_str());
    struct stat info;
    if (resolved && stat(resolved->host.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return resolved->host;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

}  // namespace
}  // namespace zel

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwCreationFlags & CREATE_SUSPENDED || lpEnvironment) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::u16string> words = zel::SplitCommandLine(lpCommandLine ? lpCommandLine : lpApplicationName);
  std::u16string name = lpApplicationName ? std::u16string(lpApplicationName) : words.empty() ? u"" : words[0];
  auto program = zel::FindProgram(name);
  if (!program) return FALSE;
  std::string folder;
  if (lpCurrentDirectory) {
    auto resolved = zel::ResolvePath(lpCurrentDirectory);
    if (!resolved) return FALSE;
    folder = resolved->host;
  }
  std::vector<std::string> args;
  for (const std::u16string& word : words) args.push_back(zel::ToUtf8(word));
  if (args.empty()) args.push_back(*program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    SetLastError(zel::ErrorFromErrno(failed, *program));
    return FALSE;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto process = std::make_shared<zel::Process>(pid, pidfd);
  lpProcessInformation->hProcess = zel::InsertHandle(process);
  lpProcessInformation->hThread = zel::InsertHandle(process);
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);  // a process's first thread has its id
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (hProcess == GetCurrentProcess()) {
    if (lpExitCode) *lpExitCode = STILL_ACTIVE;
    return lpExitCode != nullptr;
  }
  auto process = zel::LookupHandleAs<zel::Process>(hProcess);
  if (!process) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = process->ExitCode();
  return TRUE;
}
