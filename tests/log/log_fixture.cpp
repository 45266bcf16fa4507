// The logger test fixture.
#include "log_fixture.h"

#include <filesystem>

#include "ProfileValueStore.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::testing {

// Runs the base fixture's setup before Ensure, so Ensure works on the prefix that setup has
// prepared; removeValueKey later deletes one value written by this step.
void LogTest::SetUp() {
  PrefixTest::SetUp();
  zel::prefix::Ensure();  // with the product's settings, the cipher key among them
}

// KEY_SET_VALUE is all that deleting a value needs; if the key cannot be opened, ASSERT_EQ leaves
// the method before the delete and the close.
void LogTest::removeValueKey() {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CVLOGS", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"ValueKey"), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Releases the logger before the base teardown runs; clearing log_ stops a later create or
// TearDown from releasing the same object twice.
void LogTest::TearDown() {
  if (log_) log_->Release();
  log_ = nullptr;
  PrefixTest::TearDown();
}

// CSIDL_FLAG_CREATE makes the common application-data folder if it is missing; the logs path below
// it is joined in Windows form and only then mapped to a host path.
std::string LogTest::logsRoot() const {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  return *zel::prefix::ToHost(std::u16string(path) + u"\\Corvane\\CVLOGS");
}

// stem() drops any extension from the running binary's name, so a test binary named test-log logs
// into the folder ending in "/test-log".
std::string LogTest::logFolder() const {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").stem().string();
  return logsRoot() + "/Junkwarden/" + exe;
}

// %03u pads to at least three digits: index 7 gives "test-log007.log", and an index of 1000 or
// more simply widens the number.
std::string LogTest::logFile(unsigned index) const {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").stem().string();
  char name[32];
  snprintf(name, sizeof name, "%03u.log", index);
  return logFolder() + "/" + exe + name;
}

// A file shorter than two bytes gives no lines and skips the byte-order check; bytes are paired
// low then high into UTF-16 units, an odd last byte is dropped, and text after the last '\n'
// becomes a final line.
std::vector<std::string> LogTest::records(unsigned index) const {
  std::string bytes = ReadFile(logFile(index));
  std::vector<std::string> lines;
  if (bytes.size() < 2) return lines;
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::string utf8 = zel::ToUtf8(text);
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    end = end == std::string::npos ? utf8.size() : end + 1;
    lines.push_back(utf8.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The folder is created first so that the store can write its log.ini there; `global` picks the
// logs root's file, otherwise the executable's own.
void LogTest::setConfig(bool global, const char16_t* key, DWORD value) {
  std::filesystem::create_directories(global ? logsRoot() : logFolder());
  std::u16string path = zel::prefix::ToWindows(global ? globalIni() : exeIni());
  ProfileValueStore store(path.c_str());
  ASSERT_EQ(store.WriteNumber(u"Config", key, value), ERROR_SUCCESS);
}

// Releases any earlier logger so that one test may create several; on failure the EXPECT lets the
// test go on and the null is returned.
CCvFileLog* LogTest::create(const char16_t* suffix) {
  if (log_) log_->Release();
  log_ = nullptr;
  EXPECT_EQ(CreateFileLog(u"Junkwarden", nullptr, suffix, &log_), ERROR_SUCCESS);
  return log_;
}

}  // namespace zel::testing
