// The resource library: strings and bitmaps read from an installed zelres.dll as a data
// file, its candidates in order, and what a request gives when nothing loads.
#include "ZelModules.h"
#include "ZelResources.h"
#include "services_fixture.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

const std::u16string kFixed = u"C:\\Program Files\\Corvane\\ZEL";

class ResourcesTest : public ServicesTest {
 protected:
  void TearDown() override {
    ZelUnloadResources();
    ServicesTest::TearDown();
  }
  // Installs a copy of zelres.dll whose string 338 names it, signed with the build's key.
  std::u16string InstallMarked(const std::u16string& folder, const std::string& marker) {
    std::u16string path = Install("zelres.dll", folder);
    std::string host = HostPath(path);
    std::string script = prefix_ + "/marker.rc", blob = prefix_ + "/marker.zelrsrc";
    WriteFile(script, "STRINGTABLE { 338, \"" + marker + "\" }\n");
    EXPECT_EQ(RunProgram(BinPath("zel-rc"), {script, "--output", blob}).exitCode, 0);
    auto swapped = RunProgram("/usr/bin/objcopy", {"--remove-section", ".zelrsrc", "--add-section", ".zelrsrc=" + blob,
                                                   "--set-section-flags", ".zelrsrc=readonly", host});
    EXPECT_EQ(swapped.exitCode, 0) << swapped.err;
    auto resigned = RunProgram(BinPath("zel-sign"), {"sign", "--key", BuildDir() + "/keys/signing.key", host});
    EXPECT_EQ(resigned.exitCode, 0) << resigned.err;
    return path;
  }
  std::u16string String(UINT id, int cch = 261) {
    std::vector<WCHAR> buffer(cch, u'#');
    EXPECT_EQ(ZelLoadString(id, buffer.data(), cch), buffer[0] != 0) << id;
    return buffer.data();
  }
};

TEST_F(ResourcesTest, StringsAndBitmapsOfTheInstalledLibraryReadAsData) {
  Install("zelres.dll", kFixed);
  HMODULE module = ZelGetResourceLibrary();
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(LDR_IS_DATAFILE(module));

  // Every string the add-in numbers, within the length its buffer takes.
  struct Text {
    UINT id;
    int maxLength;
  } texts[] = {{301, 260}, {303, 260}, {305, 99}, {319, 99}, {325, 99}, {335, 49},
               {336, 255}, {337, 49}, {338, 99}, {339, 99}, {10115, 127}, {20403, 259}};
  for (const auto& t : texts) {
    std::u16string text = String(t.id);
    EXPECT_FALSE(text.empty()) << t.id;
    EXPECT_LE(static_cast<int>(text.size()), t.maxLength) << t.id;
  }
  EXPECT_EQ(String(337), u"Junkwarden");
  EXPECT_EQ(String(337, 5), u"Junk");  // cut to the buffer

  struct Picture {
    UINT id;
    LONG width, height;
  } pictures[] = {{132, 16, 16}, {133, 22, 20}, {134, 24, 24}};
  for (const auto& p : pictures) {
    HBITMAP bitmap = ZelLoadBitmap(p.id);
    ASSERT_NE(bitmap, nullptr) << p.id;
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, p.width);
    EXPECT_EQ(info.bmHeight, p.height);
    // The top-left corner is transparent: magenta.
    std::vector<DWORD> pixels(p.width * p.height);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = p.width;
    bmi.bmiHeader.biHeight = -p.height;  // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, p.height, pixels.data(), &bmi, DIB_RGB_COLORS), p.height);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF00FFu) << p.id;
    DeleteObject(bitmap);
  }
  EXPECT_EQ(ZelLoadBitmap(135), nullptr);
  EXPECT_FALSE(ZelLoadString(9999, nullptr, 0));
}

TEST_F(ResourcesTest, InstalledCandidatesInOrderEachSigned) {
  const std::u16string installDir = u"C:\\Apps\\ZEL";
  SetInstallDir(&installDir);
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetShellFolder(0x002b /* CSIDL_PROGRAM_FILES_COMMON */, folder));
  std::u16string common = std::u16string(folder) + u"\\Corvane\\ZEL";
  ASSERT_TRUE(GetShellFolder(0x0025 /* CSIDL_SYSTEM */, folder));
  std::u16string system = folder;
  // The program-files folder of this machine is C:\Program Files, so candidates 3 and 6
  // are one file here.
  const std::u16string candidates[] = {
      InstallMarked(installDir, "install dir"),
      InstallMarked(kFixed, "program files"),
      InstallMarked(common, "common files"),
      InstallMarked(system, "system"),
  };
  const char16_t* markers[] = {u"install dir", u"program files", u"common files", u"system"};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    HMODULE module = ZelGetResourceLibrary();
    ASSERT_NE(module, nullptr) << i;
    EXPECT_TRUE(LDR_IS_DATAFILE(module));
    EXPECT_EQ(String(338), markers[i]);
    ZelUnloadResources();
    SpoilFile(candidates[i], i % 2 ? Spoil::Unsigned : Spoil::Tampered);
  }
  EXPECT_EQ(ZelGetResourceLibrary(), nullptr);
}

TEST_F(ResourcesTest, WithoutTheLibraryNothingLoadsAndNoBoxIsShown) {
  WCHAR text[16] = u"old";
  EXPECT_FALSE(ZelLoadString(337, text, 16));
  EXPECT_EQ(text[0], 0);  // emptied
  EXPECT_EQ(ZelLoadBitmap(132), nullptr);
  EXPECT_EQ(ZelMessageBox(nullptr, 303, 301, MB_OK), 0);
}

TEST_F(ResourcesTest, AMessageBoxWithoutItsTextShowsNothing) {
  Install("zelres.dll", kFixed);
  SetLastError(0);
  EXPECT_EQ(ZelMessageBox(nullptr, 9999, 301, MB_OK), 0);
  // No box was asked for: a box would have waited here for an answer.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

}  // namespace
}  // namespace zel::testing
