// RptSpam.dll against a real zel-report-server on loopback: the exact bytes arrive, and
// every way a report can fail gives a result other than delivered.
#include "ReportSpam.h"
#include "report_server.h"
#include "services_fixture.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

// Loads the built RptSpam.dll straight from the build, not through the companion loader, so only
// its ReportSpam export is tested.
class ReportLibraryTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    module_ = LoadLibraryW(zel::prefix::ToWindows(BuiltDll("RptSpam.dll")).c_str());
    ASSERT_NE(module_, nullptr);
    report_ = reinterpret_cast<LPREPORTSPAMFUNC>(GetProcAddress(module_, "ReportSpam"));
    ASSERT_NE(report_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    ServicesTest::TearDown();
  }
  // Passes 0 as the third argument, since a nonzero value is refused (see the invalid-argument
  // test). The message goes with its explicit length, so embedded NUL bytes are sent too.
  DWORD Report(const std::string& host, const std::string& path, const std::string& message) {
    return report_(zel::ToUtf16(host).c_str(), zel::ToUtf16(path).c_str(), 0, message.data(),
                   static_cast<DWORD>(message.size()));
  }
  // Reports live in the reports folder under the test prefix, which is where ReportServer is told
  // to keep them.
  std::string dir() const { return prefix_ + "/reports"; }

  HMODULE module_ = nullptr;
  LPREPORTSPAMFUNC report_ = nullptr;
};

TEST_F(ReportLibraryTest, DeliversTheExactBytes) {
  // The message holds 8-bit subject bytes and an embedded NUL, so any text-based truncation or
  // conversion would show up in the stored file.
  const char raw[] = "From: a@example.com\r\nSubject: \xe4\xf6\xfc\r\n\r\nbody\0tail\r\n";
  const std::string whole(raw, sizeof raw - 1);  // with its NUL, without the terminator
  const std::string headers = "From: a@example.com\r\n\r\n\r\n";
  ReportServer server(dir());
  ASSERT_NE(server.port(), 0);
  EXPECT_EQ(Report(server.url(), "/submit/zel50.asp", whole), static_cast<DWORD>(REPORTSPAM_DELIVERED));
  EXPECT_EQ(Report(server.url() + "/", "submit/zel50.asp", headers), static_cast<DWORD>(REPORTSPAM_DELIVERED));
  // Only the given length is sent, whatever follows it in memory.
  EXPECT_EQ(report_(zel::ToUtf16(server.url()).c_str(), u"/x", 0, "abcdef", 3), static_cast<DWORD>(REPORTSPAM_DELIVERED));
  // The server is stopped before its files and output are read, so its output is complete by the
  // time it is collected.
  auto lines = server.Stop();
  EXPECT_EQ(ReadFile(dir() + "/report-000001.eml"), whole);
  EXPECT_EQ(ReadFile(dir() + "/report-000002.eml"), headers);
  EXPECT_EQ(ReadFile(dir() + "/report-000003.eml"), "abc");
  ASSERT_EQ(lines.size(), 3u);
  // The 48 bytes of whole are 21 for the From line, 14 for the Subject line, 2 for the blank line,
  // then "body", the NUL, "tail" and CRLF (4+1+4+2). The headers string gives 21+4=25.
  EXPECT_EQ(lines[0], "kept " + dir() + "/report-000001.eml 48 bytes for /submit/zel50.asp");
  EXPECT_EQ(lines[1], "kept " + dir() + "/report-000002.eml 25 bytes for /submit/zel50.asp");
}

TEST_F(ReportLibraryTest, FailuresAreNotDelivered) {
  int stoppedPort;
  {
    ReportServer gone(dir());
    stoppedPort = gone.port();
  }
  // With fail set, the server answers 500, which the library reports as rejected.
  ReportServer refusing(dir(), /*fail=*/true);
  const std::string down = "http://127.0.0.1:" + std::to_string(stoppedPort);
  EXPECT_EQ(Report(down, "/submit/zel50.asp", "spam"), static_cast<DWORD>(REPORTSPAM_E_CANNOT_CONNECT));
  EXPECT_EQ(Report(refusing.url(), "/submit/zel50.asp", "spam"), static_cast<DWORD>(REPORTSPAM_E_REJECTED));
  // Without a scheme the report goes over TLS, which a plain HTTP server cannot speak.
  const std::string noScheme = "127.0.0.1:" + std::to_string(refusing.port());
  // This reuses the refusing server's port. The TCP connection succeeds, but the TLS handshake
  // cannot.
  DWORD tls = Report(noScheme, "/submit/zel50.asp", "spam");
  EXPECT_EQ(tls, static_cast<DWORD>(REPORTSPAM_E_SECURE_CHANNEL));
  // Only the rejected report reached the server as a request: "refused 4 bytes" is the length of
  // "spam".
  EXPECT_EQ(refusing.Stop(), (std::vector<std::string>{"refused 4 bytes for /submit/zel50.asp"}));
}

TEST_F(ReportLibraryTest, UnusableArgumentsAreRefusedBeforeAnyTransfer) {
  ReportServer server(dir());
  const std::string port = std::to_string(server.port());
  // These hosts are refused: an empty host, non-HTTP schemes, a host carrying a path, user info, a
  // space, and a query. Port 1 is never contacted, since validation comes first.
  const char* hosts[] = {
      "",
      "file:///etc/passwd",
      "ftp://127.0.0.1:21",
      "http://127.0.0.1:1/other/path",
      "http://user@127.0.0.1:1",
      "http://127.0.0.1 :1",
      "http://127.0.0.1:1?x",
  };
  for (const char* host : hosts)
    EXPECT_EQ(Report(host, "/submit/zel50.asp", "spam"), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT)) << host;
  EXPECT_EQ(Report(server.url(), "/has space", "spam"), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT));
  EXPECT_EQ(Report(server.url(), "/x#frag", "spam"), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT));
  // A null host, a nonzero third argument, and a null message with a nonzero length are each
  // refused.
  EXPECT_EQ(report_(nullptr, u"/x", 0, "a", 1), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT));
  EXPECT_EQ(report_(u"http://127.0.0.1:1", u"/x", 1, "a", 1), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT));
  EXPECT_EQ(report_(u"http://127.0.0.1:1", u"/x", 0, nullptr, 1), static_cast<DWORD>(REPORTSPAM_E_INVALID_ARGUMENT));
  // No output line means no request reached the server.
  EXPECT_TRUE(server.Stop().empty());
}

}  // namespace
}  // namespace zel::testing
