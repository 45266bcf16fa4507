// The services test fixture.
#include "services_fixture.h"

#include <filesystem>
#include <fstream>

#include "ZelLog.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace zel::testing {

// Makes zel-sign trust the build's public key before any test installs DLLs, so files signed with
// the build key pass the check in every test. If the tool fails, the test stops and shows the
// tool's error output.
void ServicesTest::SetUp() {
  LogTest::SetUp();
  auto trusted = RunProgram(BinPath("zel-sign"), {"trust", BuildDir() + "/keys/signing.pub"});
  ASSERT_EQ(trusted.exitCode, 0) << trusted.err;
}

void ServicesTest::TearDown() {
  // Tests point the global logger at their own logger, so the pointer is cleared before the base
  // class tears down.
  gpCvLog = nullptr;
  LogTest::TearDown();
}

// BinPath("x") names a file inside the bin folder. The first parent_path drops the file name and
// the second drops bin, which leaves the build folder.
std::string ServicesTest::BuildDir() { return std::filesystem::path(BinPath("x")).parent_path().parent_path(); }

std::string ServicesTest::HostPath(const std::u16string& windowsPath) {
  // A Windows path that does not map into the prefix records a test failure and yields an empty
  // string, so the caller's later file operation fails as well.
  auto host = zel::prefix::ToHost(windowsPath);
  EXPECT_TRUE(host.has_value());
  return host.value_or("");
}

std::u16string ServicesTest::Install(const std::string& dll, const std::u16string& folder, const std::string& as) {
  // An empty `as` keeps the DLL's own name. For example, Install("a.dll", u"C:\\X") gives
  // C:\\X\\a.dll, while passing "b.dll" as `as` gives C:\\X\\b.dll.
  std::u16string path = folder + u"\\" + zel::ToUtf16(as.empty() ? dll : as);
  std::string host = HostPath(path);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // overwrite_existing lets a test install over a copy put there earlier, such as a spoiled file
  // or a different DLL under the same name.
  std::filesystem::copy_file(BuiltDll(dll), host, std::filesystem::copy_options::overwrite_existing);
  return path;
}

void ServicesTest::SetInstallDir(const std::u16string* folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  if (folder) {
    // The REG_SZ size is in bytes and counts the terminator, so a 10-character folder is stored as
    // (10 + 1) * 2 = 22 bytes.
    EXPECT_EQ(RegSetValueExW(key, u"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                             static_cast<DWORD>((folder->size() + 1) * 2)),
              ERROR_SUCCESS);
  } else {
    // The result is not checked, so removing a value that is absent still lets the test go on.
    RegDeleteValueW(key, u"Install Dir");
  }
  RegCloseKey(key);
}

void ServicesTest::SpoilFile(const std::u16string& windowsPath, Spoil how) {
  std::string host = HostPath(windowsPath);
  auto size = std::filesystem::file_size(host);
  switch (how) {
    case Spoil::Unsigned:
      // Cuts exactly the trailer's bytes from the end, which leaves the content intact but without
      // a signature.
      std::filesystem::resize_file(host, size - zel::signature::kTrailerSize);
      break;
    case Spoil::Tampered: {
      // One byte of the content, well before the signature trailer.
      std::fstream file(host, std::ios::in | std::ios::out | std::ios::binary);
      // Reads the middle byte and writes it back with its lowest bit flipped. In a 1000-byte file
      // that is offset 500, and the file keeps its size.
      file.seekg(static_cast<std::streamoff>(size / 2));
      char c = 0;
      file.get(c);
      // The write position is set again because get advanced past the byte just read.
      file.seekp(static_cast<std::streamoff>(size / 2));
      file.put(static_cast<char>(c ^ 0x01));
      break;
    }
    case Spoil::OtherSigner: {
      // Makes a fresh key pair under the prefix, one that SetUp never trusted, and re-signs the
      // file with it.
      std::string keys = prefix_ + "/other-keys";
      ASSERT_EQ(RunProgram(BinPath("zel-sign"), {"keygen", keys}).exitCode, 0);
      auto signedAgain = RunProgram(BinPath("zel-sign"), {"sign", "--key", keys + "/signing.key", host});
      ASSERT_EQ(signedAgain.exitCode, 0) << signedAgain.err;
      break;
    }
  }
}

CCvFileLog* ServicesTest::CreateDetailedLog() {
  // The Options value is set before create(), so the new logger starts out with it.
  setConfig(true, u"Options", 61);
  return create();
}

std::vector<std::string> ServicesTest::RecordsWith(const std::string& text) const {
  std::vector<std::string> found;
  // Only records(0), the first file's records, are searched, and a record matches when the text
  // appears anywhere in it.
  for (const auto& record : records(0))
    if (record.find(text) != std::string::npos) found.push_back(record);
  return found;
}

std::u16string ModulePath(HMODULE module) {
  WCHAR path[MAX_PATH];
  // n is the number of characters written without the terminator, so the string holds exactly
  // those characters. If the call fails, n is 0 and the string is empty.
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return std::u16string(path, n);
}

}  // namespace zel::testing
