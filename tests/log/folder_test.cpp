// The log folder: created with its parents, a plain file in its way removed now or at
// the next restart, on the NT family and on the Windows 95 family.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "log_fixture.h"
#include "zel/prefix.h"

namespace zel::testing {
namespace {

class LogFolder : public LogTest {
 protected:
  void useWindows95() {
    WriteFile(prefix_ + "/machine.ini", "[Machine]\r\nVersion=4.10.2222\r\nPlatform=Windows\r\n");
  }
  std::string winInit() { return *zel::prefix::ToHost(u"C:\\Windows\\WinInit.Ini"); }
};

TEST_F(LogFolder, PlainFileInTheWayIsReplaced) {
  std::filesystem::create_directories(std::filesystem::path(logFolder()).parent_path());
  WriteFile(logFolder(), "not a folder");
  chmod(logFolder().c_str(), 0444);  // read-only: cleared first
  CCvFileLog* log = create();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(logFolder()));
  log->LogError(u"s", u"f", 1, u"in the new folder");
  EXPECT_EQ(records(0).size(), 1u);
}

TEST_F(LogFolder, CreatesEveryMissingLevel) {
  std::u16string deep = zel::prefix::ToWindows(prefix_ + "/drive_c") + u"\\one\\two\\three";
  EXPECT_TRUE(CreateLogFolder(deep.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(prefix_ + "/drive_c/one/two/three"));
  EXPECT_TRUE(CreateLogFolder(deep.c_str()));  // already there
}

TEST_F(LogFolder, DeleteAtRestartOnNt) {
  WriteFile(prefix_ + "/drive_c/stuck.txt", "x");
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\stuck.txt"), 0u);
  EXPECT_TRUE(std::filesystem::exists(prefix_ + "/drive_c/stuck.txt"));
  RunResult restart = RunProgram(BinPath("zel-prefix"), {"restart"});
  EXPECT_EQ(restart.exitCode, 0) << restart.err;
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "/drive_c/stuck.txt"));
}

TEST_F(LogFolder, DeleteAtRestartOnWindows95WritesWinInit) {
  useWindows95();
  WriteFile(prefix_ + "/drive_c/stuck.txt", "x");
  WriteFile(prefix_ + "/drive_c/other.txt", "x");
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\stuck.txt"), 0u);
  EXPECT_EQ(ReadFile(winInit()), "\r\n[rename]\r\nNUL=C:\\stuck.txt\r\n");
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\other.txt"), 0u);
  EXPECT_EQ(ReadFile(winInit()), "\r\n[rename]\r\nNUL=C:\\stuck.txt\r\nNUL=C:\\other.txt\r\n");

  // A file without a final line end, and one whose last section is another.
  WriteFile(winInit(), "[Rename]\r\nNUL=C:\\a.txt");
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\stuck.txt"), 0u);
  EXPECT_EQ(ReadFile(winInit()), "[Rename]\r\nNUL=C:\\a.txt\r\nNUL=C:\\stuck.txt\r\n");
  WriteFile(winInit(), "[rename]\r\nNUL=C:\\a.txt\r\n[other]\r\nx=y\r\n");
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\stuck.txt"), 0u);
  EXPECT_EQ(ReadFile(winInit()), "[rename]\r\nNUL=C:\\a.txt\r\n[other]\r\nx=y\r\n\r\n[rename]\r\nNUL=C:\\stuck.txt\r\n");

  RunResult restart = RunProgram(BinPath("zel-prefix"), {"restart"});
  EXPECT_EQ(restart.exitCode, 0) << restart.err;
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "/drive_c/stuck.txt"));
}

TEST_F(LogFolder, MissingFileOnWindows95) {
  // Without a short name to write there is no entry.
  useWindows95();
  EXPECT_EQ(ScheduleDeleteAtRestart(u"C:\\no-such-file.txt"), 0u + ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(winInit()));
}

}  // namespace
}  // namespace zel::testing
