// zel-agent: the product's agent. While it runs it holds the named event that the add-in
// sets, and keeps the add-in's window hook installed on the desktop; it also delivers mail
// into the client's store (deliver.cpp).
//
// One agent per prefix: the running agent holds an exclusive lock on <prefix>/zel-agent.pid,
// which names its pid. The kernel drops the lock when the process ends however it ends, so
// a killed agent is told apart from a running one without trusting a stale pid.
#include "agent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "ZelModules.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::agent {
namespace {

using tool::UsageError;

constexpr char kUsage[] =
    "usage: zel-agent COMMAND ...\n"
    "  start                     start the agent in the background: it creates the named event,\n"
    "                            loads the add-in (zeloeplg.dll in the product's folder) and\n"
    "                            calls its ordinal 1, which installs the add-in's hook\n"
    "  stop                      make the running agent call the add-in's ordinal 2 and exit\n"
    "  status [--json]           whether the agent runs (exit 0) or not (exit 3), and whether\n"
    "                            the named event is set\n"
    "  deliver FILE... [--spam] [--to-spam-folder]\n"
    "                            store each file (one message) as new mail and tell the\n"
    "                            client's main windows; spam (--spam, or \"X-Spam-Flag: YES\" in\n"
    "                            its header) is tagged, and with --to-spam-folder stored in\n"
    "                            Inbox/Junkwarden when that folder exists\n"
    "The agent logs to <prefix>/zel-agent.log.";

using InitializeFn = BOOL(WINAPI*)();
using UninitializeFn = void(WINAPI*)();

std::string LockPath() { return zel::prefix::Root() + "/zel-agent.pid"; }
std::string LogPath() { return zel::prefix::Root() + "/zel-agent.log"; }

// The state of the lock file: the pid it names and whether a live agent holds it.
struct Holder {
  pid_t pid = 0;      // 0 when the file names none
  bool running = false;
};

Holder ReadHolder() {
  Holder h;
  int fd = open(LockPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return h;
  char text[32] = {};
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n > 0) h.pid = static_cast<pid_t>(std::atol(text));
  // A shared lock is refused exactly while the agent holds its exclusive one.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0)
    h.running = true;
  else
    flock(fd, LOCK_UN);
  close(fd);
  return h;
}

volatile std::sig_atomic_t gStop = 0;
void OnStopSignal(int) { gStop = 1; }

void Log(const std::string& line) {
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  std::fprintf(stderr, "%s [%d] %s\n", stamp, static_cast<int>(getpid()), line.c_str());
  std::fflush(stderr);
}

std::string Utf8(const std::u16string& text) { return zel::ToUtf8(text); }

// The agent itself, in the detached process: tells the starter through ready ('R') once it
// runs, then waits for the event and for the stop signal.
int RunAgent(int lockFd, int ready) {
  zel::prefix::Ensure();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kFolderEvent);
  if (!event) {
    Log("cannot create the named event " + Utf8(kFolderEvent) + ": error " + std::to_string(GetLastError()));
    return 1;
  }
  Log("started; named event " + Utf8(kFolderEvent) +
      (GetLastError() == ERROR_ALREADY_EXISTS ? " (it existed already)" : " created"));

  HMODULE addin = nullptr;
  UninitializeFn uninitialize = nullptr;
  WCHAR folder[MAX_PATH], path[MAX_PATH];
  if (GetZelInstallFolder(folder) && BuildModulePath(path, folder, u"\\", u"zeloeplg.dll")) {
    addin = LoadTrustedModule(path, FALSE);
    if (!addin) {
      Log("no add-in loaded from " + Utf8(path) + " (error " + std::to_string(GetLastError()) +
          "); running without it");
    } else {
      auto initialize = reinterpret_cast<InitializeFn>(GetProcAddress(addin, MAKEINTRESOURCEA(1)));
      uninitialize = reinterpret_cast<UninitializeFn>(GetProcAddress(addin, MAKEINTRESOURCEA(2)));
      if (initialize)
        Log(std::string("add-in ") + Utf8(path) + " loaded; ordinal 1 returned " + (initialize() ? "TRUE" : "FALSE"));
      else
        Log("the add-in " + Utf8(path) + " exports no ordinal 1");
    }
  }

  char r = 'R';
  if (write(ready, &r, 1) != 1) Log("the starter has gone");
  close(ready);

  bool eventLogged = false;
  while (!gStop) {
    if (!eventLogged && WaitForSingleObject(event, 200) == WAIT_OBJECT_0) {
      // Manual reset: the event stays set, so that status still sees it afterwards.
      Log("the named event has been set: the add-in's spam folder exists");
      eventLogged = true;
    } else if (eventLogged) {
      usleep(200 * 1000);
    }
  }
  if (addin) {
    if (uninitialize) {
      uninitialize();
      Log("ordinal 2 called: the add-in's hook is removed");
    }
    FreeLibrary(addin);
  }
  CloseHandle(event);
  Log("stopped");
  // A normal end names no pid any more; a killed agent leaves its pid behind.
  if (ftruncate(lockFd, 0) != 0) Log("cannot clear " + LockPath());
  return 0;
}

