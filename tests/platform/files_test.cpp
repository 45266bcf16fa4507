// File handles and file functions by name: dispositions and their errors, I/O at the file
// pointer, read-only files, folders, searches, moves and copies.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

using zel::testing::PrefixTest;

// Each test starts from a prefix that zel::prefix::Ensure has filled and an existing drive_c/Data
// folder, so Win(name) and host(name) name the same file from the Windows side and from the host
// side.
class FilesTest : public PrefixTest {
 protected:
  // Ensure and the folder creation come after the base SetUp; create_directories does nothing when
  // drive_c/Data is already there.
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
    std::filesystem::create_directories(hostPath("drive_c/Data"));
  }
  // A path under C:\Data, and the host file behind it.
  static std::u16string Win(const std::u16string& name) { return u"C:\\Data\\" + name; }
  // The name keeps the case it is given, so a test can check which spelling exists on the host.
  std::string host(const std::string& name) const { return hostPath("drive_c/Data/" + name); }

  // No security attributes and no template file; attributes also carries flags such as
  // FILE_FLAG_DELETE_ON_CLOSE. Callers compare the result with INVALID_HANDLE_VALUE, not with
  // null.
  static HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
  }
  // An ASSERT in a void helper returns only from the helper: the failure is recorded, but the
  // calling test goes on.
  static void Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
  }
};

