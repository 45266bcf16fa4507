// DLL files: the entry point's attach and detach calls, reference counts, exports by name
// and by ordinal, the search order of bare names, and data-file loads that run no code.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "dlls/events.h"
#include "testing.h"
#include "win/windows.h"
#include "win/wintrust.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::PrefixTest;

class DllTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
    unsetenv(kDllEventsVariable);
  }
  void TearDown() override {
    unsetenv(kDllEventsVariable);
    PrefixTest::TearDown();
  }

  // Copies a built test DLL into a folder of the prefix; returns its Windows path.
  static std::u16string Install(const std::string& file, const std::u16string& folder) {
    std::string host = *zel::prefix::ToHost(folder);
    fs::create_directories(host);
    fs::copy_file(fs::path(ZEL_TEST_DLL_DIR) / file, fs::path(host) / file, fs::copy_options::overwrite_existing);
    return folder + u"\\" + zel::ToUtf16(file);
  }

  // The entry-point calls since the last look.
  static std::string TakeEvents() {
    const char* events = std::getenv(kDllEventsVariable);
    std::string taken = events ? events : "";
    unsetenv(kDllEventsVariable);
    return taken;
  }

  static std::u16string FileName(HMODULE module) {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::u16string(path, n);
  }
};

template <class F>
F Proc(HMODULE module, LPCSTR name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

TEST_F(DllTest, EntryPointRunsOnceForTheFirstLoadAndTheLastFree) {
  std::u16string path = Install("ZelTest.dll", u"C:\\Program Files\\Corvane\\ZEL");
  HMODULE dll = LoadLibraryW(path.c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  EXPECT_EQ(TakeEvents(), "ZelTest:attach;");
  EXPECT_EQ(Proc<HINSTANCE (*)()>(dll, "InstanceFromEntryPoint")(), dll);
  EXPECT_TRUE(Proc<BOOL (*)()>(dll, "FoundItselfDuringAttach")());
  EXPECT_EQ(FileName(dll), path);

  // The same file by another spelling, by its bare name, and through GetModuleHandleW.
  EXPECT_EQ(LoadLibraryW(u"c:\\PROGRA~1\\..\\program files\\corvane\\zel\\zeltest.DLL"), dll);
  EXPECT_EQ(LoadLibraryW(u"ZELTEST"), dll);
  EXPECT_EQ(GetModuleHandleW(u"zeltest.dll"), dll);
  EXPECT_EQ(GetModuleHandleW(path.c_str()), dll);
  EXPECT_EQ(TakeEvents(), "");

  for (int i = 0; i < 2; ++i) EXPECT_TRUE(FreeLibrary(dll));
  EXPECT_EQ(TakeEvents(), "") << "still referenced once";
  EXPECT_EQ(GetModuleHandleW(u"zeltest.dll"), dll);
  EXPECT_TRUE(FreeLibrary(dll));
  EXPECT_EQ(TakeEvents(), "ZelTest:detach;");
  EXPECT_EQ(GetModuleHandleW(u"zeltest.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(dll));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // A new load runs the entry point again.
  dll = LoadLibraryW(path.c_str());
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(TakeEvents(), "ZelTest:attach;");
  FreeLibrary(dll);
  EXPECT_EQ(TakeEvents(), "ZelTest:detach;");
}

TEST_F(DllTest, ExportsByNameAndOrdinalAreTheDllsOwn) {
  HMODULE dll = LoadLibraryW(Install("ZelTest.dll", u"C:\\Test").c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  auto add = Proc<int (*)(int, int)>(dll, "Add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(Proc<int (*)(int, int)>(dll, MAKEINTRESOURCEA(1)), add);
  auto secret = Proc<int (*)()>(dll, MAKEINTRESOURCEA(7));  // an ordinal without a name
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret(), 42);

  struct Missing {
    LPCSTR name;
    const char* why;
  };
  for (const Missing& m : {Missing{"add", "names are case-sensitive"}, Missing{"Secret", "no C name"},
                           Missing{"GetLastError", "the platform's, not the DLL's"},
                           Missing{MAKEINTRESOURCEA(2), "no such ordinal"}}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(dll, m.name), nullptr) << m.why;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << m.why;
  }

  // A module finds its own handle from an address of its code; so does the executable.
  EXPECT_EQ(Proc<HMODULE (*)()>(dll, "ModuleOfOwnCode")(), dll);
  HMODULE found = nullptr;
  static int local = 0;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&local), &found));
  EXPECT_EQ(found, GetModuleHandleW(nullptr));
  // Without UNCHANGED_REFCOUNT the call takes a reference, like LoadLibraryW.
  ASSERT_TRUE(GetModuleHandleExW(0, u"ZelTest.dll", &found));
  EXPECT_EQ(found, dll);
  FreeLibrary(dll);
  EXPECT_EQ(GetModuleHandleW(u"ZelTest.dll"), dll);
  FreeLibrary(dll);
  EXPECT_EQ(GetModuleHandleW(u"ZelTest.dll"), nullptr);
}

// The platform's own libraries are built in, as kernel32.dll is.
TEST_F(DllTest, PlatformLibrariesAreBuiltIn) {
  struct Export {
    const char16_t* module;
    const char* name;
    FARPROC proc;
  };
  for (const Export& e : {Export{u"user32.dll", "LoadStringW", reinterpret_cast<FARPROC>(&LoadStringW)},
                          Export{u"gdi32", "GetObjectW", reinterpret_cast<FARPROC>(&GetObjectW)},
                          Export{u"VERSION.DLL", "VerQueryValueW", reinterpret_cast<FARPROC>(&VerQueryValueW)},
                          Export{u"wintrust.dll", "WinVerifyTrust", reinterpret_cast<FARPROC>(&WinVerifyTrust)}}) {
    HMODULE module = LoadLibraryW(e.module);
    ASSERT_NE(module, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress(module, e.name), e.proc) << e.name;
    FreeLibrary(module);
  }
}

TEST_F(DllTest, FailedAttachIsFollowedByDetachAndFailsTheLoad) {
  std::u16string path = Install("FailInit.dll", u"C:\\Test");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(TakeEvents(), "FailInit:attach;FailInit:detach;");
  EXPECT_EQ(GetModuleHandleW(u"FailInit.dll"), nullptr);
}

// A bare name: the executable's folder, the system folder, the Windows folder, then the
// current folder.
TEST_F(DllTest, BareNamesFollowTheSearchOrder) {
  std::u16string inWindows = Install("ZelTest.dll", u"C:\\Windows");
  HMODULE dll = LoadLibraryW(u"zeltest");
  ASSERT_NE(dll, nullptr) << GetLastError();
  EXPECT_TRUE(zel::EqualsNoCase(FileName(dll), inWindows)) << zel::ToUtf8(FileName(dll));
  FreeLibrary(dll);

  std::u16string inSystem = Install("ZelTest.dll", u"C:\\Windows\\system32");
  dll = LoadLibraryW(u"zeltest.dll");
  EXPECT_TRUE(zel::EqualsNoCase(FileName(dll), inSystem)) << zel::ToUtf8(FileName(dll));
  FreeLibrary(dll);
  fs::remove(*zel::prefix::ToHost(inSystem));
  fs::remove(*zel::prefix::ToHost(inWindows));

  std::u16string inCurrent = Install("ZelTest.dll", u"C:\\Work");
  std::string saved = fs::current_path();
  fs::current_path(*zel::prefix::ToHost(u"C:\\Work"));
  dll = LoadLibraryW(u"ZelTest.dll");
  fs::current_path(saved);
  EXPECT_TRUE(zel::EqualsNoCase(FileName(dll), inCurrent)) << zel::ToUtf8(FileName(dll));
  FreeLibrary(dll);
  TakeEvents();

  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"ZelTest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(DllTest, DataFileLoadsRunNoCode) {
  std::u16string path = Install("ZelTest.dll", u"C:\\Test");
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  EXPECT_TRUE(LDR_IS_DATAFILE(data));
  EXPECT_EQ(TakeEvents(), "");
  EXPECT_EQ(GetProcAddress(data, "Add"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"ZelTest.dll"), nullptr);
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), data);

  // A real load is a module of its own, and later data-file loads share it.
  HMODULE image = LoadLibraryW(path.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, data);
  EXPECT_EQ(TakeEvents(), "ZelTest:attach;");
  EXPECT_EQ(LoadLibraryExW(u"ZelTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), image);
  FreeLibrary(image);
  FreeLibrary(image);
  EXPECT_EQ(TakeEvents(), "ZelTest:detach;");
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_FALSE(FreeLibrary(data));
  EXPECT_EQ(TakeEvents(), "");
}

TEST_F(DllTest, FilesThatAreNotDllsAreRefused) {
  zel::testing::WriteFile(*zel::prefix::ToHost(u"C:\\Test\\text.dll"), "not a module");
  struct Case {
    const char16_t* path;
    DWORD flags;
    DWORD error;
  };
  for (const Case& c : {Case{u"C:\\Test\\text.dll", 0, ERROR_BAD_EXE_FORMAT},
                        Case{u"C:\\Test\\text.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
                        Case{u"C:\\Test\\none.dll", 0, ERROR_MOD_NOT_FOUND},
                        Case{u"C:\\Test\\none.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
                        Case{u"C:\\Test", 0, ERROR_MOD_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.path, nullptr, c.flags), nullptr) << zel::ToUtf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << zel::ToUtf8(c.path) << " flags " << c.flags;
  }
  // An executable is not a DLL either (the running one is: it is loaded already).
  // The trailing dot: a file name without an extension (else ".dll" is implied).
  std::u16string other = zel::prefix::ToWindows(zel::testing::BinPath("zel-sign")) + u".";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(other.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

}  // namespace
