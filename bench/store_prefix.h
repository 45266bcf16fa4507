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

#include "win/commctrl.h"
#include "win/msoeapi.h"
#include "win/objbase.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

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

// A prefix of its own in a temporary folder, removed at the end of the run.
struct TempPrefix {
  std::string dir;
  explicit TempPrefix(const char* name) {
    std::string pattern = std::string("/tmp/zel-bench-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data())) dir = pattern;
    if (!dir.empty()) setenv("ZEL_PREFIX", dir.c_str(), 1);
  }
  ~TempPrefix() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The prefix's store opened as the add-in opens it (COM started on this thread), with its
// Inbox and the host path of its database; false when it does not open.
bool OpenStore(IStoreNamespace** store, IStoreFolder** inbox, std::string* db) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace, (void**)store) !=
          S_OK ||
      (*store)->Initialize(nullptr, 0) != S_OK || (*store)->OpenSpecialFolder(FOLDER_INBOX, 0, inbox) != S_OK)
    return false;
  char directory[MAX_PATH] = {};
  (*store)->GetDirectory(directory, sizeof directory);
  *db = zel::prefix::ToHost(zel::ToUtf16(directory)).value_or("") + "/mailstore.db";
  return true;
}

// A folder tree below the host's main window holding the Inbox, selected: the folder the
// add-in acts on.
inline HWND ShowInboxTree(HWND main) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD, 0, 0, 200, 400, main, nullptr, nullptr, nullptr);
  TVINSERTSTRUCTW in{};
  in.hParent = TVI_ROOT;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT;
  in.item.pszText = const_cast<LPWSTR>(u"Inbox");
  LRESULT item = SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, item);
  return tree;
}

}  // namespace
