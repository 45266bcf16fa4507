// zel-report-server: reports kept byte for byte, one line each, refusals with --fail,
// and requests that are not reports answered with an error and kept nowhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "report_server.h"
#include "testing.h"

namespace zel::testing {
namespace {

// A socket connected to the server, or -1.
int Connect(int port) {
  // Connects to the server on loopback. On failure the socket is closed and -1 is returned.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// Sends a raw request and returns the whole answer.
std::string Exchange(int port, const std::string& request) {
  // Sends the whole request, then shuts down writing so the server sees end of input, as when a
  // body is cut short. It then reads until the server closes. If no connection is made, the answer
  // is empty.
  int fd = Connect(port);
  std::string answer;
  if (fd >= 0) {
    // MSG_NOSIGNAL keeps a server that closes early from ending the test with SIGPIPE.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// Builds a POST with a Content-Length that matches the body, and puts extra headers before the
// blank line. For example, Post("one") ends with "Content-Length: 3\r\n\r\none".
std::string Post(const std::string& body, const std::string& extra = "") {
  return "POST /submit/zel50.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

// Names are sorted so comparisons do not depend on directory order.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ReportServerTest : public PrefixTest {
 protected:
  std::string dir() const { return prefix_ + "/reports"; }
};

TEST_F(ReportServerTest, KeepsEachBodyByteForByte) {
  // The 31 bytes are "Subject: " (9), the 3 bytes \xe9 t \xe9, CRLF twice (4), "body" (4), the
  // NUL, "with nul" (8) and CRLF (2).
  const char raw[] = "Subject: \xe9t\xe9\r\n\r\nbody\0with nul\r\n";
  const std::string first(raw, sizeof raw - 1);
  const std::string second(200000, 'x');
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  // rfind with position 0 checks that the answer starts with the status line.
  EXPECT_EQ(Exchange(server.port(), Post(first)).rfind("HTTP/1.1 200 ", 0), 0u);
  // A sender that waits for "100 Continue" before its body gets it.
  std::string answer = Exchange(server.port(), Post(second, "Expect: 100-continue\r\n"));
  // The interim 100 response and the final 200 come back in one answer, in that order.
  EXPECT_EQ(answer.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 ", 0), 0u) << answer;
  auto lines = server.Stop();

  ASSERT_EQ(Files(dir()), (std::vector<std::string>{"report-000001.eml", "report-000002.eml"}));
  EXPECT_EQ(ReadFile(dir() + "/report-000001.eml"), first);
  EXPECT_EQ(ReadFile(dir() + "/report-000002.eml"), second);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kept " + dir() + "/report-000001.eml 31 bytes for /submit/zel50.asp");
  EXPECT_EQ(lines[1], "kept " + dir() + "/report-000002.eml 200000 bytes for /submit/zel50.asp");
}

// A new server on the same folder keeps numbering after the files already there. The second report
// becomes 000002, and 000001 is not overwritten.
TEST_F(ReportServerTest, ANewServerDoesNotOverwriteEarlierReports) {
  {
    ReportServer server(dir());
    // Leaving the block destroys the first server, which stops it.
    Exchange(server.port(), Post("one"));
  }
  ReportServer server(dir());
  Exchange(server.port(), Post("two"));
  server.Stop();
  EXPECT_EQ(Files(dir()), (std::vector<std::string>{"report-000001.eml", "report-000002.eml"}));
  EXPECT_EQ(ReadFile(dir() + "/report-000002.eml"), "two");
}

// The expected statuses are 405 for GET, 411 for a missing Content-Length (chunked or none), 400
// for conflicting or negative lengths, 413 for an oversized length, and 400 for a malformed
// request line.
TEST_F(ReportServerTest, RequestsThatAreNoReportsAreRefusedAndNotKept) {
  struct Case {
    std::string request;
    std::string status;
  } cases[] = {
      {"GET /submit/zel50.asp HTTP/1.1\r\nHost: x\r\n\r\n", "405"},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "411"},
      {"POST /x HTTP/1.1\r\n\r\n", "411"},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "400"},
      {"POST /x HTTP/1.1\r\nContent-Length: -3\r\n\r\n", "400"},
      {"POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "413"},
      {"nonsense\r\n\r\n", "400"},
  };
  ReportServer server(dir());
  for (const auto& c : cases)
    EXPECT_EQ(Exchange(server.port(), c.request).substr(0, 12), "HTTP/1.1 " + c.status) << c.request;
  // A sender that gives up before its whole body arrived leaves nothing behind.
  Exchange(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  // The aborted and refused requests produce no output line and no file.
  EXPECT_TRUE(server.Stop().empty());
  EXPECT_TRUE(Files(dir()).empty());
}

TEST_F(ReportServerTest, FailRefusesEveryReport) {
  ReportServer server(dir(), /*fail=*/true);
  EXPECT_EQ(Exchange(server.port(), Post("spam")).substr(0, 12), "HTTP/1.1 500");
  auto lines = server.Stop();
  EXPECT_EQ(lines, (std::vector<std::string>{"refused 4 bytes for /submit/zel50.asp"}));
  // The refused report is logged but never written to the folder.
  EXPECT_TRUE(Files(dir()).empty());
}

// Senders that are slow, or send nothing at all, hold up no other sender's report.
TEST_F(ReportServerTest, ASlowSenderDelaysNoOtherReport) {
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  // One connection sends nothing, and the other stops partway through a header line. Both stay
  // open while a full report is sent.
  int silent = Connect(server.port());
  int halfway = Connect(server.port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(halfway, 0);
  send(halfway, "POST /x HTTP/1.1\r\nContent-Le", 29, MSG_NOSIGNAL);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(server.port(), Post("spam")).substr(0, 12), "HTTP/1.1 200");
  // The full report must be answered within 3 seconds, despite the two stalled connections.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Stopping does not wait for the slow senders either.
  start = std::chrono::steady_clock::now();
  // Only the complete report produced a line, and Stop must also return within 3 seconds.
  EXPECT_EQ(server.Stop().size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The stalled sockets are closed only after Stop, so they were still open while the server
  // stopped.
  close(silent);
  close(halfway);
}

TEST_F(ReportServerTest, AReportThatCannotBeKeptIsAnErrorAndServingGoesOn) {
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  // Removing the reports folder makes the next report impossible to keep, so the server answers
  // 500. Recreating the folder lets the following report succeed.
  std::filesystem::remove_all(dir());
  EXPECT_EQ(Exchange(server.port(), Post("lost")).substr(0, 12), "HTTP/1.1 500");
  std::filesystem::create_directories(dir());
  EXPECT_EQ(Exchange(server.port(), Post("kept")).substr(0, 12), "HTTP/1.1 200");
  server.Stop();
  ASSERT_EQ(Files(dir()).size(), 1u);
  // The file is found by listing the folder, since the number used after a failed write is not
  // checked.
  EXPECT_EQ(ReadFile(dir() + "/" + Files(dir())[0]), "kept");
}

}  // namespace
}  // namespace zel::testing
