// ShellExecuteExW: a program of the prefix started with its parameters split as Windows
// splits a command line, its process handle signalled when it ends, and each failure told
// through the result, hInstApp and the last error.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::PrefixTest;

// SetUp copies the test program to this path, and the cases refer to it in other spellings as
// well.
constexpr char16_t kProgram[] = u"C:\\Program Files\\Zel Tests\\TinyProg.exe";
// Kept as a number with its name beside it.
constexpr DWORD kNoAssociation = 1155;  // ERROR_NO_ASSOCIATION

class ShellExecuteTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    std::string host = *zel::prefix::ToHost(kProgram);
    fs::create_directories(fs::path(host).parent_path());
    // The program is copied fresh for each test, overwriting any copy already there.
    fs::copy_file(ZEL_TEST_PROGRAM, host, fs::copy_options::overwrite_existing);
  }

  static SHELLEXECUTEINFOW Info(const char16_t* file, const char16_t* parameters = nullptr) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS asks for hProcess to be filled in; without it, the test would have
    // no handle to wait on.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOW;
    return info;
  }
};

TEST_F(ShellExecuteTest, StartsTheProgramWithItsParametersSplitAsWindowsSplitsThem) {
  // The program writes what it sees to our standard output, sent to a file meanwhile.
  std::string output = hostPath("output.txt");
  // The test's buffered output is flushed to the real stdout first, so none of it ends up in the
  // file.
  fflush(stdout);
  int saved = dup(1), file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 1 is now the file, and the started program writes its report there.
  dup2(file, 1);
  // The file is given quoted and in lower case; the path= line shows it resolved to its real
  // spelling. Traces for the parameters: a\\"b c" gives a\b c, d\"e gives d"e, f\g keeps its
  // backslash, and "say ""hi""" gives say "hi".
  SHELLEXECUTEINFOW info = Info(u"\"c:\\program files\\zel tests\\tinyprog.exe\"",
                                uR"(one  "two three" a\\"b c" d\"e f\g "say ""hi""" exit=7)");
  BOOL started = ShellExecuteExW(&info);
  DWORD error = GetLastError();
  // stdout is restored before any assertion, so failure messages reach the console.
  dup2(saved, 1);
  close(saved);
  close(file);
  ASSERT_TRUE(started) << error;
  EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  // The process gets 10 seconds to end. The second wait, with no timeout, shows the handle stays
  // signalled.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  std::string out = zel::testing::ReadFile(output);
  EXPECT_EQ(out.substr(0, out.find('\n')), "path=C:\\Program Files\\Zel Tests\\TinyProg.exe");
  EXPECT_NE(out.find("arg=[one]\narg=[two three]\narg=[a\\b c]\narg=[d\"e]\narg=[f\\g]\narg=[say \"hi\"]\n"
                     "arg=[exit=7]\n"),
            std::string::npos)
      << out;
}

TEST_F(ShellExecuteTest, FailuresAreToldThroughResultHInstAppAndLastError) {
  // A document of an existing file type that has no association.
  zel::testing::WriteFile(hostPath("drive_c/Program Files/Zel Tests/Readme.chm"), "a document\n");
  struct Case {
    const char16_t* file;
    const char16_t* verb;
    const char16_t* directory;
    DWORD error;
    INT_PTR instApp;
  } cases[] = {
      {u"C:\\No Such Folder\\TinyProg.exe", nullptr, nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
      {u"Q:\\TinyProg.exe", nullptr, nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
      {u"C:\\Program Files\\Zel Tests\\Other.exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {u"NoSuchProgram", nullptr, nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {u"", nullptr, nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {u"C:\\Program Files\\Zel Tests\\Readme.chm", nullptr, nullptr, kNoAssociation, SE_ERR_NOASSOC},
      {kProgram, u"print", nullptr, kNoAssociation, SE_ERR_NOASSOC},
      {kProgram, nullptr, u"C:\\No Such Folder", ERROR_DIRECTORY, ERROR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zel::ToUtf8(c.file));
    SHELLEXECUTEINFOW info = Info(c.file);
    info.lpVerb = c.verb;
    info.lpDirectory = c.directory;
    // hProcess starts out non-null, so each case shows that a failure sets it to null.
    info.hProcess = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), c.instApp);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  SHELLEXECUTEINFOW wrongSize = Info(kProgram);
  // A cbSize one byte short is refused with ERROR_INVALID_PARAMETER.
  wrongSize.cbSize = sizeof wrongSize - 1;
  SetLastError(0);
  EXPECT_FALSE(ShellExecuteExW(&wrongSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null info pointer fails too.
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}

}  // namespace
