// zel-report-server: the product's spam-report service for this machine. It listens on
// the loopback interface only, keeps the body of every report it receives as one file in
// a folder, byte for byte, and prints one line per report. With --fail it refuses every
// report with an error answer, for trying what the add-in does when reporting fails.
// Every connection is served by a thread of its own, so a slow sender delays nobody else;
// a report that cannot be kept is answered with an error and the server goes on.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "request.h"
#include "tool.h"

namespace {

using zel::tool::UsageError;

constexpr const char* kUsage = "usage: zel-report-server --port N --dir DIR [--fail]";
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr int kIoTimeoutSeconds = 10;
// Connections beyond this are answered at once with 503 instead of getting a thread.
constexpr size_t kMaxConnections = 64;

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Answer(int fd, int status, std::string_view reason) {
  std::string text = std::string(reason) + "\n";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                       "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                       "\r\nConnection: close\r\n\r\n" + text;
  SendAll(fd, answer);
}

// Reads more bytes into buffer; false at the end of the stream, on a time-out or error.
bool ReadMore(int fd, std::string& buffer) {
  char chunk[16384];
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

// Keeps a body as the next report-NNNNNN.eml of the folder: written and synced under a
// temporary name first, then linked to a name no other report has.
std::string KeepReport(const std::filesystem::path& dir, std::string_view body, std::atomic<unsigned>& counter) {
  std::string tmp = (dir / ".report-XXXXXX").string();
  Fd fd(mkstemp(tmp.data()));
  if (fd.get() < 0) throw std::runtime_error("cannot create a file in " + dir.string() + ": " + std::strerror(errno));
  std::string_view rest = body;
  while (!rest.empty()) {
    ssize_t n = write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      unlink(tmp.c_str());
      throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  fsync(fd.get());
  fchmod(fd.get(), 0644);
  for (;;) {
    char name[32];
    std::snprintf(name, sizeof name, "report-%06u.eml", ++counter);
    std::string final = (dir / name).string();
    if (link(tmp.c_str(), final.c_str()) == 0) {
      unlink(tmp.c_str());
      return final;
    }
    if (errno != EEXIST) {
      unlink(tmp.c_str());
      throw std::runtime_error("cannot keep " + final + ": " + std::strerror(errno));
    }
  }
}

struct Service {
  std::filesystem::path dir;
  bool fail = false;
  std::atomic<unsigned> counter{0};  // the last report number tried
};

void Serve(int client, Service& service) {
  timeval timeout{kIoTimeoutSeconds, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::string buffer;
  size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeaderBytes) return Answer(client, 431, "Request Header Fields Too Large");
    if (!ReadMore(client, buffer)) return;
    // A request starts with its method; anything else (a TLS handshake, say) is refused
    // at once rather than waited on.
    if (buffer[0] < 'A' || buffer[0] > 'Z') return Answer(client, 400, "Bad Request");
  }
  auto request = zel::report::ParseRequestHead(std::string_view(buffer).substr(0, headEnd));
  if (!request || request->conflicting) return Answer(client, 400, "Bad Request");
  if (request->method != "POST") return Answer(client, 405, "Method Not Allowed");
  if (request->chunked || !request->contentLength) return Answer(client, 411, "Length Required");
  if (*request->contentLength > kMaxBodyBytes) return Answer(client, 413, "Content Too Large");
  const size_t length = *request->contentLength;
  const bool fail = service.fail;
  if (request->expectContinue && !fail) SendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
  std::string body = buffer.substr(headEnd + 4);
  if (fail && !request->expectContinue) {
    // Take the whole report before refusing it, so that the sender sees the answer.
    while (body.size() < length && ReadMore(client, body)) {
    }
  } else if (!fail) {
    while (body.size() < length)
      if (!ReadMore(client, body)) return;  // the sender gave up: nothing is kept
  }
  if (fail) {
    std::printf("refused %zu bytes for %s\n", length, request->target.c_str());
    std::fflush(stdout);
    return Answer(client, 500, "Internal Server Error");
  }
  body.resize(length);
  std::string file;
  try {
    file = KeepReport(service.dir, body, service.counter);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "zel-report-server: report of %zu bytes not kept: %s\n", length, e.what());
    return Answer(client, 500, "Internal Server Error");
  }
  std::printf("kept %s %zu bytes for %s\n", file.c_str(), body.size(), request->target.c_str());
  std::fflush(stdout);
  Answer(client, 200, "OK");
}

// The open connections, each served by a detached thread of its own. Stopping shuts them
// all down, which ends any wait for a slow sender, and waits for their threads.
class Connections {
 public:
  // Serves the accepted connection on a new thread; answers 503 when too many are open.
  void Start(int fd, Service& service) {
    {
      std::lock_guard guard(lock_);
      if (open_.size() < kMaxConnections) {
        open_.insert(fd);
        try {
          std::thread([this, fd, &service] { Run(fd, service); }).detach();
          return;
        } catch (const std::system_error&) {  // no thread to be had: refused like one too many
          open_.erase(fd);
        }
      }
    }
    Answer(fd, 503, "Service Unavailable");
    close(fd);
  }

  void StopAll() {
    std::unique_lock guard(lock_);
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
    idle_.wait(guard, [this] { return open_.empty(); });
  }

 private:
  void Run(int fd, Service& service) {
    try {
      Serve(fd, service);
    } catch (const std::exception& e) {  // out of memory, say: this connection ends, the server goes on
      std::fprintf(stderr, "zel-report-server: %s\n", e.what());
    }
    std::lock_guard guard(lock_);
    open_.erase(fd);
    close(fd);  // under the lock: StopAll never shuts down a number that was reused
    idle_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable idle_;
  std::set<int> open_;
};

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"port", "dir"}, {"fail"});
  if (!args.positional().empty()) throw UsageError{kUsage};
  auto portText = args.value("port");
  auto dirText = args.value("dir");
  if (!portText || !dirText) throw UsageError{kUsage};
  unsigned long port = zel::tool::ParseNumber(*portText, "--port");
  if (port > 65535) throw UsageError{"--port: not a port number: " + *portText};
  Service service;
  service.fail = args.flag("fail");
  service.dir = *dirText;
  std::filesystem::create_directories(service.dir);

  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + *portText + ": " + std::strerror(errno));
  if (listen(listener.get(), 16) != 0) throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  socklen_t size = sizeof address;
  getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::fprintf(stderr, "zel-report-server: listening on http://127.0.0.1:%u%s, keeping reports in %s\n",
               ntohs(address.sin_port), service.fail ? " (refusing every report)" : "", service.dir.string().c_str());
  Connections connections;
  while (!gStop) {
    pollfd pfd{listener.get(), POLLIN, 0};
    int ready = poll(&pfd, 1, 500);
    if (ready <= 0) continue;
    int client = accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) connections.Start(client, service);
  }
  connections.StopAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-report-server", kUsage, Body, argc, argv); }
