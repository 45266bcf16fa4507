// The debugger output: OutputDebugString reaches a listening zel-debugview and is silent,
// and harmless, without one.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

class Debug : public zel::testing::PrefixTest {
 protected:
  std::string socketPath() const { return zel::prefix::StateDir() + "/debug.sock"; }

  // What a viewer killed without cleaning up leaves behind: a socket file nobody reads.
  void LeaveStaleSocket() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath().c_str());
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
};

TEST_F(Debug, ReachesAListeningViewer) {
  LeaveStaleSocket();  // taken over by the viewer
  auto viewer = std::async(std::launch::async, [] {
    return zel::testing::Run(zel::testing::BinPath("zel-debugview"), {"--count", "2"});
  });
  // The viewer is listening once its socket accepts a connection.
  bool listening = false;
  for (int i = 0; i < 500 && !listening; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int probe = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath().c_str());
    listening = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
  }
  ASSERT_TRUE(listening);

  auto second = zel::testing::Run(zel::testing::BinPath("zel-debugview"), {});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("another zel-debugview is listening"), std::string::npos) << second.err;

  OutputDebugStringW(u"hello \u00e9t\u00e9 \u263A");
  OutputDebugStringA("second record\r\n");
  if (viewer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    OutputDebugStringW(u"unblock");  // a lost message must fail the test, not hang it
    OutputDebugStringW(u"unblock");
  }
  auto result = viewer.get();
  std::string pid = std::to_string(GetCurrentProcessId());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "[" + pid + "] hello \xC3\xA9t\xC3\xA9 \xE2\x98\xBA\n[" + pid + "] second record\n");
  EXPECT_FALSE(std::filesystem::exists(socketPath()));  // the viewer cleans up after itself
}

TEST_F(Debug, SilentWithoutAViewer) {
  for (bool stale : {false, true}) {
    if (stale) LeaveStaleSocket();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    SetLastError(1234);
    OutputDebugStringW(u"nobody listens");
    OutputDebugStringA("nobody listens");
    OutputDebugStringW(nullptr);
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

}  // namespace
