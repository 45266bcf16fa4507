// zel-debugview: watches the debugger output of every process of the prefix (what they pass
// to OutputDebugString) and prints each message as "[pid] text" until interrupted.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool.h"
#include "zel/prefix.h"

namespace {

using zel::tool::UsageError;

volatile sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

// Without SA_RESTART, so that the blocking receive returns when a signal arrives.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A socket file left by a viewer that was killed is taken over; a live viewer is not.
void ClaimPath(const std::string& path, const sockaddr_un& address) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (!S_ISSOCK(info.st_mode)) throw std::runtime_error(path + " exists and is not a socket");
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) close(probe);
  if (live) throw std::runtime_error("another zel-debugview is listening on " + path);
  unlink(path.c_str());
}

// One message: its text and the sender's process id, which the kernel vouches for.
bool Receive(int fd, std::string& text, pid_t& pid) {
  static std::vector<char> buffer(1 << 17);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  iovec io{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd, &message, 0);
  if (n < 0) return false;
  pid = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
      ucred credentials;
      std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
      pid = credentials.pid;
    }
  }
  text.assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"count"}, {"help"});
  if (args.flag("help") || !args.positional().empty()) {
    std::fputs("usage: zel-debugview [--count N]\n", args.flag("help") ? stdout : stderr);
    return args.flag("help") ? 0 : 2;
  }
  unsigned long limit = 0;  // 0: until interrupted
  if (auto count = args.value("count")) {
    limit = zel::tool::ParseNumber(*count, "--count");
    if (limit == 0) throw UsageError{"--count: must be at least 1"};
  }

  std::string path = zel::prefix::StateDir() + "/debug.sock";
  sockaddr_un address = AddressOf(path);
  ClaimPath(path, address);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
    throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
  // Only this user's processes may write to the viewer.
  mode_t previous = umask(0077);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(previous);
  if (bound != 0) throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
  CatchStopSignals();

  unsigned long received = 0;
  std::string text;
  pid_t pid = 0;
  while (!gStop && (limit == 0 || received < limit)) {
    if (!Receive(fd, text, pid)) {
      if (errno == EINTR) continue;
      break;
    }
    // Records usually end with their own line break; each message gets exactly one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::printf("[%ld] ", static_cast<long>(pid));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    ++received;
  }
  close(fd);
  unlink(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-debugview", Body, argc, argv); }
