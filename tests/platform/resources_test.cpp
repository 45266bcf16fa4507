// Resources: strings, bitmaps and version records from a DLL loaded as a library and as
// a data file, from the executable, and from a file swapped with objcopy; the raw
// resource functions; and the message box that has nowhere to appear yet.
#include <filesystem>

#include "testing.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::PrefixTest;

// Colours as COLORREF values, the form Pixels also produces, so expected pixel lists compare
// directly.
constexpr COLORREF kMagenta = RGB(255, 0, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// Fixture holding two handles on copies of the same built DLL: one loaded normally and one mapped
// as a data file. Each test that loops over both therefore expects identical resources from each.
class ResourcesTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    // The prefix must exist before SetUp copies files into its C:\Test folder.
    zel::prefix::Ensure();
    path_ = Install("ZelTest.dll");
    library_ = LoadLibraryW(path_.c_str());
    data_ = LoadLibraryExW(Install("ZelData.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library_, nullptr);
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(library_);
    FreeLibrary(data_);
    PrefixTest::TearDown();
  }

  // The built DLL under another name in C:\Test, so that two copies can be loaded.
  static std::u16string Install(const std::string& as) {
    std::string folder = *zel::prefix::ToHost(u"C:\\Test");
    fs::create_directories(folder);
    // overwrite_existing lets each SetUp copy over files an earlier test left. Install also makes
    // other names, such as Plain.dll, from the same source file.
    fs::copy_file(fs::path(ZEL_TEST_DLL_DIR) / "ZelTest.dll", folder + "/" + as, fs::copy_options::overwrite_existing);
    return u"C:\\Test\\" + zel::ToUtf16(as);
  }

  std::u16string path_;
  HMODULE library_ = nullptr;
  HMODULE data_ = nullptr;
};

// Reads a string through a buffer prefilled with '?', so the check on buffer[n] proves LoadStringW
// wrote a terminator right after the n characters it returned; the result leaves that terminator
// out.
std::u16string String(HMODULE module, UINT id, int size = 64) {
  std::u16string buffer(static_cast<size_t>(size), u'?');
  int n = LoadStringW(module, id, buffer.data(), size);
  EXPECT_EQ(buffer[static_cast<size_t>(n)], u'\0') << "terminated after " << n;
  return buffer.substr(0, static_cast<size_t>(n));
}

TEST_F(ResourcesTest, StringsFromBothKindsOfHandle) {
  for (HMODULE module : {library_, data_}) {
    // Labels failures with the kind of handle that produced them.
    SCOPED_TRACE(LDR_IS_DATAFILE(module) ? "data file" : "library");
    EXPECT_EQ(String(module, 1), u"one");
    EXPECT_EQ(String(module, 15), u"fifteen");
    EXPECT_EQ(String(module, 16), u"sixteen, in the second block");
    EXPECT_EQ(String(module, 10115), u"Cancel");
    EXPECT_EQ(String(module, 20403), u"Caf\u00e9 \"quoted\"");
    // Too small a buffer: cut and terminated.
    EXPECT_EQ(String(module, 15, 5), u"fift");
    EXPECT_EQ(String(module, 15, 1), u"");
    // Missing strings: in a present block, an empty one, in a missing block.
    for (UINT missing : {2u, 299u, 5000u}) {
      // Clearing the error first shows that the failed load itself set it.
      SetLastError(0);
      EXPECT_EQ(String(module, missing), u"") << missing;
      EXPECT_NE(GetLastError(), 0u) << missing;
    }
    // Size 0: a read-only pointer to the string itself, which is not terminated.
    const WCHAR* direct = nullptr;
    // With size 0 the fourth argument receives a pointer into the resource, and the result is the
    // string's length, 7 characters.
    EXPECT_EQ(LoadStringW(module, 15, reinterpret_cast<LPWSTR>(&direct), 0), 7);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 7), u"fifteen");
    EXPECT_EQ(direct[-1], 7) << "the resource itself, after its length word";
  }
  // The executable's own strings through a null module.
  EXPECT_EQ(String(nullptr, 7), u"a string of the executable");
  // String 1 belongs to the DLL's table, not the executable's, so the null module yields nothing.
  EXPECT_EQ(String(nullptr, 1), u"");
}

