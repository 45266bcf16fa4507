// Private profile files: values, lists and structs as Windows reads and writes them, the
// bytes of the written file, UTF-16 files, and writers in several processes.
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing.h"
#include "win/windows.h"

namespace {

using zel::testing::ReadFile;
using zel::testing::WriteFile;

class ProfileTest : public zel::testing::PrefixTest {
 protected:
  static constexpr const char* kIni = "C:\\test.ini";
  std::string host() const { return hostPath("drive_c/test.ini"); }

  void SetUp() override {
    PrefixTest::SetUp();
    // Creates the machine's folders (drive C: among them).
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, kIni));
  }

  std::string Get(const char* section, const char* key, const char* fallback = "<none>") {
    char buffer[256];
    DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, kIni);
    return std::string(buffer, n);
  }
};

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
  WriteFile(host(),
            "; leading comment\r\n"
            "[Main]\r\n"
            "  Name  =  some value  \r\n"
            "Quoted=\"  kept inside  \"\r\n"
            "Single='x'\r\n"
            "Half=\"open\r\n"
            "Empty=\r\n"
            "Equals=a=b\n"
            "[ Other ]\r\n"
            "name=other\r\n"
            "[main]\r\n"
            "late=ignored, the first section wins\r\n");
  struct {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"Main", "Name", "some value"},
      {"MAIN", "name", "some value"},        // names ignore case
      {"Main", "Quoted", "  kept inside  "},  // one pair of quotes removed
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},
      {"Main", "Equals", "a=b"},
      {"Other", "Name", "other"},  // section names are trimmed
      {"Main", "late", "<none>"},
      {"Main", "missing", "<none>"},
      {"Missing", "Name", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, DefaultValueAndSizes) {
  char buffer[8];
  // The default loses its trailing blanks; a missing file reports ERROR_FILE_NOT_FOUND.
  SetLastError(0);
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "dflt  ", buffer, sizeof buffer, kIni), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", nullptr, buffer, sizeof buffer, kIni), 0u);
  EXPECT_STREQ(buffer, "");

  // A value longer than the buffer is cut and the result is nSize - 1.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "0123456789", kIni));
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, kIni), 7u);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, 1, kIni), 0u);
  EXPECT_STREQ(buffer, "");

  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 5, kIni), 123456789u);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "n", " -12x", kIni));
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("s", "n", 5, kIni)), -12);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "h", "0x1F", kIni));
  EXPECT_EQ(GetPrivateProfileIntA("s", "h", 5, kIni), 31u);
  EXPECT_EQ(GetPrivateProfileIntA("s", "none", 5, kIni), 5u);
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  WriteFile(host(), "[one]\r\na=1\r\n;c=comment\r\nbb=2\r\n\r\n[two]\r\nccc=3\r\n[three]\r\n");
  char buffer[64];
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "x", buffer, sizeof buffer, kIni), 14u);
  EXPECT_EQ(std::string(buffer, 15), std::string("one\0two\0three\0", 15));
  EXPECT_EQ(GetPrivateProfileStringA("ONE", nullptr, "x", buffer, sizeof buffer, kIni), 5u);
  EXPECT_EQ(std::string(buffer, 6), std::string("a\0bb\0\0", 6));
  EXPECT_EQ(GetPrivateProfileStringA("three", nullptr, "x", buffer, sizeof buffer, kIni), 0u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
  EXPECT_EQ(GetPrivateProfileStringA("none", nullptr, "x", buffer, sizeof buffer, kIni), 0u);

  // Too small: the last name is cut and two terminators close the buffer (nSize - 2).
  std::string small(7, '#');
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", small.data(), 7, kIni), 5u);
  EXPECT_EQ(small, std::string("one\0t\0\0", 7));
  std::string exact(6, '#');
  EXPECT_EQ(GetPrivateProfileStringA("one", nullptr, "", exact.data(), 6, kIni), 5u);
  EXPECT_EQ(exact, std::string("a\0bb\0\0", 6));
  std::string tight(5, '#');
  EXPECT_EQ(GetPrivateProfileStringA("one", nullptr, "", tight.data(), 5, kIni), 3u);
  EXPECT_EQ(tight, std::string("a\0b\0\0", 5));
}

