// Share modes between handles: in one process, between processes, and against deleting or
// renaming a file that a handle keeps open or a loaded module maps.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

using zel::testing::PrefixTest;

constexpr DWORD R = FILE_SHARE_READ, W = FILE_SHARE_WRITE, D = FILE_SHARE_DELETE;

class SharingTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
    zel::testing::WriteFile(hostPath("drive_c/shared.txt"), "contents");
  }
  static HANDLE Open(DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, const char16_t* path = kPath) {
    return CreateFileW(path, access, share, nullptr, disposition, 0, nullptr);
  }
  // Runs `body` in a child process that starts after the parent's handles are open, and
  // returns its exit code.
  template <class F>
  static int InChild(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static constexpr const char16_t* kPath = u"C:\\Shared.txt";

  // A built test DLL copied to a Windows path.
  static void Put(const std::string& dll, const std::u16string& path) {
    std::string host = *zel::prefix::ToHost(path);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(std::filesystem::path(ZEL_TEST_DLL_DIR) / dll, host,
                               std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(SharingTest, SecondHandleMustFitTheFirstOnesShareMode) {
  struct Case {
    DWORD access1, share1, access2, share2;
    bool opens;
  } cases[] = {
      {GENERIC_READ, R, GENERIC_READ, R, true},
      {GENERIC_READ, R, GENERIC_WRITE, R | W, false},                           // first denies writing
      {GENERIC_WRITE, R | W, GENERIC_READ, R, false},                           // second denies the writer
      {GENERIC_WRITE, R | W, GENERIC_READ, R | W, true},
      {GENERIC_READ | GENERIC_WRITE, R | W, GENERIC_READ | GENERIC_WRITE, R | W, true},  // the logger's way
      {GENERIC_READ, 0, GENERIC_READ, R | W | D, false},
      {FILE_READ_ATTRIBUTES, 0, GENERIC_READ, 0, true},  // no data access: not counted
      {GENERIC_READ, R | W | D, DELETE, R | W | D, true},
      {GENERIC_READ, R | W, DELETE, R | W | D, false},
      {FILE_APPEND_DATA, R, GENERIC_READ, R, false},  // appending is writing
  };
  for (const auto& c : cases) {
    HANDLE first = Open(c.access1, c.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(c.access2, c.share2);
    std::string label = "case " + std::to_string(&c - cases);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens) << label;
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << label;
    }
    CloseHandle(second);
    CloseHandle(first);
    // Closing gives the access back.
    HANDLE again = Open(GENERIC_READ | GENERIC_WRITE | DELETE, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << label;
    CloseHandle(again);
  }
}

// A refused CREATE_ALWAYS or TRUNCATE_EXISTING must not have emptied the file first.
TEST_F(SharingTest, RefusedOverwriteKeepsTheData) {
  HANDLE reader = Open(GENERIC_READ, R);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(Open(GENERIC_WRITE, R | W | D, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  CloseHandle(reader);
  EXPECT_EQ(zel::testing::ReadFile(hostPath("drive_c/shared.txt")), "contents");
}

TEST_F(SharingTest, HandlesOfOtherProcessesCount) {
  HANDLE reader = Open(GENERIC_READ, R);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  int child = InChild([] {
    HANDLE writer = Open(GENERIC_WRITE, R | W);
    if (writer != INVALID_HANDLE_VALUE) return 1;
    if (GetLastError() != ERROR_SHARING_VIOLATION) return 2;
    HANDLE another = Open(GENERIC_READ, R | W);  // reading is shared
    return another == INVALID_HANDLE_VALUE ? 3 : 0;
  });
  EXPECT_EQ(child, 0);
  CloseHandle(reader);

  // A process that dies with a handle open gives up its access with it.
  child = InChild([] {
    HANDLE exclusive = Open(GENERIC_READ | GENERIC_WRITE, 0);
    if (exclusive == INVALID_HANDLE_VALUE) return 1;
    pid_t grandchild = fork();
    if (grandchild == 0) _exit(Open(GENERIC_READ, R | W | D) == INVALID_HANDLE_VALUE ? 0 : 1);
    int status = 0;
    waitpid(grandchild, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) + 10 : 20);  // exits without closing
  });
  EXPECT_EQ(child, 10);  // the grandchild saw the exclusive handle
  HANDLE after = Open(GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  CloseHandle(after);
}

TEST_F(SharingTest, OpenWithoutShareDeleteBlocksDeleteAndRename) {
  HANDLE h = Open(GENERIC_READ | GENERIC_WRITE, R | W);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(kPath));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(kPath, u"C:\\moved.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(InChild([] { return DeleteFileW(kPath) ? 1 : GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 2; }), 0);
  // Overwriting it by a move is refused too, with the error Windows gives for a busy target.
  zel::testing::WriteFile(hostPath("drive_c/other.txt"), "other");
  EXPECT_FALSE(MoveFileExW(u"C:\\other.txt", kPath, MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);

  h = Open(GENERIC_READ, R | W | D);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(MoveFileExW(kPath, u"C:\\moved.txt", 0));
  EXPECT_TRUE(DeleteFileW(u"C:\\moved.txt"));
  CloseHandle(h);
  EXPECT_FALSE(std::filesystem::exists(hostPath("drive_c/moved.txt")));
}

// As Windows keeps an image in use: no writing (a sharing violation), no deleting and no
// replacing (access denied), in this process and in others; renaming is allowed.
TEST_F(SharingTest, ALoadedModulesFileCannotBeWrittenOrDeleted) {
  const std::u16string dll = u"C:\\Test\\ZelTest.dll";
  Put("ZelTest.dll", dll);
  Put("ZelTest.dll", u"C:\\Test\\update.dll");
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();

  struct Case {
    DWORD access, disposition;
    DWORD error;  // 0: opens
  };
  const Case cases[] = {
      {GENERIC_WRITE, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
      {FILE_APPEND_DATA, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
      {GENERIC_READ, CREATE_ALWAYS, ERROR_SHARING_VIOLATION},  // overwriting
      {GENERIC_READ, OPEN_EXISTING, 0},
      {DELETE, OPEN_EXISTING, 0},  // as a rename opens it
  };
  auto check = [&](const std::u16string& path) {
    int failures = 0;
    for (const Case& c : cases) {
      SetLastError(0);
      HANDLE h = Open(c.access, R | W | D, c.disposition, path.c_str());
      bool ok = c.error ? h == INVALID_HANDLE_VALUE && GetLastError() == c.error : h != INVALID_HANDLE_VALUE;
      EXPECT_TRUE(ok) << "access " << std::hex << c.access << " disposition " << c.disposition;
      failures += !ok;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    SetLastError(0);
    bool deleteRefused = !DeleteFileW(path.c_str()) && GetLastError() == ERROR_ACCESS_DENIED;
    EXPECT_TRUE(deleteRefused);
    SetLastError(0);
    bool replaceRefused = !MoveFileExW(u"C:\\Test\\update.dll", path.c_str(), MOVEFILE_REPLACE_EXISTING) &&
                          GetLastError() == ERROR_ACCESS_DENIED;
    EXPECT_TRUE(replaceRefused);
    return failures + !deleteRefused + !replaceRefused;
  };
  EXPECT_EQ(check(dll), 0);
  EXPECT_EQ(InChild([&] { return check(dll); }), 0) << "another process";

  // Renamed, the file is still the loaded module's, and the module still runs.
  const std::u16string renamed = u"C:\\Test\\old.dll";
  ASSERT_TRUE(MoveFileExW(dll.c_str(), renamed.c_str(), 0)) << GetLastError();
  EXPECT_EQ(check(renamed), 0);
  EXPECT_NE(GetProcAddress(module, "Add"), nullptr);

  // A file that a handle writes is not loaded either, as the loader's open shares no writing.
  const std::u16string busy = u"C:\\Test\\busy.dll";
  Put("ZelTest.dll", busy);
  HANDLE writer = Open(GENERIC_WRITE, R | W | D, OPEN_EXISTING, busy.c_str());
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(busy.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);

  FreeLibrary(module);
  HANDLE after = Open(GENERIC_WRITE, 0, OPEN_EXISTING, renamed.c_str());
  EXPECT_NE(after, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(after);
  EXPECT_TRUE(DeleteFileW(renamed.c_str())) << GetLastError();
}

}  // namespace
