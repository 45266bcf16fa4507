// The clipboard across the processes of a prefix: registered format numbers, data set by
// one process and read byte for byte by another after the setter has gone, one opener at
// a time (also when the opener is killed), and the text formats standing in for one another.
#include <signal.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/windows.h"

namespace {

using zel::testing::Child;

class Clipboard : public zel::testing::PrefixTest {};

constexpr const char16_t* kRfc822 = u"Internet Message (rfc822/rfc1522)";
// A message with a NUL byte inside: nothing may stop at it.
const std::string kMessage("Subject: hi\r\n\r\nbody\0after the NUL\r\n", 36);

HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

std::string BytesOf(HGLOBAL block) {
  std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

// The format number as another process registers it.
UINT RegisteredElsewhere(const char16_t* name) {
  Child child = Child::Start([name](int, int out) {
    UINT format = RegisterClipboardFormatW(name);
    for (int shift : {0, 8}) Child::Write(out, static_cast<char>(format >> shift));
    return 0;
  });
  UINT format = static_cast<unsigned char>(Child::Read(child.fromChild));
  format |= static_cast<unsigned char>(Child::Read(child.fromChild)) << 8;
  EXPECT_EQ(child.Join(), 0);
  return format;
}

TEST_F(Clipboard, FormatNamesGiveTheSameNumberInEveryProcess) {
  UINT other = RegisterClipboardFormatW(u"Rich Text Format");
  UINT format = RegisteredElsewhere(kRfc822);
  EXPECT_GE(format, 0xC000u);
  EXPECT_NE(format, other);
  EXPECT_EQ(RegisterClipboardFormatW(kRfc822), format);
  EXPECT_EQ(RegisterClipboardFormatW(u"INTERNET MESSAGE (RFC822/rfc1522)"), format);  // case is ignored
  EXPECT_EQ(RegisteredElsewhere(u"rich text format"), other);

  WCHAR name[64];
  EXPECT_EQ(GetClipboardFormatNameW(format, name, 64), 33);
  EXPECT_EQ(std::u16string(name), kRfc822);  // as first registered
  EXPECT_EQ(GetClipboardFormatNameW(format, name, 9), 8);
  EXPECT_EQ(std::u16string(name), u"Internet");
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 64), 0);  // predefined formats have no name

  // A line feed in a name cannot split the table's lines.
  UINT odd = RegisterClipboardFormatW(u"two\nlines\\");
  EXPECT_EQ(RegisterClipboardFormatW(u"lines\\"), odd + 1);
  EXPECT_EQ(RegisteredElsewhere(u"TWO\nLINES\\"), odd);