// Closes every descriptor the starter passed down except standard input and output and
// those kept: a pipe end left open would keep whoever reads the starter's output waiting.
void CloseInheritedFds(int keep1, int keep2) {
  std::vector<int> open;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd > STDERR_FILENO && fd != dirfd(dir) && fd != keep1 && fd != keep2)
        open.push_back(fd);
    }
    closedir(dir);
  }
  for (int fd : open) close(fd);
}

// The detached child: takes the lock, moves its output to the log and runs the agent.
int Daemon(int ready) {
  setsid();
  int lockFd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    char a = 'A';  // another agent holds it
    if (write(ready, &a, 1) != 1) return 1;
    return 1;
  }
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    return 1;
  int log = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  int null = open("/dev/null", O_RDWR);
  if (log < 0 || null < 0) return 1;
  dup2(null, STDIN_FILENO);
  dup2(log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  CloseInheritedFds(lockFd, ready);
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGHUP, SIG_IGN);
  return RunAgent(lockFd, ready);
}

int Start() {
  Holder h = ReadHolder();
  if (h.running) {
    std::printf("zel-agent: already running (pid %d)\n", static_cast<int>(h.pid));
    return 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    close(pipeFds[0]);
    _exit(Daemon(pipeFds[1]));
  }
  close(pipeFds[1]);
  char answer = 0;
  ssize_t n;
  do n = read(pipeFds[0], &answer, 1);
  while (n < 0 && errno == EINTR);
  close(pipeFds[0]);
  if (n == 1 && answer == 'R') {
    std::printf("zel-agent: running (pid %d), log %s\n", static_cast<int>(child), LogPath().c_str());
    return 0;
  }
  if (n == 1 && answer == 'A') {
    std::printf("zel-agent: already running (pid %d)\n", static_cast<int>(ReadHolder().pid));
    return 1;
  }
  throw std::runtime_error("the agent did not start (see " + LogPath() + ")");
}

int Stop() {
  Holder h = ReadHolder();
  if (!h.running || h.pid <= 0) throw std::runtime_error("no agent runs");
  if (kill(h.pid, SIGTERM) != 0) throw std::runtime_error("cannot signal the agent (pid " + std::to_string(h.pid) + ")");
  for (int i = 0; i < 200; ++i) {  // 10 s
    if (!ReadHolder().running) {
      std::printf("zel-agent: stopped (pid %d)\n", static_cast<int>(h.pid));
      return 0;
    }
    usleep(50 * 1000);
  }
  throw std::runtime_error("the agent (pid " + std::to_string(h.pid) + ") did not stop");
}

int Status(bool json) {
  Holder h = ReadHolder();
  std::string event = "absent";
  if (HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, kFolderEvent)) {
    event = WaitForSingleObject(e, 0) == WAIT_OBJECT_0 ? "set" : "not set";
    CloseHandle(e);
  }
  bool died = !h.running && h.pid > 0;
  if (json) {
    std::printf("{\"running\": %s, \"pid\": %d, \"died\": %s, \"event\": %s, \"log\": %s}\n",
                h.running ? "true" : "false", h.running ? static_cast<int>(h.pid) : 0, died ? "true" : "false",
                tool::JsonString(event).c_str(), tool::JsonString(LogPath()).c_str());
  } else {
    if (h.running)
      std::printf("agent: running (pid %d)\n", static_cast<int>(h.pid));
    else if (died)
      std::printf("agent: not running (pid %d ended without stopping)\n", static_cast<int>(h.pid));
    else
      std::printf("agent: not running\n");
    std::printf("event: %s\nlog: %s\n", event.c_str(), LogPath().c_str());
  }
  return h.running ? 0 : 3;
}

int Body(int argc, char** argv) {
  tool::Args args(argc, argv, {}, {"json", "spam", "to-spam-folder"});
  const std::string& command = args.need(0, "command (see --help)");
  size_t count = args.positional().size();
  if (command == "deliver") return Deliver(args);
  if (count > 1) throw UsageError{"unexpected argument: " + args.positional()[1]};
  if (command == "start") return Start();
  if (command == "stop") return Stop();
  if (command == "status") return Status(args.flag("json"));
  throw UsageError{"unknown command: " + command + " (see --help)"};
}

}  // namespace
}  // namespace zel::agent

int main(int argc, char** argv) { return zel::tool::Main("zel-agent", zel::agent::kUsage, zel::agent::Body, argc, argv); }
