// Shared test support: temporary prefixes and child processes.
#include "testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Handed to posix_spawn so the program inherits this process's environment, ZEL_PREFIX included.
extern char** environ;

namespace zel::testing {

void PrefixTest::SetUp() {
  char tmpl[] = "/tmp/zel-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the path of the folder it created.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  prefix_ = tmpl;
  setenv("ZEL_PREFIX", prefix_.c_str(), 1);
}

void PrefixTest::TearDown() {
  std::error_code ignored;
  // A failure to remove is ignored, so cleanup does not fail the test.
  std::filesystem::remove_all(prefix_, ignored);
  unsetenv("ZEL_PREFIX");
}

char Child::Read(int fd) {
  char c = 0;
  // A zero byte sent by the other side reads the same as end of file.
  return read(fd, &c, 1) == 1 ? c : 0;
}

void Child::Write(int fd, char c) { EXPECT_EQ(write(fd, &c, 1), 1); }

int Child::Join() {
  // Both ends are closed first, so a child blocked reading from the parent sees end of file before
  // waitpid waits for it.
  close(toChild);
  close(fromChild);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Child::Kill() {
  kill(pid, SIGKILL);
  return Join();
}

std::vector<DWORD> BitmapPixels(HBITMAP bitmap, int* width, int* height) {
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  if (width) *width = bm.bmWidth;
  if (height) *height = bm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bm.bmWidth;
  // The negative height asks GetDIBits for a top-down DIB, so element 0 of the result is the
  // top-left pixel.
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> raw(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
  EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), raw.data(), &info, DIB_RGB_COLORS),
            bm.bmHeight);
  return raw;
}

bool Eventually(const std::function<bool()>& condition, int millis) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  // The condition is checked before the clock, so one that already holds returns true even when
  // millis is 0. Between checks it sleeps 10 ms, so the default of 10000 allows about 1000 checks.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(10000);
  }
  return true;
}

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args) {
  RunResult result;
  int outPipe[2], errPipe[2];
  // Close-on-exec: the program gets the write ends as its output and error only, so one
  // that goes to the background and leaves those does not keep the reads below waiting.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so exe must be a path, such as the one BinPath gives.
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends are closed, so the reads below end once the program
  // closes its own.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc == 0) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are polled together, so a program that fills one pipe while the test waits on the
    // other cannot stall both.
    while (open > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, n);
        } else {
          // A read of 0, or an error, retires that pipe; a negative fd makes poll ignore it from
          // then on.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    // exitCode stays -1 in this case.
    result.err = "cannot start " + exe;
  }
  close(outPipe[0]);
  close(errPipe[0]);
  return result;
}

void CorpusTest::SetUp() {
  if (zel::corpus::Dir() == nullptr) {
    // FAIL and GTEST_SKIP both return from SetUp, so the size check below runs only when
    // ZEL_CORPUS is set.
    if (zel::corpus::Required()) FAIL() << "ZEL_CORPUS is not set, and ZEL_CORPUS_REQUIRED asks for the corpus";
    GTEST_SKIP() << "ZEL_CORPUS is not set; ./zel test fetches the corpus";
  }
  ASSERT_GT(Corpus().size(), 5000u) << "the corpus at ZEL_CORPUS (" << zel::corpus::Dir()
                                    << ") is missing or incomplete";
}

void CorpusTest::Fail(const Message& m, const std::string& why) {
  // Only the first 10 failures are named, but every one is counted for the check in TearDown.
  if (failures_.size() < 10) failures_.push_back(m.name + ": " + why);
  ++failureCount_;
}

void CorpusTest::TearDown() {
  std::string list;
  for (const auto& f : failures_) list += "\n  " + f;
  EXPECT_EQ(failureCount_, 0u) << "failing messages:" << list;
}

std::string ReadFile(const std::string& hostPath) {
  // A missing file gives an empty string.
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& hostPath, const std::string& bytes) {
  // Parent folders are created first, and an existing file is replaced whole.
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace zel::testing