TEST_F(ProfileTest, WritesLinesInPlaceAndKeepsTheRest) {
  const std::string original =
      "; settings, do not edit\n"
      "[First]\n"
      "Alpha = 1 ; not a comment\n"
      "\n"
      "# hash line\n"
      "[Second]\r\n"
      "Beta=2\r\n"
      "\r\n"
      "[Third]\r\n"
      "Gamma=3";  // no final line break
  WriteFile(host(), original);

  ASSERT_TRUE(WritePrivateProfileStringA("first", "ALPHA", "one", kIni));   // rewritten in place
  ASSERT_TRUE(WritePrivateProfileStringA("Second", "Delta", "4", kIni));    // after the last key
  ASSERT_TRUE(WritePrivateProfileStringA("Third", "Epsilon", "5", kIni));   // after an unterminated line
  ASSERT_TRUE(WritePrivateProfileStringA("Fourth", "Zeta", "6", kIni));     // new section at the end
  EXPECT_EQ(ReadFile(host()),
            "; settings, do not edit\n"
            "[First]\n"
            "Alpha=one\n"
            "\n"
            "# hash line\n"
            "[Second]\r\n"
            "Beta=2\r\n"
            "Delta=4\r\n"
            "\r\n"
            "[Third]\r\n"
            "Gamma=3\r\n"
            "Epsilon=5\r\n"
            "[Fourth]\r\n"
            "Zeta=6\r\n");
}

TEST_F(ProfileTest, CreatesAFileWithWindowsLineEnds) {
  ASSERT_TRUE(WritePrivateProfileStringA("App", "Key", "Value", kIni));
  ASSERT_TRUE(WritePrivateProfileStringA("App", "Other", "", kIni));
  EXPECT_EQ(ReadFile(host()), "[App]\r\nKey=Value\r\nOther=\r\n");
  // Writing the same value again leaves the file alone.
  ASSERT_TRUE(WritePrivateProfileStringA("app", "key", "Value", kIni));
  EXPECT_EQ(ReadFile(host()), "[App]\r\nKey=Value\r\nOther=\r\n");
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  WriteFile(host(), "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[c]\r\nw=4\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("a", "X", nullptr, kIni));
  EXPECT_EQ(ReadFile(host()), "[a]\r\ny=2\r\n[b]\r\nz=3\r\n[c]\r\nw=4\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, kIni));
  EXPECT_EQ(ReadFile(host()), "[a]\r\ny=2\r\n[c]\r\nw=4\r\n");
  ASSERT_TRUE(WritePrivateProfileStructA("c", "w", nullptr, 4, kIni));
  EXPECT_EQ(ReadFile(host()), "[a]\r\ny=2\r\n[c]\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("gone", "k", nullptr, kIni));  // nothing to delete
  EXPECT_EQ(ReadFile(host()), "[a]\r\ny=2\r\n[c]\r\n");

  // Deleting in a file that does not exist does not create it.
  ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, "C:\\absent.ini"));
  EXPECT_NE(access(hostPath("drive_c/absent.ini").c_str(), F_OK), 0);
}

TEST_F(ProfileTest, StructsAreHexWithAChecksum) {
  const BYTE one[4] = {0x01, 0x00, 0x00, 0x00};
  ASSERT_TRUE(WritePrivateProfileStructA("s", "one", const_cast<BYTE*>(one), sizeof one, kIni));
  const BYTE data[5] = {0xFF, 0xA0, 0x3C, 0x00, 0x7E};  // sum 0x259 -> 59
  ASSERT_TRUE(WritePrivateProfileStructA("s", "data", const_cast<BYTE*>(data), sizeof data, kIni));
  EXPECT_EQ(ReadFile(host()), "[s]\r\none=0100000001\r\ndata=FFA03C007E59\r\n");

  BYTE back[5] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("S", "DATA", back, sizeof back, kIni));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 5), std::string(reinterpret_cast<const char*>(data), 5));

  // Read back only with the same length and a matching checksum; lower case is fine. (A
  // file of its own: one written by the host, not through the platform, is looked at again
  // only after a moment.)
  WriteFile(hostPath("drive_c/structs.ini"),
            "[s]\r\nlower=ffa03c007e59\r\nbadsum=FFA03C007E5A\r\nshort=FFA03C00\r\nodd=FFA03C007E59Z\r\n");
  const char* structs = "C:\\structs.ini";
  BYTE out[5] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(GetPrivateProfileStructA("s", "lower", out, 5, structs));
  EXPECT_FALSE(GetPrivateProfileStructA("s", "badsum", out, 5, structs));
  EXPECT_FALSE(GetPrivateProfileStructA("s", "short", out, 5, structs));
  EXPECT_FALSE(GetPrivateProfileStructA("s", "lower", out, 4, structs));
  EXPECT_FALSE(GetPrivateProfileStructA("s", "odd", out, 5, structs));
  EXPECT_FALSE(GetPrivateProfileStructA("s", "missing", out, 5, structs));
}