TEST_F(ResourcesTest, RawResourcesAndTheirErrors) {
  for (HMODULE module : {library_, data_}) {
    // String tables are stored in blocks of sixteen, numbered id / 16 + 1: 10115 = 632 × 16 + 3,
    // so block 633 holds it at index 3.
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(10115 / 16 + 1), RT_STRING);
    ASSERT_NE(info, nullptr);
    HGLOBAL loaded = LoadResource(module, info);
    const WCHAR* block = static_cast<const WCHAR*>(LockResource(loaded));
    ASSERT_NE(block, nullptr);
    // 10115 is string 3 of its block: three empty strings (a zero length each) before it.
    EXPECT_EQ(std::u16string(block, 4), std::u16string(u"\0\0\0\x06", 4));
    EXPECT_EQ(std::u16string(block + 4, 6), u"Cancel");
    // The block is sixteen length words, fifteen of them zero, plus the six characters of Cancel:
    // 22 WCHARs, or 44 bytes.
    EXPECT_EQ(SizeofResource(module, info), (16 + 6) * sizeof(WCHAR));

    HRSRC bitmap = FindResourceW(module, u"#133", RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // Bitmap 133 is three pixels wide and two high at 24 bits, so each row's 9 bytes are padded to
    // 12.
    EXPECT_EQ(SizeofResource(module, bitmap), 40u + 2 * 12);  // header and two 12-byte rows
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION), nullptr);
  }
  struct Missing {
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // Plain.dll is another copy of the built DLL, opened as a data file and then truncated on disk.
  HMODULE noResources = LoadLibraryExW(Install("Plain.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  fs::resize_file(*zel::prefix::ToHost(u"C:\\Test\\Plain.dll"), 0);  // the handle keeps what it read
  // Each case pairs a failed lookup with the last-error code it must leave: an absent id, an
  // absent name, an absent type, a value that is no module handle, and a system module.
  for (const Missing& m : {Missing{library_, MAKEINTRESOURCEW(134), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
                           Missing{library_, u"picture", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
                           Missing{library_, MAKEINTRESOURCEW(1), RT_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
                           Missing{reinterpret_cast<HMODULE>(0x1230), MAKEINTRESOURCEW(1), RT_ICON, ERROR_INVALID_HANDLE},
                           Missing{GetModuleHandleW(u"kernel32.dll"), MAKEINTRESOURCEW(1), RT_STRING,
                                   ERROR_RESOURCE_DATA_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(m.module, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // The truncated copy still finds bitmap 132, served from what the handle read when it was
  // opened.
  EXPECT_NE(FindResourceW(noResources, MAKEINTRESOURCEW(132), RT_BITMAP), nullptr);
  FreeLibrary(noResources);
  // A resource of another module is not this module's.
  HRSRC foreign = FindResourceW(library_, MAKEINTRESOURCEW(132), RT_BITMAP);
  // foreign came from library_, so handing it to data_ yields no data and size 0, even though both
  // files are alike.
  EXPECT_EQ(LoadResource(data_, foreign), nullptr);
  EXPECT_EQ(SizeofResource(data_, foreign), 0u);
}

// Pixels of a bitmap, top row first, as colours.
std::vector<COLORREF> Pixels(HBITMAP bitmap) {
  std::vector<DWORD> raw = zel::testing::BitmapPixels(bitmap);
  std::vector<COLORREF> pixels;
  // The raw value has red in bits 16 to 23 and blue in the low byte, the reverse of COLORREF, so
  // the channels are pulled apart and repacked with RGB.
  for (DWORD bgr : raw) pixels.push_back(RGB(bgr >> 16 & 0xFF, bgr >> 8 & 0xFF, bgr & 0xFF));
  return pixels;
}

TEST_F(ResourcesTest, BitmapsWithTheirPixels) {
  // The 4×3 bitmap 132 row by row from the top; each row is the one above it turned one place to
  // the left.
  const std::vector<COLORREF> drawn = {kMagenta, kRed,  kGreen,   kBlue,  kRed,     kGreen,
                                       kBlue,    kMagenta, kGreen, kBlue, kMagenta, kRed};
  for (HMODULE module : {library_, data_}) {
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(132));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    // GetObjectW returns the number of bytes it filled, here the whole BITMAP.
    ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmBits, nullptr) << "a device-dependent bitmap";
    EXPECT_EQ(Pixels(bitmap), drawn);
    EXPECT_TRUE(DeleteObject(bitmap));
    // A second delete of the same handle fails, because the object is already gone.
    EXPECT_FALSE(DeleteObject(bitmap));
  }

  // From a BMP file through the resource compiler: a DIB section keeps its 24 bits.
  HBITMAP picture = static_cast<HBITMAP>(
      LoadImageW(library_, MAKEINTRESOURCEW(133), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR | LR_CREATEDIBSECTION));
  ASSERT_NE(picture, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(picture, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  // A DIB section exposes its bits, unlike the bitmap LoadBitmapW made.
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  // A positive height means rows are stored bottom-up, yet Pixels still returns the top row first.
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
  EXPECT_EQ(Pixels(picture), (std::vector<COLORREF>{kRed, kGreen, kBlue, kWhite, kBlack, kMagenta}));
  DeleteObject(picture);

  // The same file loaded directly, stretched to twice its size.
  std::u16string file = zel::prefix::ToWindows(std::string(ZEL_TEST_SOURCE_DIR) + "/dlls/picture.bmp");
  // Stretching the 3×2 picture to 6×4 doubles each pixel both ways. Index 6 + 5 is row 1's last
  // pixel, from the original top-right blue, and 18 + 5 is row 3's last, from the bottom-right
  // magenta.
  HBITMAP doubled = static_cast<HBITMAP>(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE));
  ASSERT_NE(doubled, nullptr);
  auto pixels = Pixels(doubled);
  ASSERT_EQ(pixels.size(), 24u);
  EXPECT_EQ(pixels[0], kRed);
  EXPECT_EQ(pixels[1], kRed);
  EXPECT_EQ(pixels[6 + 5], kBlue);
  EXPECT_EQ(pixels[18 + 5], kMagenta);
  DeleteObject(doubled);

  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(library_, MAKEINTRESOURCEW(134)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // Asking for a bitmap resource as an icon fails.
  EXPECT_EQ(LoadImageW(library_, MAKEINTRESOURCEW(132), IMAGE_ICON, 0, 0, 0), nullptr);
  // A value that is no GDI handle gives 0, even with a null buffer.
  EXPECT_EQ(GetObjectW(reinterpret_cast<HANDLE>(0x4321), 0, nullptr), 0);
}

// A 1x1 24-bit .bmp file whose header fields the cases below spoil one at a time.
std::string BmpFile(int32_t width, int32_t height, uint32_t offBits = 54, size_t pixelBytes = 4) {
  // The defaults make a valid file: offBits 54 is the 14-byte file header plus the 40-byte info
  // header, and 4 pixel bytes are one 3-byte pixel padded to a 4-byte row.
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = offBits;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  // The pixel bytes are a fixed filler; only their count matters to the cases.
  return bytes + std::string(pixelBytes, '\x7f');
}

TEST_F(ResourcesTest, MalformedBitmapFilesAreRefused) {
  const std::string path = *zel::prefix::ToHost(u"C:\\Test\\bad.bmp");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the most negative height", BmpFile(1, INT32_MIN)},
      {"a height beyond the largest bitmap", BmpFile(1, -16385)},
      {"a negative width", BmpFile(-1, 1)},
      {"pixels that end early", BmpFile(1, 2)},
      {"pixels said to start past the end", BmpFile(1, 1, 4096)},
      {"pixels said to start inside the header", BmpFile(1, 1, 20)},
      {"not a bitmap", "MB" + BmpFile(1, 1).substr(2)},
  };
  // Each case changes one thing. A height of 2 needs two 4-byte rows where only four bytes exist,
  // and an offset of 20 points inside the 54 header bytes.
  for (const Case& c : cases) {
    zel::testing::WriteFile(path, c.bytes);
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\Test\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr) << c.what;
    // Every refusal reports ERROR_INVALID_DATA, whichever field was spoiled.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
  }
  // The file the cases spoil loads, top-down as well.
  zel::testing::WriteFile(path, BmpFile(1, -1));
  HANDLE good = LoadImageW(nullptr, u"C:\\Test\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  EXPECT_NE(good, nullptr);
  DeleteObject(good);
}

// fixed points into block's storage, so it is valid only while that vector lives unchanged; a copy
// of the struct would still point at the original's bytes.
struct VersionInfo {
  std::vector<BYTE> block;
  const VS_FIXEDFILEINFO* fixed = nullptr;
};

VersionInfo ReadVersion(const std::u16string& path) {
  VersionInfo v;
  // Starting the handle at 99 shows that GetFileVersionInfoSizeW writes 0 into it.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // With no record, fixed stays null, which callers assert against.
  if (!size) return v;
  v.block.resize(size);
  EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, v.block.data()));
  LPVOID fixed = nullptr;
  UINT length = 0;
  // The root path "\" yields the fixed-size part of the record.
  EXPECT_TRUE(VerQueryValueW(v.block.data(), u"\\", &fixed, &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  v.fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return v;
}

std::u16string Text(const VersionInfo& v, LPCWSTR path) {
  LPVOID text = nullptr;
  UINT length = 0;
  // "(missing)" keeps a failed lookup apart from a string that is present but empty, such as
  // Comments.
  if (!VerQueryValueW(v.block.data(), path, &text, &length)) return u"(missing)";
  return std::u16string(static_cast<const WCHAR*>(text), length ? length - 1 : 0);  // length counts the terminator
}

TEST_F(ResourcesTest, VersionRecordsOfLibrariesAndExecutables) {
  VersionInfo dll = ReadVersion(u"C:\\Test\\ZelData.dll");  // a file, whether loaded or not
  ASSERT_NE(dll.fixed, nullptr);
  EXPECT_EQ(dll.fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  // The fixed part packs two version numbers per DWORD: 0x00010002 is 1.2 and 0x00030004 is 3.4,
  // matching the text 1.2.3.4.
  EXPECT_EQ(dll.fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(dll.fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(dll.fixed->dwProductVersionMS, 0x00010002u);
  EXPECT_EQ(dll.fixed->dwFileFlags, static_cast<DWORD>(VS_FF_PRERELEASE));
  EXPECT_EQ(dll.fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(Text(dll, u"\\StringFileInfo\\040904b0\\FileVersion"), u"1.2.3.4");
  // Key names and the hex of the block name match regardless of case.
  EXPECT_EQ(Text(dll, u"\\stringfileinfo\\040904B0\\productname"), u"ZEL test library");
  EXPECT_EQ(Text(dll, u"\\StringFileInfo\\040904b0\\Comments"), u"");
  EXPECT_EQ(Text(dll, u"\\StringFileInfo\\040904b0\\CompanyName"), u"(missing)");
  // Only the 040904b0 string block exists, so a block for another language is missing.
  EXPECT_EQ(Text(dll, u"\\StringFileInfo\\040704b0\\FileVersion"), u"(missing)");
  LPVOID translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(dll.block.data(), u"\\VarFileInfo\\Translation", &translation, &length));
  ASSERT_EQ(length, 4u);
  // The translation entry holds the language in its low word and code page 1200 (0x04b0) in its
  // high word, the pair that names the 040904b0 block.
  EXPECT_EQ(*static_cast<const DWORD*>(translation), MAKELONG(0x409, 1200));

  // The test executable's own file, found through /proc/self/exe and turned into a Windows path.
  std::u16string self = zel::prefix::ToWindows(fs::read_symlink("/proc/self/exe").string());
  VersionInfo exe = ReadVersion(self);
  ASSERT_NE(exe.fixed, nullptr);
  EXPECT_EQ(exe.fixed->dwFileVersionMS, 0x00050000u);
  EXPECT_EQ(exe.fixed->dwFileVersionLS, 0x00020007u);
  EXPECT_EQ(Text(exe, u"\\StringFileInfo\\040904b0\\FileVersion"), u"5.0.2.7");

  struct NoVersion {
    std::u16string path;
    DWORD error;
  };
  // A plain text file: present, but not an executable.
  zel::testing::WriteFile(*zel::prefix::ToHost(u"C:\\Test\\text.dll"), "text");
  // A built module with no version record, a non-executable file and a file that does not exist
  // each give size 0, each with its own error.
  for (const NoVersion& n :
       {NoVersion{zel::prefix::ToWindows(std::string(ZEL_TEST_DLL_DIR) + "/FailInit.dll"), ERROR_RESOURCE_DATA_NOT_FOUND},
        NoVersion{u"C:\\Test\\text.dll", ERROR_BAD_EXE_FORMAT},
        NoVersion{u"C:\\Test\\none.dll", ERROR_FILE_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(n.path.c_str(), nullptr), 0u) << zel::ToUtf8(n.path);
    EXPECT_EQ(GetLastError(), n.error) << zel::ToUtf8(n.path);
  }
}

// objcopy swaps a module's resources, for example to give a program another version;
// the signature must then be made again.
TEST_F(ResourcesTest, ObjcopySwapsTheResourceSection) {
  // A script with only a FILEVERSION is compiled by zel-rc into a raw section, which objcopy puts
  // in place of ZelData.dll's .zelrsrc in a new copy.
  std::string script = hostPath("nine.rc");
  zel::testing::WriteFile(script, "1 VERSIONINFO FILEVERSION 9,8,7,6 BEGIN END\n");
  std::string section = hostPath("nine.bin");
  auto compiled = zel::testing::RunProgram(zel::testing::BinPath("zel-rc"), {script, "--output", section});
  ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
  std::string host = *zel::prefix::ToHost(u"C:\\Test\\ZelData.dll");
  auto swapped =
      zel::testing::RunProgram(ZEL_OBJCOPY, {"--update-section", ".zelrsrc=" + section, host, host + ".new"});
  ASSERT_EQ(swapped.exitCode, 0) << swapped.err;
  VersionInfo nine = ReadVersion(u"C:\\Test\\ZelData.dll.new");
  ASSERT_NE(nine.fixed, nullptr);
  // FILEVERSION 9,8,7,6 packs as 0x00090008 and 0x00070006.
  EXPECT_EQ(nine.fixed->dwFileVersionMS, 0x00090008u);
  EXPECT_EQ(nine.fixed->dwFileVersionLS, 0x00070006u);
  EXPECT_FALSE(zel::signature::ReadSignedFile(host + ".new")->trailer) << "objcopy drops the old signature";

  // A script error names the file and line.
  zel::testing::WriteFile(script, "STRINGTABLE\nBEGIN\n  1, \"one\"\n  1, \"again\"\nEND\n");
  auto failed = zel::testing::RunProgram(zel::testing::BinPath("zel-rc"), {script, "--output", section});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "zel-rc: " + script + ":4: string 1 twice\n");
}

// VerQueryValueW trusts the record's own length, so a record that claims more bytes than
// its resource holds is refused rather than handed out in a buffer that short.
TEST_F(ResourcesTest, AVersionRecordLongerThanItsResourceIsRefused) {
  // The section is built by hand: an 8-byte tag, two header words and one entry of four fields,
  // then a version record whose length field claims 512 bytes, though the file ends eight bytes
  // later.
  std::string section("ZELRSRC1", 8);
  auto dword = [&](uint32_t v) { section.append(reinterpret_cast<const char*>(&v), 4); };
  dword(1);
  dword(0);
  for (uint32_t field : {16u /* RT_VERSION */, 1u, 32u, 8u}) dword(field);
  section.append("\x00\x02\0\0\0\0\0\0", 8);  // wLength 512, no value, an empty key
  std::string blob = hostPath("long.bin");
  zel::testing::WriteFile(blob, section);
  std::string host = *zel::prefix::ToHost(u"C:\\Test\\ZelData.dll");
  auto swapped = zel::testing::RunProgram(ZEL_OBJCOPY, {"--update-section", ".zelrsrc=" + blob, host, host + ".long"});
  ASSERT_EQ(swapped.exitCode, 0) << swapped.err;
  SetLastError(0);
  // Reading the size already checks the record against its resource and refuses it.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Test\\ZelData.dll.long", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  BYTE buffer[8];
  // The full read fails too, so no short buffer is filled.
  EXPECT_FALSE(GetFileVersionInfoW(u"C:\\Test\\ZelData.dll.long", 0, sizeof buffer, buffer));
}

}  // namespace