  std::u16string tooLong(256, u'x');
  for (const char16_t* bad : {static_cast<const char16_t*>(nullptr), u"", tooLong.c_str()}) {
    SetLastError(0);
    EXPECT_EQ(RegisterClipboardFormatW(bad), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(Clipboard, DataSetByOneProcessIsReadByAnotherAfterItEnds) {
  HWND window = reinterpret_cast<HWND>(0x10024);
  Child setter = Child::Start([window](int, int) {
    UINT format = RegisterClipboardFormatW(kRfc822);
    if (!OpenClipboard(window) || !EmptyClipboard()) return 1;
    if (!SetClipboardData(format, BlockOf(kMessage))) return 2;
    if (GetClipboardOwner() != window) return 3;
    return CloseClipboard() ? 0 : 4;
  });
  ASSERT_EQ(setter.Join(), 0);

  UINT format = RegisterClipboardFormatW(kRfc822);
  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GetClipboardOwner(), nullptr);  // its process, and so its window, has gone

  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL data = GetClipboardData(format);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GlobalSize(data), kMessage.size());
  EXPECT_EQ(BytesOf(data), kMessage);
  EXPECT_EQ(GetClipboardData(format), data);  // the same block while the clipboard is open
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));

  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(format));
  EXPECT_EQ(GetClipboardData(format), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, TakesTheBlocksItIsGiven) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL first = BlockOf("one");
  HGLOBAL second = BlockOf("two");
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
  EXPECT_EQ(GetClipboardData(CF_TEXT), first);
  EXPECT_EQ(BytesOf(first), "one");  // readable until the clipboard is closed
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_EQ(GlobalSize(first), 0u);  // replaced, and so freed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFlags(second), static_cast<UINT>(GMEM_INVALID_HANDLE));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)), "two");
  EXPECT_EQ(GetClipboardOwner(), nullptr);  // emptied without a window
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OneOpenerAtATimeAndADeadOneLetsGo) {
  auto openElsewhere = [] {
    Child child = Child::Start([](int, int) {
      if (OpenClipboard(nullptr)) return CloseClipboard() ? 0 : 2;
      return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 3;
    });
    return child.Join();
  };
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x10024)));  // again by the same thread
  EXPECT_EQ(openElsewhere(), 1);
  DWORD otherThread = 0;
  std::thread([&] { otherThread = OpenClipboard(nullptr) ? 0 : GetLastError(); }).join();
  EXPECT_EQ(otherThread, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(openElsewhere(), 0);

  Child holder = Child::Start([](int in, int out) {
    Child::Write(out, OpenClipboard(nullptr) ? 'o' : 'x');
    Child::Read(in);  // until killed
    return 0;
  });
  ASSERT_EQ(Child::Read(holder.fromChild), 'o');
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  kill(holder.pid, SIGKILL);
  EXPECT_EQ(holder.Join(), -1);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RefusesWhatItCannotDo) {
  static HGLOBAL block;
  block = BlockOf("x");
  static int notABlock;
  struct Case {
    const char* what;
    bool (*call)();
    DWORD error;
  };
  auto check = [](std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetLastError(0);
      EXPECT_FALSE(c.call());
      EXPECT_EQ(GetLastError(), c.error);
    }
  };
  check({
      {"empty unopened", [] { return EmptyClipboard() != FALSE; }, ERROR_CLIPBOARD_NOT_OPEN},
      {"set unopened", [] { return SetClipboardData(CF_TEXT, block) != nullptr; }, ERROR_CLIPBOARD_NOT_OPEN},
      {"get unopened", [] { return GetClipboardData(CF_TEXT) != nullptr; }, ERROR_CLIPBOARD_NOT_OPEN},
      {"close unopened", [] { return CloseClipboard() != FALSE; }, ERROR_CLIPBOARD_NOT_OPEN},
      {"enumerate unopened", [] { return EnumClipboardFormats(0) != 0; }, ERROR_CLIPBOARD_NOT_OPEN},
  });
  ASSERT_TRUE(OpenClipboard(nullptr));
  check({
      {"delayed rendering", [] { return SetClipboardData(CF_TEXT, nullptr) != nullptr; }, ERROR_NOT_SUPPORTED},
      {"not a block", [] { return SetClipboardData(CF_TEXT, &notABlock) != nullptr; }, ERROR_INVALID_HANDLE},
      {"format 0", [] { return SetClipboardData(0, block) != nullptr; }, ERROR_INVALID_PARAMETER},
  });
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFree(block), nullptr);  // a refused block stays the caller's
}

// The formats are named in the order another process set them, the text formats that the
// clipboard converts following; emptying forgets the order with the formats.
TEST_F(Clipboard, FormatsAreEnumeratedInTheOrderSet) {
  UINT rfc822 = RegisterClipboardFormatW(kRfc822);
  Child setter = Child::Start([rfc822](int, int) {
    if (!OpenClipboard(nullptr) || !EmptyClipboard()) return 1;
    for (UINT format : {rfc822, static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_DIB), rfc822})
      if (!SetClipboardData(format, BlockOf("x"))) return 2;
    return CloseClipboard() ? 0 : 3;
  });
  ASSERT_EQ(setter.Join(), 0);
  auto enumerated = [] {
    std::vector<UINT> formats;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) formats.push_back(format);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // the end is no error
    return formats;
  };
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(enumerated(), (std::vector<UINT>{rfc822, CF_TEXT, CF_DIB, CF_UNICODETEXT, CF_OEMTEXT}));
  EXPECT_EQ(EnumClipboardFormats(CF_BITMAP), 0u);  // not on the clipboard: nothing follows it
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(enumerated().empty());
  // Also after many emptyings (the order is kept as a log that is compacted now and then).
  for (int i = 0; i < 500; ++i) {
    EmptyClipboard();
    SetClipboardData(CF_DIB, BlockOf("y"));
    SetClipboardData(i % 2 ? rfc822 : CF_TEXT, BlockOf("z"));
  }
  EXPECT_EQ(enumerated(), (std::vector<UINT>{CF_DIB, rfc822}));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, TextFormatsStandInForOneAnother) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  std::u16string wide = u"Gr\u00fc\u00dfe";
  SetClipboardData(CF_UNICODETEXT, BlockOf(std::string(reinterpret_cast<const char*>(wide.c_str()), 12)));
  EXPECT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)), std::string("Gr\xfc\xdf" "e\0", 6));  // code page 1252
  EXPECT_EQ(BytesOf(GetClipboardData(CF_OEMTEXT)), std::string("Gr\x81\xe1" "e\0", 6));  // code page 437
  EXPECT_TRUE(EmptyClipboard());
  SetClipboardData(CF_TEXT, BlockOf(std::string("caf\xe9\0junk", 9)));  // read up to the terminator
  EXPECT_TRUE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  std::string bytes = BytesOf(GetClipboardData(CF_UNICODETEXT));
  std::u16string expected = u"caf\u00e9";
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected.c_str()), 10));
  EXPECT_TRUE(CloseClipboard());
}

}  // namespace
