/*
 * Installs the product's DLLs and the client program into the test prefix's Windows folders,
 * starts from an empty message store, and drives the client as a separate process. Tool runs the
 * project's zel- programs. Lists and Bar read back what the store and the client's windows show.
 * SpawnClient forks a child that execs zel-run and records its pid in client_. CloseClient or
 * EndClientAndAgent reap that pid and reset it to -1, and EndClientAndAgent stops the agent at
 * most once per test through agentStopped_.
 */
#include "client_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "win/commctrl.h"

namespace zel::plugintest {

namespace fs = std::filesystem;
using zel::testing::BinPath;
using zel::testing::RunResult;

const std::u16string kProduct = u"C:\\Program Files\\Corvane\\ZEL";
const std::u16string kOutlookExpress = u"C:\\Program Files\\Outlook Express";

RunResult Tool(const std::string& name, const std::vector<std::string>& args) {
  return zel::testing::RunProgram(BinPath("zel-" + name), args);
}

bool Lists(const std::string& folder, const std::string& identity) {
  // The identity must follow a space and end a line of the listing, so asking for "m1" does not
  // match a listed "m10".
  return Tool("store", {"list", folder}).out.find(" " + identity + "\n") != std::string::npos;
}

HWND Main() { return FindWindowW(kMainClass, nullptr); }

HWND Bar(int id) {
  // Walks every toolbar-class child of the main window and returns the first whose control id
  // matches; nullptr when none does.
  for (HWND child = FindWindowExW(Main(), nullptr, TOOLBARCLASSNAMEW, nullptr); child;
       child = FindWindowExW(Main(), child, TOOLBARCLASSNAMEW, nullptr))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

void ClientTest::SetUp() {
  ServicesTest::SetUp();
  for (const char* dll : {"ZELSet.dll", "RptSpam.dll", "zelres.dll", "zeloeplg.dll"}) Install(dll, kProduct);
  Install("lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik");
  Install("ZelStore.dll", kOutlookExpress);
  InstallClient("msimn.exe", kOutlookExpress, "msimn.exe");
  // A failing ASSERT here returns from SetUp, so the test body is skipped.
  ASSERT_EQ(Tool("store", {"init"}).exitCode, 0);
}

void ClientTest::TearDown() {
  EndClientAndAgent();
  ServicesTest::TearDown();
}

void ClientTest::EndClientAndAgent() {
  if (client_ > 0) {
    // SIGKILL followed by waitpid reaps the child so no zombie is left; resetting to -1 makes a
    // second call, as from TearDown, skip the kill.
    kill(client_, SIGKILL);
    waitpid(client_, nullptr, 0);
    client_ = -1;
  }
  // The stop is sent once, whatever its result, even when TearDown calls this after the test
  // already did.
  if (!agentStopped_) Tool("agent", {"stop"});
  agentStopped_ = true;
}

void ClientTest::InstallClient(const std::string& built, const std::u16string& folder, const std::string& as) {
  std::string host = HostPath(folder) + "/" + as;
  fs::create_directories(fs::path(host).parent_path());
  // overwrite_existing lets a test reinstall over a copy made in SetUp.
  fs::copy_file(BuildDir() + "/bin/" + built, host, fs::copy_options::overwrite_existing);
}

void ClientTest::SpawnClient(const std::string& program, const std::string& errors, bool trace) {
  // The path is resolved before the fork, so the child only opens, duplicates and execs.
  std::string run = BinPath("zel-run");
  client_ = fork();
  if (client_ == 0) {
    // The child is killed if the test process dies, so no client outlives a crashed run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit codes 126 (error file not usable as stderr) and 127 (exec failed) tell these setup
    // failures apart in CloseClient's result.
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    if (trace) setenv("ZEL_CLIENT_TRACE", "1", 1);
    execl(run.c_str(), run.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(client_, 0);
}

int ClientTest::CloseClient() {
  Tool("desktop", {"key", "Outlook Express Browser Class", "alt+f4"});
  int status = -1;
  bool ended = zel::testing::Eventually([&] { return waitpid(client_, &status, WNOHANG) == client_; });
  // client_ stays set, so TearDown kills and reaps the still-running client.
  if (!ended) return -1;  // killed at the end of the test
  client_ = -1;
  // Death by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClientTest::Mail(const std::string& identity, const std::string& extra) {
  std::string path = prefix_ + "/" + identity + ".eml";
  zel::testing::WriteFile(path, "Message-ID: <" + identity + "@example.org>\r\nFrom: a@example.org\r\nSubject: " +
                                    identity + "\r\n" + extra + "\r\nbody\r\n");
  return path;
}

}  // namespace zel::plugintest