TEST_F(ProfileTest, ReadsAndWritesUtf16Files) {
  // "[Sec]\r\nName=Wert \u00e4\r\n" in UTF-16LE with its byte-order mark.
  std::u16string text = u"[Sec]\r\nName=Wert \u00e4\r\n";
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  WriteFile(host(), bytes);
  EXPECT_EQ(Get("sec", "name"), "Wert \xE4");  // in the ANSI code page, 1252

  ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Neu", "\xFC", kIni));
  std::u16string expected = u"[Sec]\r\nName=Wert \u00e4\r\nNeu=\u00fc\r\n";
  std::string expectedBytes("\xFF\xFE", 2);
  for (char16_t c : expected) {
    expectedBytes += static_cast<char>(c & 0xFF);
    expectedBytes += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(ReadFile(host()), expectedBytes);
}

TEST_F(ProfileTest, BareNamesLiveInTheWindowsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "zeltest.ini"));
  EXPECT_EQ(ReadFile(hostPath("drive_c/Windows/zeltest.ini")), "[s]\r\nk=v\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 7, "C:\\WINDOWS\\ZELTEST.INI"), 0u);
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, "ZelTest.ini"), 1u);

  // A missing folder is an error, not a new folder.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", "C:\\no\\such\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kKeys = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(i);
        ok &= WritePrivateProfileStringA(i % 2 ? "odd" : "even", key.c_str(), std::to_string(i).c_str(), kIni) != 0;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "p" + std::to_string(p) + "k" + std::to_string(i);
      EXPECT_EQ(Get(i % 2 ? "odd" : "even", key.c_str()), std::to_string(i)) << key;
    }
  // No temporary file is left beside the profile.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(hostPath("drive_c")))
    entries += e.path().filename().string().find("test.ini") != std::string::npos;
  EXPECT_EQ(entries, 1);
}

// A process that has read a file sees at once what another process changes through the
// file functions: a profile write, a write through a handle, a deletion, a rename over it.
TEST_F(ProfileTest, ChangesByAnotherProcessAreSeenAtOnce) {
  auto inChild = [](auto change) {
    pid_t pid = fork();
    if (pid == 0) _exit(change() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", kIni));
  EXPECT_EQ(Get("s", "k"), "1");

  ASSERT_TRUE(inChild([] { return WritePrivateProfileStringA("s", "k", "2", kIni); }));
  EXPECT_EQ(Get("s", "k"), "2");

  ASSERT_TRUE(inChild([] {  // same size, same second: only the count of changes tells
    HANDLE file = CreateFileW(u"C:\\test.ini", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && ::WriteFile(file, "[s]\r\nk=3", 8, &written, nullptr);
    CloseHandle(file);
    return ok;
  }));
  EXPECT_EQ(Get("s", "k"), "3");

  WriteFile(hostPath("drive_c/other.ini"), "[s]\r\nk=4\r\n");
  ASSERT_TRUE(inChild([] { return MoveFileExW(u"C:\\other.ini", u"C:\\TEST.INI", MOVEFILE_REPLACE_EXISTING) != 0; }));
  EXPECT_EQ(Get("s", "k"), "4");

  ASSERT_TRUE(inChild([] { return DeleteFileW(u"C:\\test.ini") != 0; }));
  EXPECT_EQ(Get("s", "k", "gone"), "gone");
}

// A profile file that is a symbolic link on the host: a write replaces the file it leads
// to and leaves the link in place.
TEST_F(ProfileTest, WritesThroughASymbolicLink) {
  WriteFile(hostPath("drive_c/real.ini"), "[s]\r\nk=1\r\n");
  ASSERT_EQ(symlink("real.ini", hostPath("drive_c/link.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", "C:\\link.ini"));
  struct stat st {};
  ASSERT_EQ(lstat(hostPath("drive_c/link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(hostPath("drive_c/real.ini")), "[s]\r\nk=2\r\n");
}

}  // namespace
