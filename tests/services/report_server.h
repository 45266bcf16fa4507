// A zel-report-server run by a test: started on a free loopback port, stopped (by its
// own process id) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zel::testing {

class ReportServer {
 public:
  // Starts the server keeping reports in dir; port() is 0 when it did not start.
  explicit ReportServer(const std::string& dir, bool fail = false);
  ~ReportServer();
  ReportServer(const ReportServer&) = delete;
  ReportServer& operator=(const ReportServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Stops the server and returns what it printed on standard output, a line each.
  std::vector<std::string> Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int port_ = 0;
};

}  // namespace zel::testing
