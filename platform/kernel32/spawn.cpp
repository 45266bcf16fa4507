// CreateProcessW and GetExitCodeProcess: a program of the prefix started as its own host
// process, its command line split as Windows splits one (kernel32/commandline.h), recorded
// among the running programs (kernel32/running.h). ShellExecuteExW starts its programs here.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel32/commandline.h"
#include "kernel32/handles.h"
#include "kernel32/paths.h"
#include "kernel32/running.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

extern char** environ;

namespace zel {
namespace {

// A started program: signalled once it has ended, when its exit code is kept. A thread of
// ours waits for its end and reaps it, whether or not anyone holds a handle, so that no
// program leaves a zombie behind.
class Process final : public Waitable {
 public:
  explicit Process(pid_t pid) : state_(std::make_shared<State>()) {
    std::thread([pid, state = state_] {
      int status = 0;
      pid_t reaped;
      while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      std::lock_guard hold(state->lock);
      state->ended = true;
      // A program killed by a signal (or reaped by someone else) ends with code 1.
      state->exitCode = reaped == pid && WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1;
      state->changed.notify_all();
    }).detach();
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock hold(state_->lock);
    auto ended = [this] { return state_->ended; };
    if (milliseconds == INFINITE)
      state_->changed.wait(hold, ended);
    else
      state_->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended);
    return state_->ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  DWORD ExitCode() {
    std::lock_guard hold(state_->lock);
    return state_->ended ? state_->exitCode : STILL_ACTIVE;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
  };
  std::shared_ptr<State> state_;
};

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

// The started program's environment: ours, with the prefix named, so that it finds the
// same machine even when ours was found through $HOME.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "ZEL_PREFIX=", 11) != 0) env.emplace_back(*e);
  env.push_back("ZEL_PREFIX=" + prefix::Root());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

DWORD SpawnError(int error, const std::string& host) {
  return error == ENOEXEC || error == ELIBBAD ? ERROR_BAD_EXE_FORMAT : ErrorFromErrno(error, host);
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
  std::u16string name = lpApplicationName ? std::u16string(lpApplicationName) : words[0];
  auto program = zel::FindProgram(name);
  if (!program) return FALSE;
  std::string folder;
  if (lpCurrentDirectory) {
    auto resolved = zel::ResolvePath(lpCurrentDirectory);
    struct stat info;
    if (!resolved || stat(resolved->host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    folder = resolved->host;
  }
  std::vector<std::string> args;
  for (const std::u16string& word : words) args.push_back(zel::ToUtf8(word));
  std::vector<std::string> env = zel::ChildEnvironment();
  std::vector<char*> argv = zel::Pointers(args), envp = zel::Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    SetLastError(zel::SpawnError(failed, *program));
    return FALSE;
  }
  zel::programs::WriteRecord(static_cast<uint32_t>(pid), zel::prefix::ToWindows(*program));
  auto process = std::make_shared<zel::Process>(pid);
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
