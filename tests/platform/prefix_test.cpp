// A prefix made on demand: the first file call on an empty prefix lays out the machine,
// with the product's registry settings as `./zel prefix` installs them.
#include <filesystem>

#include "testing.h"
#include "win/windows.h"

namespace {

using zel::testing::ReadFile;

class PrefixOnDemand : public zel::testing::PrefixTest {};

std::u16string QueryText(const char16_t* path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return u"<no key>";
  WCHAR text[256] = {};
  DWORD size = sizeof text - sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::u16string(text) : u"<no value>";
}

void SetText(const char16_t* path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// What a file call does first on a prefix that has no machine yet.
void TouchDriveC() { GetFileAttributesW(u"C:\\"); }

TEST_F(PrefixOnDemand, MadeOnDemandItHoldsTheProductSettingsAsInstalled) {
  ASSERT_FALSE(std::filesystem::exists(hostPath("machine.ini")));
  TouchDriveC();
  ASSERT_TRUE(std::filesystem::exists(hostPath("machine.ini")));
  EXPECT_EQ(QueryText(u"SOFTWARE\\Corvane\\CVLOGS", u"ValueKey"), u"{5B1E9C42-3F7A-4D08-9E26-C4A17B3D80F5}");
  EXPECT_EQ(QueryText(u"SOFTWARE\\Corvane\\ZEL", u"Install Dir"), u"C:\\Program Files\\Corvane\\ZEL");

  // Installing the product's files over it, as `./zel prefix` does, changes nothing.
  std::string made = ReadFile(hostPath("system.reg"));
  std::string data = std::string(ZEL_TEST_SOURCE_DIR) + "/../../data/prefix";
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().extension() != ".reg") continue;
    auto imported = zel::testing::Run(zel::testing::BinPath("zel-reg"), {"import", entry.path().string()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
  }
  EXPECT_EQ(ReadFile(hostPath("system.reg")), made);
}

TEST_F(PrefixOnDemand, ValuesAlreadyThereAreKept) {
  // A hive written before the machine is made (by hand, or copied in) keeps its values
  // when the first registry call makes the machine.
  zel::testing::WriteFile(hostPath("system.reg"),
                          "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\CVLOGS]\n\"ValueKey\"=\"{mine}\"\n\n");
  ASSERT_FALSE(std::filesystem::exists(hostPath("machine.ini")));
  EXPECT_EQ(QueryText(u"SOFTWARE\\Corvane\\CVLOGS", u"ValueKey"), u"{mine}");
  EXPECT_EQ(QueryText(u"SOFTWARE\\Corvane\\ZEL", u"ReportHost"), u"reports.junkwarden.example");
  EXPECT_TRUE(std::filesystem::exists(hostPath("machine.ini")));
}

}  // namespace
