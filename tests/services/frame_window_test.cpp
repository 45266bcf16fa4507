// The frame-window stubs, and the executable's own folder as the first place of every
// loader. Both need a process of their own: the stubs resolve once per process, and the
// executable's folder is where the test program lies, so a copy of this program runs the
// checks from a folder of the prefix.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "CvFrmWnd.h"
#include "ZelModules.h"
#include "ZelResources.h"
#include "services_fixture.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

constexpr char kChildVariable[] = "ZEL_SERVICES_CHILD";
const std::u16string kHostFolder = u"C:\\Host";
const std::u16string kSuiteCommon = u"C:\\Program Files\\Common Files\\Corvane\\Orvik";

bool InChild(const char* role) {
  const char* value = std::getenv(kChildVariable);
  return value && std::string(value) == role;
}

class FrameWindowTest : public ServicesTest {
 protected:
  // Runs one ServicesChild test in a copy of this program placed in folder.
  void RunChild(const char* role, const std::u16string& folder) {
    std::u16string exe = folder + u"\\test-services";
    std::string host = HostPath(exe);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file("/proc/self/exe", host, std::filesystem::copy_options::overwrite_existing);
    setenv(kChildVariable, role, 1);
    auto result = RunProgram(host, {std::string("--gtest_filter=ServicesChild.") + role});
    unsetenv(kChildVariable);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
  }
};

// Without lumoplf.dll anywhere, both stubs fail on every call with last error 1.
TEST_F(FrameWindowTest, WithoutTheLibraryEveryCallFails) { RunChild("WithoutLibrary", kHostFolder); }

TEST(ServicesChild, WithoutLibrary) {
  if (!InChild("WithoutLibrary")) GTEST_SKIP() << "runs in a child process";
  for (int i = 0; i < 3; ++i) {
    SetLastError(0);
    EXPECT_EQ(_CvFrmWndInitialize(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    SetLastError(0);
    EXPECT_EQ(_CvFrmWndUnInitialize(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  }
}

// A spoiled copy beside the executable is passed over for the suite's common folder, and
// the library is loaded once for both stubs.
TEST_F(FrameWindowTest, TheSuiteCommonFolderServesWhenTheHostFolderFails) {
  SpoilFile(Install("lumoplf.dll", kHostFolder), Spoil::Unsigned);
  Install("lumoplf.dll", kSuiteCommon);
  RunChild("SuiteLibrary", kHostFolder);
}

TEST(ServicesChild, SuiteLibrary) {
  if (!InChild("SuiteLibrary")) GTEST_SKIP() << "runs in a child process";
  EXPECT_NE(_CvFrmWndInitialize(), 0);
  EXPECT_NE(_CvFrmWndUnInitialize(), 0);
  HMODULE module = GetModuleHandleW(u"lumoplf.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(ModulePath(module).find(u"\\Corvane\\") != std::u16string::npos) << zel::ToUtf8(ModulePath(module));
}

// A lumoplf.dll that another part of the process loaded serves the stubs and goes on
// serving them after its owner frees it; the calls come from two threads at once.
TEST_F(FrameWindowTest, TheLibraryOutlivesItsOwnersReference) {
  Install("lumoplf.dll", kHostFolder);
  RunChild("OwnerFrees", kHostFolder);
}

TEST(ServicesChild, OwnerFrees) {
  if (!InChild("OwnerFrees")) GTEST_SKIP() << "runs in a child process";
  HMODULE owner = LoadLibraryW((kHostFolder + u"\\lumoplf.dll").c_str());
  ASSERT_NE(owner, nullptr) << GetLastError();
  auto onTwoThreads = [](BOOL(WINAPI * stub)()) {
    BOOL results[2] = {FALSE, FALSE};
    std::thread first([&] { results[0] = stub(); });
    std::thread second([&] { results[1] = stub(); });
    first.join();
    second.join();
    return results[0] && results[1];
  };
  EXPECT_TRUE(onTwoThreads(_CvFrmWndInitialize));
  EXPECT_TRUE(FreeLibrary(owner));
  EXPECT_EQ(GetModuleHandleW(u"lumoplf.dll"), owner) << "still held for the stubs";
  EXPECT_TRUE(onTwoThreads(_CvFrmWndUnInitialize));
  EXPECT_TRUE(onTwoThreads(_CvFrmWndInitialize));
}

// A companion, and the resource library, beside the executable win over the installed
// ones; the resource library is then loaded as a library, not as a data file.
TEST_F(FrameWindowTest, TheHostFolderComesFirst) {
  Install("RptSpam.dll", kHostFolder);
  Install("RptSpam.dll", u"C:\\Program Files\\Corvane\\ZEL");
  Install("lumoplf.dll", kHostFolder);
  Install("zelres.dll", kHostFolder);
  Install("zelres.dll", u"C:\\Program Files\\Corvane\\ZEL");
  RunChild("HostFolder", kHostFolder);
}

TEST(ServicesChild, HostFolder) {
  if (!InChild("HostFolder")) GTEST_SKIP() << "runs in a child process";
  HMODULE module = LoadZelCompanionLibrary(u"RptSpam.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(EqualsNoCase(ModulePath(module), kHostFolder + u"\\RptSpam.dll")) << zel::ToUtf8(ModulePath(module));
  EXPECT_NE(_CvFrmWndInitialize(), 0);
  EXPECT_TRUE(EqualsNoCase(ModulePath(GetModuleHandleW(u"lumoplf.dll")), kHostFolder + u"\\lumoplf.dll"));
  HMODULE resources = ZelGetResourceLibrary();
  ASSERT_NE(resources, nullptr);
  EXPECT_FALSE(LDR_IS_DATAFILE(resources));
  EXPECT_TRUE(EqualsNoCase(ModulePath(resources), kHostFolder + u"\\zelres.dll"));
  WCHAR text[64];
  EXPECT_TRUE(ZelLoadString(339, text, 64));
}

}  // namespace
}  // namespace zel::testing
