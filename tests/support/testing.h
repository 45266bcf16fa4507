// Shared test support: a fresh prefix per test, and running the project's executables.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include "bin_path.h"
#include "corpus.h"
#include "win/windows.h"

#include <functional>
#include <string>
#include <vector>

namespace zel::testing {

// Gives the test a prefix of its own in a temporary folder (removed afterwards) by
// pointing ZEL_PREFIX at it; child processes inherit it.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string prefix_;
  std::string hostPath(const std::string& relative) const { return prefix_ + "/" + relative; }
};

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};
// Runs an executable with arguments and waits for it; standard input is empty.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args);
// The same; inside a TEST body call it qualified (zel::testing::Run), since gtest's own
// Test::Run hides the short name there.
inline RunResult Run(const std::string& exe, const std::vector<std::string>& args) { return RunProgram(exe, args); }

// A bitmap's pixels, top row first, read through GetDIBits as a 32-bit top-down DIB: each
// 0x00RRGGBB. Width and height come back through the pointers when given.
std::vector<DWORD> BitmapPixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr);

// Waits (polling) until the condition holds; false when it has not within the time.
bool Eventually(const std::function<bool()>& condition, int millis = 10000);

// A test over every corpus message: skipped without ZEL_CORPUS (failed instead when
// ZEL_CORPUS_REQUIRED=1) and failed when ZEL_CORPUS names no complete corpus; the failing
// messages are counted and the first few named at the end, instead of one failure per
// message.
class CorpusTest : public ::testing::Test {
 protected:
  using Message = zel::corpus::Message;
  void SetUp() override;
  void TearDown() override;
  static const std::vector<Message>& Corpus() { return zel::corpus::Messages(); }
  void Fail(const Message& m, const std::string& why);

 private:
  std::vector<std::string> failures_;
  size_t failureCount_ = 0;
};

// A forked child process and a pipe in each direction, for steps in lock-step with the
// parent. The child runs body(in, out) and exits with its result.
struct Child {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;

  template <class F>
  static Child Start(F body) {
    int down[2], up[2];
    EXPECT_EQ(pipe(down), 0);
    EXPECT_EQ(pipe(up), 0);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      close(down[1]);
      close(up[0]);
      _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    child.toChild = down[1];
    child.fromChild = up[0];
    return child;
  }
  // One byte; 0 when the other side has gone.
  static char Read(int fd);
  static void Write(int fd, char c);
  // A value of a plain type; false when the other side has gone.
  template <class T>
  static bool Read(int fd, T& value) {
    return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }
  template <class T>
  static void Write(int fd, const T& value) {
    EXPECT_EQ(write(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
  }
  // The child's exit code, -1 when killed.
  int Join();
  int Kill();
};

std::string ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const std::string& bytes);

}  // namespace zel::testing
