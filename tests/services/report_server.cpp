// Runs zel-report-server for a test and learns its port from the line it prints first.
#include "report_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "bin_path.h"

extern char** environ;

namespace zel::testing {
namespace {

// Reads one line (without its end) from fd, waiting at most timeoutMs in all.
bool ReadLine(int fd, std::string* line, int timeoutMs) {
  line->clear();
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    char c;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

ReportServer::ReportServer(const std::string& dir, bool fail) {
  // Its standard output (a line per report) goes into an unnamed file, which never fills
  // up as a pipe would while nobody reads it; its first line on standard error tells the port.
  int outFile = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  int errPipe[2];
  if (outFile < 0) return;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outFile);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFile, 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::string exe = BinPath("zel-report-server");
  std::vector<std::string> args = {exe, "--port", "0", "--dir", dir};
  if (fail) args.push_back("--fail");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(errPipe[1]);
  out_ = outFile;
  err_ = errPipe[0];
  if (rc != 0) {
    pid_ = -1;
    return;
  }
  std::string line;
  const std::string marker = "http://127.0.0.1:";
  if (ReadLine(err_, &line, 10000)) {
    if (size_t at = line.find(marker); at != std::string::npos) port_ = std::atoi(line.c_str() + at + marker.size());
  }
}

std::vector<std::string> ReportServer::Stop() {
  std::vector<std::string> lines;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(out_, buf, sizeof buf, at)) > 0) {
      text.append(buf, static_cast<size_t>(n));
      at += n;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

ReportServer::~ReportServer() {
  Stop();
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

}  // namespace zel::testing
