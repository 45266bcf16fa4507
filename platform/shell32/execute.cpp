// ShellExecuteExW: starts a program of the prefix as the shell does. The program is found
// by path or name as zel-run finds it (shell32/programs.h), runs in a process of its own
// with the parameters split as Windows splits a command line, and is recorded among the
// running programs. Only programs are opened: a document has no association here. No
// error box is ever shown; a failure is told through the result, hInstApp and last error.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/layout.h"
#include "kernel32/handles.h"
#include "shell32/programs.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

extern char** environ;

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L  // no application is associated with the file
#endif

namespace {

// A started program's process, as SEE_MASK_NOCLOSEPROCESS hands it out: signalled when
// the program has ended. A thread of ours reaps it whether or not a handle is asked for.
struct ProcessState {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
};

struct ProcessObject : zel::Waitable {
  explicit ProcessObject(std::shared_ptr<ProcessState> s) : state(std::move(s)) {}
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> hold(state->lock);
    auto ended = [this] { return state->ended; };
    if (milliseconds == INFINITE) state->changed.wait(hold, ended);
    else state->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended);
    return state->ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  std::shared_ptr<ProcessState> state;
};

std::shared_ptr<ProcessState> Reap(pid_t pid) {
  auto state = std::make_shared<ProcessState>();
  std::thread([pid, state] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(state->lock);
    state->ended = true;
    state->changed.notify_all();
  }).detach();
  return state;
}

// Parameters split into arguments as Windows splits a command line: white space between
// arguments, double quotes around spaces, 2n backslashes before a quote give n and the
// quote counts, 2n+1 give n and a literal quote, "" inside quotes a literal quote.
std::vector<std::string> SplitParameters(std::u16string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i >= text.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < text.size()) {
      char16_t c = text[i];
      if (!quoted && (c == u' ' || c == u'\t')) break;
      if (c == u'\\') {
        size_t n = 0;
        while (i < text.size() && text[i] == u'\\') ++n, ++i;
        if (i < text.size() && text[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
      } else if (c == u'"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(zel::ToUtf8(arg));
  }
  return args;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && zel::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// The hInstApp of a failure, as the shell reports the error numbers it knows.
INT_PTR InstAppOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
    default: return ERROR_BAD_FORMAT;
  }
}

BOOL Fail(SHELLEXECUTEINFOW* info, DWORD error) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(InstAppOfError(error));
  SetLastError(error);
  return FALSE;
}

// The environment of the started program: ours, with the prefix named, so that it finds
// the same machine even when ours was found through $HOME.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "ZEL_PREFIX=", 11) != 0) env.emplace_back(*e);
  env.push_back("ZEL_PREFIX=" + zel::prefix::Root());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo) {
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SHELLEXECUTEINFOW* info = pExecInfo;
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = nullptr;
  std::u16string_view verb = info->lpVerb ? std::u16string_view(info->lpVerb) : std::u16string_view();
  if (!verb.empty() && !zel::EqualsNoCase(verb, u"open")) return Fail(info, ERROR_NO_ASSOCIATION);
  if (!info->lpFile || !*info->lpFile) return Fail(info, ERROR_FILE_NOT_FOUND);

  std::u16string file(info->lpFile);
  if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"') file = file.substr(1, file.size() - 2);
  zel::prefix::EnsureOnce();
  DWORD error = 0;
  auto program = zel::programs::Find(file, &error);
  if (!program) return Fail(info, error);
  if (!EndsWithNoCase(program->windows, u".exe") && !EndsWithNoCase(program->windows, u".com"))
    return Fail(info, ERROR_NO_ASSOCIATION);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> release(
      &actions, posix_spawn_file_actions_destroy);
  if (info->lpDirectory && *info->lpDirectory) {
    auto folder = zel::prefix::ToHost(info->lpDirectory);
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec)) return Fail(info, ERROR_DIRECTORY);
    posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  }

  std::vector<std::string> args = {zel::ToUtf8(program->windows)};
  if (info->lpParameters)
    for (std::string& a : SplitParameters(info->lpParameters)) args.push_back(std::move(a));
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program->host.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (spawned != 0) return Fail(info, ErrorOfErrno(spawned));

  zel::programs::WriteRecord(static_cast<uint32_t>(pid), program->windows);
  auto state = Reap(pid);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = zel::InsertHandle(std::make_shared<ProcessObject>(state));
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
  return TRUE;
}
