// zel-reg, the registry's command line: what it writes the system reads, what the system
// writes it shows, and bad command lines end in one line and a failure status.
#include <algorithm>
#include <string>
#include <vector>

#include "testing.h"
#include "win/windows.h"

namespace {


// Test fixture whose reg helper runs the built zel-reg binary with the given arguments and returns
// its exit code and captured standard output and error.
class RegTool : public zel::testing::PrefixTest {
 protected:
  zel::testing::RunResult reg(const std::vector<std::string>& args) { return zel::testing::Run(zel::testing::BinPath("zel-reg"), args); }
};

}  // namespace

TEST_F(RegTool, SetValuesReachTheSystemAndQueryShowsThem) {
  const std::string key = "HKLM\\SOFTWARE\\Corvane\\ZEL";
  // No --type is given, so the value is stored as REG_SZ; the name holds a space and still reaches
  // the system as one name, as the query below shows.
  ASSERT_EQ(reg({"set", key, "Install Dir", "C:\\Program Files\\Corvane\\ZEL"}).exitCode, 0);
  // The dword text is read as hex: 0x2a becomes 42, which RegQueryValueExW must return.
  ASSERT_EQ(reg({"set", key, "Count", "0x2a", "--type", "dword"}).exitCode, 0);
  ASSERT_EQ(reg({"set", key, "Path", "%ProgramFiles%\\Gr\xc3\xbc\xc3\x9f" "e", "--type", "expand_sz"}).exitCode, 0);
  // Binary data is given as comma-separated hex bytes in either case; query prints them back
  // joined and upper-cased, here 01ABFF.
  ASSERT_EQ(reg({"set", key, "Blob", "01,ab,FF", "--type", "binary"}).exitCode, 0);
  // An empty value name sets the key's default value, which query shows as (Default); the Sub key
  // is created along the way.
  ASSERT_EQ(reg({"set", key + "\\Sub", "", "default"}).exitCode, 0);

  HKEY zel = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", 0, KEY_READ, &zel), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueExW(zel, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(value, 42u);
  WCHAR text[64];
  // size must be reset, because the Count query left it at the four bytes of a DWORD, which is too
  // small for the string.
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(zel, u"Install Dir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"C:\\Program Files\\Corvane\\ZEL");
  // A value the system writes shows in the tool.
  ASSERT_EQ(RegCloseKey(zel), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", 0, KEY_SET_VALUE, &zel), ERROR_SUCCESS);
  const BYTE multi[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
  EXPECT_EQ(RegSetValueExW(zel, u"List", 0, REG_MULTI_SZ, multi, sizeof multi), ERROR_SUCCESS);
  RegCloseKey(zel);

  // The path is typed in lower case. The output spells the root out in full but keeps the rest as
  // typed. It lists each value as name, type and data, shows the multi-string with \0 between its
  // parts, and names subkeys after a blank line without their values.
  auto all = reg({"query", "hkey_local_machine\\software\\corvane\\zel"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out,
            "HKEY_LOCAL_MACHINE\\software\\corvane\\zel\n"
            "    Install Dir    REG_SZ    C:\\Program Files\\Corvane\\ZEL\n"
            "    ReportHost    REG_SZ    reports.junkwarden.example\n"  // every machine has it
            "    Count    REG_DWORD    0x2a\n"
            "    Path    REG_EXPAND_SZ    %ProgramFiles%\\Gr\xc3\xbc\xc3\x9f" "e\n"
            "    Blob    REG_BINARY    01ABFF\n"
            "    List    REG_MULTI_SZ    a\\0b\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\software\\corvane\\zel\\Sub\n");
  // With an empty value name, only the default value is printed.
  auto one = reg({"query", key + "\\Sub", ""});
  EXPECT_EQ(one.out, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\ZEL\\Sub\n    (Default)    REG_SZ    default\n");
}

TEST_F(RegTool, DeleteRemovesValuesAndWholeTrees) {
  // Setting a value under a deep path creates the missing keys A, B and C.
  ASSERT_EQ(reg({"set", "HKCU\\Software\\A\\B\\C", "v", "1"}).exitCode, 0);
  ASSERT_EQ(reg({"set", "HKCU\\Software\\A", "w", "2"}).exitCode, 0);
  EXPECT_EQ(reg({"delete", "HKCU\\Software\\A", "w"}).exitCode, 0);
  // Querying a value that is gone fails with status 1.
  EXPECT_EQ(reg({"query", "HKCU\\Software\\A", "w"}).exitCode, 1);
  // Without a value name, delete removes the key together with its subkey chain B\C, which still
  // holds v.
  EXPECT_EQ(reg({"delete", "HKCU\\Software\\A"}).exitCode, 0);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegTool, BadCommandLinesFailWithOneLine) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frob", "HKLM\\x"},
      {"query"},
      {"query", "HKXX\\Software"},
      {"query", "HKLM\\Software\\Missing"},
      {"set", "HKLM\\x", "name"},
      {"set", "HKLM\\x", "name", "12z", "--type", "dword"},
      {"set", "HKLM\\x", "name", "abc", "--type", "binary"},
      {"set", "HKLM\\x", "name", "v", "--type", "qword"},
      {"delete", "HKLM"},
      {"query", "HKLM", "--type", "sz"},
  };
  for (const auto& args : bad) {
    auto result = reg(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_NE(result.exitCode, 0) << shown;
    // rfind from position 0 can only match at the start, so this checks that the error line begins
    // with the tool's name.
    EXPECT_EQ(result.err.rfind("zel-reg: ", 0), 0u) << shown << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << shown << result.err;
  }
}
