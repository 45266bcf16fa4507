// The suite's program: runs every check (or those named on the command line) and prints
// one line for each: its name, "ok" or "FAIL", and its answer. Exits 1 when one failed.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conformance.h"

namespace conformance {
namespace {

struct Entry {
  const char* name;
  CheckFunction run;
};

// A function-local static, so registrations running from other files' static constructors find the
// vector built whatever the order of initialization; Roles works the same way.
std::vector<Entry>& Checks() {
  static std::vector<Entry> checks;
  return checks;
}

struct Role {
  const char* name;
  ChildFunction run;
};

std::vector<Role>& Roles() {
  static std::vector<Role> roles;
  return roles;
}

}  // namespace

Registration::Registration(const char* name, CheckFunction run) { Checks().push_back({name, run}); }

ChildRole::ChildRole(const char* role, ChildFunction run) { Roles().push_back({role, run}); }

// Runs this program again as "exe" --child role value, waits without timeout and returns the
// child's exit code, or -1 if it could not be started.
int RunChild(const char* role, unsigned value) {
  WCHAR program[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, program, MAX_PATH);
  WideString line = W("\"") + WideString(program, length) + W("\" --child ");
  // Role names are widened byte by byte, which holds for ASCII names only.
  for (const char* c = role; *c; ++c) line += static_cast<WCHAR>(*c);
  line += W(' ');
  for (char c : std::to_string(value)) line += static_cast<WCHAR>(c);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

WideString TempPath(const char* leaf) {
  WCHAR folder[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, folder);
  WideString path(folder, length);
  // The current process id keeps each run's files apart; GetTempPathW's result ends in a
  // backslash, so the name follows it directly.
  std::string name = "zelconf-" + std::to_string(GetCurrentProcessId()) + "-" + leaf;
  for (char c : name) path += static_cast<WCHAR>(c);
  return path;
}

void RegisterWindowClass(const WCHAR* name, WNDPROC proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace conformance

int main(int argc, char** argv) {
  // Child mode needs exactly three arguments; an unknown role exits with 255.
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    for (const auto& role : conformance::Roles())
      if (std::strcmp(argv[2], role.name) == 0) return role.run(static_cast<unsigned>(std::atoi(argv[3])));
    return 255;
  }
  int failed = 0;
  for (const auto& entry : conformance::Checks()) {
    // With no arguments every check runs; otherwise only those named, so arguments that match no
    // check run nothing and the program exits 0.
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], entry.name) == 0;
    if (!wanted) continue;
    conformance::Check check;
    entry.run(check);
    std::printf("%-22s %-4s %s\n", entry.name, check.Passed() ? "ok" : "FAIL", check.Answer().c_str());
    // Flushed per line, so results already printed are out even if a later check never returns.
    std::fflush(stdout);
    if (!check.Passed()) ++failed;
  }
  return failed ? 1 : 0;
}