TEST_F(FilesTest, DispositionsOnExistingAndMissingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    DWORD error;          // last error after the call
    const char* content;  // afterwards; null: the call fails
  } cases[] = {
      {CREATE_NEW, true, ERROR_FILE_EXISTS, nullptr},
      {CREATE_NEW, false, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, ""},
      {OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  // Both spellings are removed so each case starts alike. The file is written as f.txt but opened
  // as F.TXT, so every case also checks that another case reaches the file on disk.
  for (const auto& c : cases) {
    std::filesystem::remove(host("f.txt"));
    std::filesystem::remove(host("F.TXT"));
    if (c.exists) zel::testing::WriteFile(host("f.txt"), "old");
    // A value no call sets, so even an expected ERROR_SUCCESS proves that CreateFileW wrote the
    // last error.
    SetLastError(12345);
    HANDLE h = Open(Win(u"F.TXT"), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    std::string label = std::to_string(c.disposition) + (c.exists ? " existing" : " missing");
    EXPECT_EQ(GetLastError(), c.error) << label;
    // A handle is returned exactly when the case lists content; a null content means the call must
    // fail.
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.content != nullptr) << label;
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      // Content is read back from f.txt. For example, CREATE_ALWAYS on an existing file must leave
      // f.txt empty rather than make a second file F.TXT.
      EXPECT_EQ(zel::testing::ReadFile(host("f.txt")), c.content) << label;
    }
  }
  // A new file keeps the name as written; a missing folder and a folder are refused.
  CloseHandle(Open(Win(u"New.TXT"), GENERIC_WRITE, 0, CREATE_NEW));
  EXPECT_TRUE(std::filesystem::exists(host("New.TXT")));
  // OPEN_ALWAYS creates the file, not a missing folder on its path.
  EXPECT_EQ(Open(Win(u"Nowhere\\x.txt"), GENERIC_WRITE, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A folder opened with plain CreateFileW flags is refused.
  EXPECT_EQ(Open(u"C:\\Data", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A wildcard in the name is refused before anything is created.
  EXPECT_EQ(Open(Win(u"a*b"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

  // The file exists while the handle is open and goes with CloseHandle.
  HANDLE temporary = Open(Win(u"scratch.tmp"), GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temporary, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(std::filesystem::exists(host("scratch.tmp")));
  CloseHandle(temporary);
  EXPECT_FALSE(std::filesystem::exists(host("scratch.tmp")));
}

// The logger's pattern: open or create, move to the end, append; twice through two handles.
// A name spelt with other cases than on disk reaches the file on disk, for every
// disposition that opens, for searches and for profile reads; nothing second is created.
TEST_F(FilesTest, OtherCasesReachTheFileOnDisk) {
  // The content is an INI section, so the profile read at the end can find it under another
  // spelling.
  zel::testing::WriteFile(host("Report.TXT"), "[s]\r\nk=on disk\r\n");
  for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{OPEN_ALWAYS}, DWORD{TRUNCATE_EXISTING}, DWORD{CREATE_ALWAYS}}) {
    HANDLE h = Open(u"c:\\DATA\\report.txt", GENERIC_READ | GENERIC_WRITE, 0, disposition);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << disposition;
    // These two dispositions empty the file, so the same content is written back for the profile
    // read below.
    if (disposition == TRUNCATE_EXISTING || disposition == CREATE_ALWAYS) Write(h, "[s]\r\nk=on disk\r\n");
    CloseHandle(h);
  }
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(hostPath("drive_c/Data"))) names.insert(e.path().filename());
  // Only the original spelling is on disk after all four opens.
  EXPECT_EQ(names, std::set<std::string>{"Report.TXT"});

  WIN32_FIND_DATAW data;
  // The search reports the name as it is on disk, not as the pattern spells it.
  HANDLE find = FindFirstFileW(u"C:\\data\\REPORT.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"Report.TXT");
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(find);

  char value[32];
  // 7 is the length of "on disk" without its terminator.
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", value, sizeof value, "C:\\DATA\\REPORT.TXT"), 7u);
  EXPECT_STREQ(value, "on disk");
}

TEST_F(FilesTest, WritesGoToTheFilePointer) {
  for (const char* part : {"one", "two"}) {
    HANDLE h = Open(Win(u"log.txt"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Without the move to the end, the second handle would write "two" at offset 0 and the file
    // would read "two".
    EXPECT_NE(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    Write(h, part);
    CloseHandle(h);
  }
  EXPECT_EQ(zel::testing::ReadFile(host("log.txt")), "onetwo");

  HANDLE h = Open(Win(u"log.txt"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // After the write of "TWO!" the file is "oneTWO!" and the pointer is 7; moving back 2 gives 5.
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  Write(h, "TWO!");
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
  char buffer[8] = {};
  DWORD read = 0;
  // Reads from 5 to the end at 7: "O!".
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "O!");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(read, 0u);

  // Moving before the start fails and leaves the pointer alone.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // Moving by 0 reads the pointer: still 7 after the failed move.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u);

  // With a high part: 0xFFFFFFFF is a valid low half, told apart by NO_ERROR.
  LONG high = 0;
  // Set first so that NO_ERROR below proves the call cleared the last error.
  SetLastError(77);
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);  // high 0: 4 GiB - 1
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(high, 0);
  high = 1;
  // High 1 and low 16 make 4 GiB + 16, past the end; only the pointer moves, the file is not
  // extended.
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
  EXPECT_EQ(high, 1);
  high = -1;
  EXPECT_EQ(SetFilePointer(h, -8, &high, FILE_CURRENT), 8u);  // 64-bit -8 from 4 GiB + 16
  EXPECT_EQ(high, 1);
  // Without a high part the result must fit in 32 bits.
  EXPECT_EQ(SetFilePointer(h, 0x10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);

  LARGE_INTEGER to{}, now{};
  to.QuadPart = 4;
  // The pointer is set to 4, and SetEndOfFile cuts the 7 bytes "oneTWO!" to "oneT".
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 4);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at 9 so that the check for 0 proves GetFileSize wrote the high half.
  DWORD sizeHigh = 9;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_EQ(zel::testing::ReadFile(host("log.txt")), "oneT");

  // Rights are per handle.
  h = Open(Win(u"log.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // The handle opened for reading only refuses a write, although the file itself may be written.
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  // A closed handle is invalid for every later call.
  EXPECT_FALSE(ReadFile(h, buffer, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWritingAndDeletion) {
  zel::testing::WriteFile(host("ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesW(Win(u"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Opened by another case; ARCHIVE is reported beside READONLY.
  EXPECT_EQ(GetFileAttributesW(Win(u"RO.txt").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

  // Write access is refused both when the file must exist and when it could be created.
  for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS}) {
    EXPECT_EQ(Open(Win(u"ro.txt"), GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Open(Win(u"ro.txt"), GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);  // would empty it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(Win(u"ro.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Reading a read-only file still works, and the content is left unchanged.
  HANDLE h = Open(Win(u"ro.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(zel::testing::ReadFile(host("ro.txt")), "keep");

  // FILE_ATTRIBUTE_NORMAL clears READONLY, after which the delete succeeds.
  ASSERT_TRUE(SetFileAttributesW(Win(u"ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(Win(u"ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(DeleteFileW(Win(u"ro.txt").c_str()));
  // A deleted file has no attributes, and the error is FILE_NOT_FOUND rather than PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(Win(u"ro.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Created read-only: the creating handle may still write.
  h = Open(Win(u"new.txt"), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Write(h, "data");
  CloseHandle(h);
  EXPECT_EQ(zel::testing::ReadFile(host("new.txt")), "data");
  // The READONLY attribute given at creation stays on the file after the write.
  EXPECT_TRUE(GetFileAttributesW(Win(u"new.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FilesTest, FoldersAndTheirErrors) {
  EXPECT_TRUE(CreateDirectoryW(Win(u"Logs").c_str(), nullptr));
  // Another case of an existing folder counts as the same folder.
  EXPECT_FALSE(CreateDirectoryW(Win(u"LOGS").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Folders are made one level at a time: a missing parent is refused.
  EXPECT_FALSE(CreateDirectoryW(Win(u"a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(Win(u"logs").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // DeleteFileW refuses folders; RemoveDirectoryW is needed.
  EXPECT_FALSE(DeleteFileW(Win(u"Logs").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  zel::testing::WriteFile(host("Logs/x.log"), "x");
  EXPECT_FALSE(RemoveDirectoryW(Win(u"Logs").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // RemoveDirectoryW on a file gives ERROR_DIRECTORY.
  EXPECT_FALSE(RemoveDirectoryW(Win(u"Logs\\x.log").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(Win(u"Nope\\x.log").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Both the file and its folder are reached under other spellings than on disk.
  EXPECT_TRUE(DeleteFileW(Win(u"logs\\X.LOG").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(Win(u"logs").c_str()));
  EXPECT_FALSE(std::filesystem::exists(host("Logs")));
}

TEST_F(FilesTest, SearchesMatchWildcardsIgnoringCaseWithSizes) {
  zel::testing::WriteFile(host("Logs/Junk1.log"), std::string(1000, 'x'));
  zel::testing::WriteFile(host("Logs/junk2.LOG"), "");
  zel::testing::WriteFile(host("Logs/other.txt"), "abc");
  std::filesystem::create_directories(host("Logs/Sub.log"));

  // Collects each match in the order FindNextFileW returns it. An empty vector means that
  // FindFirstFileW failed.
  auto find = [](const std::u16string& pattern) {
    std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return found;
    do found.emplace_back(data.cFileName, data);
    while (FindNextFileW(h, &data));
    // The loop only ends when FindNextFileW fails, and the only failure expected there is running
    // out of entries.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return found;
  };

  // Wildcards belong in the last component only.
  for (const char16_t* misplaced : {u"L*GS\\junk1.log", u"L?GS/junk1.log"}) {
    // Cleared so that the expected error proves this call set it; backslash and slash are both
    // checked.
    SetLastError(0);
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(Win(misplaced).c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }

  // JUNK? matches Junk1.log and junk2.LOG, case ignored; the list below puts names in
  // case-insensitive order, dot entries first.
  auto logs = find(Win(u"LOGS\\JUNK?.log"));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].first, u"Junk1.log");
  EXPECT_EQ(logs[0].second.nFileSizeLow, 1000u);
  EXPECT_EQ(logs[0].second.nFileSizeHigh, 0u);
  // A plain file written from the host reports ARCHIVE.
  EXPECT_EQ(logs[0].second.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(logs[1].first, u"junk2.LOG");

  auto all = find(Win(u"Logs\\*"));
  std::vector<std::u16string> names;
  for (auto& [name, data] : all) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"Junk1.log", u"junk2.LOG", u"other.txt", u"Sub.log"}));
  // all[5] is Sub.log, the folder.
  EXPECT_EQ(all[5].second.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // *.* also matches the dot entries and every name, so it finds all 6.
  EXPECT_EQ(find(Win(u"Logs\\*.*")).size(), 6u);
  // Junk1.log, junk2.LOG and the folder Sub.log: folders count too.
  EXPECT_EQ(find(Win(u"Logs\\*.log")).size(), 3u);

  // A plain name finds the one entry, folder or file, under its name on disk.
  auto one = find(Win(u"logs\\OTHER.TXT"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first, u"other.txt");
  EXPECT_EQ(one[0].second.nFileSizeLow, 3u);
  EXPECT_EQ(find(Win(u"logs")).at(0).first, u"Logs");

  WIN32_FIND_DATAW data;
  // No match in an existing folder gives FILE_NOT_FOUND; a missing folder gives PATH_NOT_FOUND.
  EXPECT_EQ(FindFirstFileW(Win(u"Logs\\*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(Win(u"Missing\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(find(u"C:\\*").front().first == u".", false) << "a drive's root lists no dot entries";
}

TEST_F(FilesTest, MovesAndCopies) {
  zel::testing::WriteFile(host("a.txt"), "A");
  zel::testing::WriteFile(host("b.txt"), "B");
  // B.TXT names the existing b.txt, so without a flag the move is refused.
  EXPECT_FALSE(MoveFileExW(Win(u"a.txt").c_str(), Win(u"B.TXT").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(Win(u"a.txt").c_str(), Win(u"B.TXT").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(zel::testing::ReadFile(host("b.txt")), "A");
  EXPECT_FALSE(std::filesystem::exists(host("a.txt")));
  // A change of case renames in place.
  EXPECT_TRUE(MoveFileExW(Win(u"b.txt").c_str(), Win(u"Big.Txt").c_str(), 0));
  // A move that only changes case renames the file in place.
  EXPECT_TRUE(MoveFileExW(Win(u"big.txt").c_str(), Win(u"BIG.TXT").c_str(), 0));
  EXPECT_EQ(zel::testing::ReadFile(host("BIG.TXT")), "A");
  EXPECT_FALSE(MoveFileExW(Win(u"gone.txt").c_str(), Win(u"x.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A null new name is refused as a parameter, not taken as a delete.
  EXPECT_FALSE(MoveFileExW(Win(u"BIG.TXT").c_str(), nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // To another file system only when copying is allowed (/dev/shm is a separate tmpfs).
  struct stat shm, data;
  // host("") is the Data folder. The block runs only when /dev/shm is on another device than that
  // folder; otherwise it is skipped.
  if (stat("/dev/shm", &shm) == 0 && stat(host("").c_str(), &data) == 0 && shm.st_dev != data.st_dev) {
    // The process id keeps runs in parallel from sharing the file.
    std::string outside = "/dev/shm/zel-files-move-" + std::to_string(getpid());
    zel::testing::WriteFile(outside, "far");
    std::u16string far = zel::prefix::ToWindows(outside);
    EXPECT_FALSE(MoveFileExW(far.c_str(), Win(u"far.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    // With copying allowed, the file is copied and the source is removed, as a move would do.
    EXPECT_TRUE(MoveFileExW(far.c_str(), Win(u"far.txt").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(zel::testing::ReadFile(host("far.txt")), "far");
    EXPECT_FALSE(std::filesystem::exists(outside));
  }

  // TRUE refuses an existing target: the first copy succeeds and the second fails. FALSE then
  // overwrites.
  EXPECT_TRUE(CopyFileW(Win(u"big.txt").c_str(), Win(u"copy.txt").c_str(), TRUE));
  EXPECT_EQ(zel::testing::ReadFile(host("copy.txt")), "A");
  EXPECT_FALSE(CopyFileW(Win(u"big.txt").c_str(), Win(u"copy.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  zel::testing::WriteFile(host("big.txt"), "newer");
  EXPECT_TRUE(CopyFileW(Win(u"big.txt").c_str(), Win(u"copy.txt").c_str(), FALSE));
  EXPECT_EQ(zel::testing::ReadFile(host("copy.txt")), "newer");
}

TEST_F(FilesTest, ShortNamesAreTheLongNamesOfExistingPaths) {
  zel::testing::WriteFile(host("Long File Name.txt"), "x");
  std::u16string given = u"c:\\data\\long file name.txt";
  WCHAR buffer[MAX_PATH];
  // Too small a buffer returns the size needed with the terminator: 26 + 1.
  EXPECT_EQ(GetShortPathNameW(given.c_str(), buffer, 5), given.size() + 1);  // too small: size needed
  EXPECT_EQ(GetShortPathNameW(given.c_str(), nullptr, 0), given.size() + 1);
  // On success the count excludes the terminator, and the path comes back as it was given, in
  // lower case.
  EXPECT_EQ(GetShortPathNameW(given.c_str(), buffer, MAX_PATH), given.size());
  EXPECT_EQ(std::u16string(buffer), given);
  EXPECT_EQ(GetShortPathNameW(Win(u"missing.txt").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  char narrow[MAX_PATH];
  // "C:\Data\" is 8 characters and "Long File Name.txt" is 18, so 26.
  EXPECT_EQ(GetShortPathNameA("C:\\Data\\Long File Name.txt", narrow, MAX_PATH), 26u);
  EXPECT_STREQ(narrow, "C:\\Data\\Long File Name.txt");
}

}  // namespace
