// What the store benchmarks share: a timer, running a tool of the build, and a prefix with
// the store server and the product's signed libraries installed as the add-in finds them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win/windows.h"
#include "zel/prefix.h"

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& pass) {
  auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool RunTool(const std::string& exe, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The machine as the add-in finds it: the store server beside the client, and the product's
// signed libraries that the progress window takes its frame and texts from.
// Extra installs (the settings library, say) come after the standard ones.
struct Install {
  const char* dll;
  const char16_t* folder;
};
bool InstallPrefix(const std::string& buildDir, const std::vector<Install>& extra = {}) {
  GetFileAttributesW(u"C:\\");  // makes the prefix
  if (!RunTool(buildDir + "/bin/zel-sign", {"trust", buildDir + "/keys/signing.pub"})) return false;
  std::vector<Install> installs = {{"ZelStore.dll", u"C:\\Program Files\\Outlook Express"},
                                   {"zelres.dll", u"C:\\Program Files\\Corvane\\ZEL"},
                                   {"lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik"}};
  installs.insert(installs.end(), extra.begin(), extra.end());
  for (const auto& i : installs) {
    auto host = zel::prefix::ToHost(i.folder);
    if (!host) return false;
    std::error_code ec;
    fs::create_directories(*host, ec);
    fs::copy_file(buildDir + "/lib/" + i.dll, *host + "/" + i.dll, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace
