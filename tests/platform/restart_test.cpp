// Operations put off until restart: recorded by MoveFileExW, carried out in order by
// `zel-prefix restart`, together with WinInit.Ini's [rename] section.
#include <filesystem>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

using zel::testing::PrefixTest;

// Fixture that makes sure the prefix exists and runs zel-prefix with one command word, returning
// its status and output.
class RestartTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
  }
  zel::testing::RunResult Prefix(const std::string& command) {
    return zel::testing::Run(zel::testing::BinPath("zel-prefix"), {command});
  }
};

TEST_F(RestartTest, DelayedOperationsHappenAtRestartInOrder) {
  zel::testing::WriteFile(hostPath("drive_c/doomed.log"), "x");
  zel::testing::WriteFile(hostPath("drive_c/a.txt"), "A");
  // Still open without delete sharing: the delay is the point.
  HANDLE busy = CreateFileW(u"C:\\doomed.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  // A null target records a delete; the path is kept as given, upper case included, which is how
  // show prints it.
  ASSERT_TRUE(MoveFileExW(u"C:\\DOOMED.LOG", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // Two renames are chained through b.txt; carried out in the order recorded, they leave a.txt as
  // c.txt.
  ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\b.txt", u"C:\\c.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  // Copying cannot be delayed, so the call fails and records nothing, leaving three operations
  // pending.
  EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\d.txt", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(busy);
  // Recording a delete leaves the file in place until restart.
  EXPECT_TRUE(std::filesystem::exists(hostPath("drive_c/doomed.log")));

  auto shown = Prefix("show");
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find("pending operations: 3"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("delete C:\\DOOMED.LOG"), std::string::npos) << shown.out;

  auto restarted = Prefix("restart");
  EXPECT_EQ(restarted.exitCode, 0) << restarted.err;
  EXPECT_FALSE(std::filesystem::exists(hostPath("drive_c/doomed.log")));
  EXPECT_FALSE(std::filesystem::exists(hostPath("drive_c/a.txt")));
  EXPECT_EQ(zel::testing::ReadFile(hostPath("drive_c/c.txt")), "A");
  // Restart empties the list of pending operations.
  EXPECT_NE(Prefix("show").out.find("pending operations: 0"), std::string::npos);
}

TEST_F(RestartTest, WinInitRenameSectionIsCarriedOutAndCleared) {
  zel::testing::WriteFile(hostPath("drive_c/old.log"), "gone");
  zel::testing::WriteFile(hostPath("drive_c/old.txt"), "moved");
  // In [rename] each line is target=source, and NUL as the target deletes the source; the [Other]
  // section must survive.
  zel::testing::WriteFile(hostPath("drive_c/Windows/WinInit.Ini"),
                          "[Other]\r\nkeep=1\r\n\r\n[rename]\r\nNUL=C:\\OLD.LOG\r\nC:\\new.txt=C:\\old.txt\r\n");
  auto restarted = Prefix("restart");
  EXPECT_EQ(restarted.exitCode, 0) << restarted.err;
  EXPECT_FALSE(std::filesystem::exists(hostPath("drive_c/old.log")));
  EXPECT_EQ(zel::testing::ReadFile(hostPath("drive_c/new.txt")), "moved");
  std::string left = zel::testing::ReadFile(hostPath("drive_c/Windows/WinInit.Ini"));
  EXPECT_NE(left.find("keep=1"), std::string::npos);
  // After restart the rename section is gone from the file.
  EXPECT_EQ(left.find("rename"), std::string::npos) << left;
}

TEST_F(RestartTest, BadArgumentsGiveOneLineAndFailure) {
  // No command, an unknown command, and a valid command with an extra argument.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"reboot"}, {"show", "extra"}}) {
    auto result = zel::testing::Run(zel::testing::BinPath("zel-prefix"), args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
