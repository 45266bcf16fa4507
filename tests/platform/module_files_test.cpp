// A module file while it loads: a load that requires a signed target runs only the bytes
// it checked, whatever happens to the file meanwhile, and WinVerifyTrust checks the file a
// handle has open.
#include <cstdlib>
#include <filesystem>

#include "dlls/events.h"
#include "kernel32/modules.h"
#include "testing.h"
#include "win/windows.h"
#include "win/wintrust.h"
#include "zel/prefix.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::PrefixTest;

const std::u16string kPath = u"C:\\Test\\ZelTest.dll";

class ModuleFileTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
    unsetenv(kDllEventsVariable);
    auto trusted = zel::testing::RunProgram(zel::testing::BinPath("zel-sign"), {"trust", ZEL_BUILD_PUBLIC_KEY});
    ASSERT_EQ(trusted.exitCode, 0) << trusted.err;
    fs::create_directories(Host(u"C:\\Test"));
  }
  void TearDown() override {
    zel::gModuleChecked = nullptr;
    unsetenv(kDllEventsVariable);
    PrefixTest::TearDown();
  }

  static std::string Host(const std::u16string& path) { return *zel::prefix::ToHost(path); }

  // A built test DLL (signed by the build) copied to a Windows path; unsigned: its trailer cut.
  static void Put(const std::string& dll, const std::u16string& path, bool keepSignature = true) {
    std::string host = Host(path);
    fs::copy_file(fs::path(ZEL_TEST_DLL_DIR) / dll, host, fs::copy_options::overwrite_existing);
    if (!keepSignature) fs::resize_file(host, fs::file_size(host) - zel::signature::kTrailerSize);
  }

  static std::string TakeEvents() {
    const char* events = std::getenv(kDllEventsVariable);
    std::string taken = events ? events : "";
    unsetenv(kDllEventsVariable);
    return taken;
  }

  static LONG Verify(const std::u16string& path, HANDLE file = nullptr) {
    WINTRUST_FILE_INFO info{sizeof info, path.c_str(), file, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return WinVerifyTrust(nullptr, &action, &data);
  }

  static HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, 0, nullptr);
  }
};

TEST_F(ModuleFileTest, ASignedLoadTakesOnlyFilesOfTrustedSigners) {
  struct Case {
    const char* what;
    bool keepSignature;
    DWORD flags;
    bool loads;
  };
  for (const Case& c : {Case{"signed", true, LOAD_LIBRARY_REQUIRE_SIGNED_TARGET, true},
                        Case{"unsigned", false, LOAD_LIBRARY_REQUIRE_SIGNED_TARGET, false},
                        Case{"unsigned data file", false, LOAD_LIBRARY_REQUIRE_SIGNED_TARGET | LOAD_LIBRARY_AS_DATAFILE,
                             false},
                        Case{"unsigned, no check asked", false, 0, true}}) {
    Put("ZelTest.dll", kPath, c.keepSignature);
    SetLastError(0);
    HMODULE module = LoadLibraryExW(kPath.c_str(), nullptr, c.flags);
    EXPECT_EQ(module != nullptr, c.loads) << c.what;
    if (!module) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_IMAGE_HASH)) << c.what;
      EXPECT_EQ(TakeEvents(), "") << c.what << ": no code of it ran";
      continue;
    }
    // A module loaded without the check is checked when a signed load finds it.
    SetLastError(0);
    HMODULE again = LoadLibraryExW(kPath.c_str(), nullptr, LOAD_LIBRARY_REQUIRE_SIGNED_TARGET);
    EXPECT_EQ(again, c.keepSignature ? module : nullptr) << c.what;
    if (again) FreeLibrary(again);
    else EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_IMAGE_HASH)) << c.what;
    FreeLibrary(module);
    TakeEvents();
  }
}

// The moment between the check and the mapping: the file is replaced by another name
// moved over it, or overwritten where it is, with a file that would not pass. The load
// still runs the checked bytes, and the module goes on running them afterwards.
TEST_F(ModuleFileTest, AFileSwappedAfterTheCheckIsNeverRun) {
  static bool inPlace;
  static bool swapped;
  for (bool overwrite : {false, true}) {
    inPlace = overwrite;
    swapped = false;
    Put("ZelTest.dll", kPath);
    Put("FailInit.dll", u"C:\\Test\\evil.dll", false);
    zel::gModuleChecked = [](const std::string& host) {
      std::string evil = Host(u"C:\\Test\\evil.dll");
      if (inPlace)
        zel::testing::WriteFile(host, zel::testing::ReadFile(evil));  // the same file, new bytes
      else
        fs::rename(evil, host);
      swapped = Verify(kPath) == TRUST_E_NOSIGNATURE;
    };
    HMODULE module = LoadLibraryExW(kPath.c_str(), nullptr, LOAD_LIBRARY_REQUIRE_SIGNED_TARGET);
    zel::gModuleChecked = nullptr;
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(swapped) << "the path names the other file once the check is done";
    EXPECT_EQ(TakeEvents(), "ZelTest:attach;") << (overwrite ? "overwritten" : "replaced");
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "Add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    FreeLibrary(module);
    TakeEvents();
  }
}

// WinVerifyTrust checks the file a handle has open, not what its path names later.
TEST_F(ModuleFileTest, WinVerifyTrustChecksTheOpenFile) {
  Put("ZelTest.dll", kPath);
  Put("ZelTest.dll", u"C:\\Test\\unsigned.dll", false);
  HANDLE file = Open(kPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileExW(u"C:\\Test\\unsigned.dll", kPath.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Verify(kPath, file), ERROR_SUCCESS);
  EXPECT_EQ(Verify(kPath), TRUST_E_NOSIGNATURE);
  CloseHandle(file);

  HANDLE attributesOnly = Open(kPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ);
  SetLastError(0);
  EXPECT_EQ(Verify(kPath, attributesOnly), CRYPT_E_FILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(attributesOnly);
  SetLastError(0);
  EXPECT_EQ(Verify(kPath, attributesOnly), CRYPT_E_FILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A module that stays mapped after its last free keeps the name it was mapped by; a later
// load of another file must not be handed that old module.
TEST_F(ModuleFileTest, AModuleThatStaysMappedDoesNotStandInForTheNextFile) {
  Put("NoDelete.dll", u"C:\\Test\\NoDelete.dll");
  HMODULE stays = LoadLibraryW(u"C:\\Test\\NoDelete.dll");
  ASSERT_NE(stays, nullptr) << GetLastError();
  FreeLibrary(stays);
  Put("ZelTest.dll", kPath);
  HMODULE module = LoadLibraryW(kPath.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(module, "Add"), nullptr);
  EXPECT_EQ(TakeEvents(), "NoDelete:attach;NoDelete:detach;ZelTest:attach;");
  FreeLibrary(module);
}

}  // namespace
