// zel-run: starts a program of the prefix as a shell would, by its Windows path or its
// name, and becomes it (exec): the program keeps zel-run's process, so its exit code,
// its signals (Ctrl+C) and a shell's job control reach it directly. Each program started
// so leaves a small record under <prefix>/.state/programs/, which --list reads. Programs
// are found and recorded as the shell's ShellExecuteExW finds and records them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell32/programs.h"
#include "tool.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

constexpr std::string_view kUsage = R"(usage: zel-run PROGRAM [ARGS...]
       zel-run --list [--json]

Runs a program of the prefix ($ZEL_PREFIX) in this process and ends with its exit code;
every argument after PROGRAM goes to the program unchanged. Put it in the background
with the shell's '&'; Ctrl+C reaches the program.

PROGRAM is a Windows path ("C:\Program Files\Outlook Express\msimn.exe"; a path without
a drive is taken from the current folder) or a name ("msimn", ".exe" implied when the name
has no extension), looked for in this order, names ignoring case:
  1. the default value of HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\NAME.exe
  2. the system folder (C:\Windows\system32), then the Windows folder (C:\Windows)
  3. the Program Files folder and its subfolders three levels down, shallower folders
     first, folders of one level in alphabetical order

  --list    the programs of the prefix started by zel-run that are running:
            process id, start time (UTC) and Windows path
  --json    with --list: the same as a JSON array

Exit status: the program's; 127 when there is no such program, 126 when it cannot be
run, 2 for a bad command line.)";

constexpr int kNotFound = 127;
constexpr int kCannotRun = 126;

int List(bool json) {
  std::vector<zel::programs::Record> running = zel::programs::Running();
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < running.size(); ++i)
      std::printf("%s{\"pid\": %u, \"path\": %s, \"started\": %s}", i ? ", " : "", running[i].pid,
                  zel::tool::JsonString(running[i].path).c_str(), zel::tool::JsonString(running[i].started).c_str());
    std::printf("]\n");
    return 0;
  }
  if (!running.empty()) std::printf("%-8s %-21s %s\n", "PID", "STARTED", "PROGRAM");
  for (const zel::programs::Record& r : running) std::printf("%-8u %-21s %s\n", r.pid, r.started.c_str(), r.path.c_str());
  return 0;
}

int Start(int argc, char** argv, int first) {
  const std::string name = argv[first];
  if (name.empty()) throw UsageError{"empty program name"};
  auto program = zel::programs::Find(zel::ToUtf16(name));
  if (!program) {
    std::fprintf(stderr, "zel-run: no program %s in the prefix\n", name.c_str());
    return kNotFound;
  }
  // The program finds the same prefix even when zel-run found it through $HOME.
  setenv("ZEL_PREFIX", zel::prefix::Root().c_str(), 1);
  std::string windows = zel::ToUtf8(program->windows);
  std::vector<char*> args = {windows.data()};
  for (int i = first + 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::string record = zel::programs::WriteRecord(static_cast<uint32_t>(getpid()), program->windows);
  std::fflush(nullptr);
  execv(program->host.c_str(), args.data());
  int error = errno;
  if (!record.empty()) unlink(record.c_str());
  std::fprintf(stderr, "zel-run: cannot run %s: %s\n", windows.c_str(), std::strerror(error));
  return kCannotRun;
}

int Body(int argc, char** argv) {
  // Options come before PROGRAM: everything after it is the program's, "--help" included.
  bool list = false, json = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a.substr(0, 2) != "--") break;
    if (a == "--help") {
      std::printf("%.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
    if (a == "--list") list = true;
    else if (a == "--json") json = true;
    else throw UsageError{"unknown option " + std::string(a)};
  }
  if (list) {
    if (i < argc) throw UsageError{"--list takes no program"};
    return List(json);
  }
  if (json) throw UsageError{"--json goes with --list"};
  if (i >= argc) throw UsageError{"missing PROGRAM (zel-run --help shows the usage)"};
  return Start(argc, argv, i);
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-run", Body, argc, argv); }
