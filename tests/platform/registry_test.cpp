// The registry: values of every type and the Win32 buffer rules, names, access rights,
// handles, enumeration, deletion, the .reg files of the prefix, and several processes
// sharing one hive.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using Bytes = std::vector<BYTE>;

// Deleter that closes the registry handle when a UniqueKey leaves scope, so a failed expectation
// mid-test still releases the key; UniqueKey owns the pointee type HKEY__ that HKEY points to.
struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<HKEY__, KeyCloser>;

// Uses EXPECT rather than ASSERT so the helper can return a value; on failure the test records it
// and goes on with whatever handle the call left, starting from null.
UniqueKey Create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return UniqueKey(key);
}

// Defaults to KEY_READ, so a test that writes through the handle must ask for more rights.
UniqueKey Open(HKEY root, const char16_t* path, REGSAM access = KEY_READ) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root, path, 0, access, &key), ERROR_SUCCESS);
  return UniqueKey(key);
}

// UTF-16LE bytes, with the terminator unless told otherwise.
Bytes Wide(std::u16string_view text, bool terminated = true) {
  // Each code unit goes out low byte first, so u"ab" gives 61 00 62 00 and, terminated, 00 00
  // more: six bytes.
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Little-endian, so Dword(10) is 0a 00 00 00.
Bytes Dword(uint32_t v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

// The size is the vector's size, so an empty vector stores a zero-length value, as the REG_NONE
// entry needs.
LONG Set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// rc is the result of the last call made; data holds only the bytes that call reported.
struct Queried {
  LONG rc = 0;
  DWORD type = 0;
  Bytes data;
};

// Asks for the size first, then reads: the way callers use it.
Queried Query(HKEY key, const char16_t* name) {
  // The first call passes no buffer and only learns the size; a failure there returns with empty
  // data.
  Queried q;
  DWORD size = 0;
  q.rc = RegQueryValueExW(key, name, nullptr, &q.type, nullptr, &size);
  if (q.rc != ERROR_SUCCESS) return q;
  q.data.resize(size);
  // A zero-length value is read again with a null buffer.
  q.rc = RegQueryValueExW(key, name, nullptr, &q.type, size ? q.data.data() : nullptr, &size);
  // Trims to the size the second call reported, in case it differs from the first.
  q.data.resize(size);
  return q;
}

// One value to store and expect back: its name, its type and its exact bytes.
struct TypedValue {
  const char16_t* name;
  DWORD type;
  Bytes data;
};

// One value of every kind the system stores, including odd shapes that must come back
// exactly as stored.
const std::vector<TypedValue>& EveryType() {
  // Built once and reused by every test; entry 1, the default value, is what the null-name query
  // in EveryTypeReadsBackAsStoredAndAfterParsing compares against. The odd shapes are an
  // unterminated string, a two-byte DWORD, an unknown type and a name full of characters that .reg
  // syntax treats specially.
  static const std::vector<TypedValue> values = {
      {u"Install Dir", REG_SZ, Wide(u"C:\\Program Files\\Corvane\\ZEL")},
      {u"", REG_SZ, Wide(u"default \"quoted\" \u00e9\u4e2d")},
      {u"Empty", REG_SZ, Wide(u"")},
      {u"Unterminated", REG_SZ, Wide(u"abc", false)},
      {u"Two lines", REG_SZ, Wide(u"a\r\nb")},
      {u"Expand", REG_EXPAND_SZ, Wide(u"%ProgramFiles%\\Corvane")},
      {u"Multi", REG_MULTI_SZ, Wide(std::u16string(u"one\0two\0", 8))},
      {u"Count", REG_DWORD, Dword(0xDEADBEEF)},
      {u"Short dword", REG_DWORD, {1, 2}},
      {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Blob", REG_BINARY, Bytes(100, 0xA5)},
      {u"Nothing", REG_NONE, {}},
      {u"Odd \\ \"name\" = @", 0x1234, {9}},
  };
  return values;
}

void ExpectEveryType(HKEY key) {
  for (const auto& v : EveryType()) {
    // Labels any failure below with the value's name in UTF-8.
    SCOPED_TRACE(zel::ToUtf8(v.name));
    Queried q = Query(key, v.name);
    EXPECT_EQ(q.rc, ERROR_SUCCESS);
    EXPECT_EQ(q.type, v.type);
    EXPECT_EQ(q.data, v.data);
  }
}

class Registry : public zel::testing::PrefixTest {
 protected:
  // A made machine whose registry is empty: the settings every prefix gets are removed,
  // so that each test sees only its own keys.
  void SetUp() override {
    // The prefix is made first; only then are its hive files removed.
    PrefixTest::SetUp();
    GetFileAttributesW(u"C:\\");
    // system.reg holds HKEY_LOCAL_MACHINE and user.reg HKEY_CURRENT_USER, as
    // HivesAreWrittenAsRegText shows.
    unlink(systemReg().c_str());
    unlink(hostPath("user.reg").c_str());
  }
  std::string systemReg() const { return hostPath("system.reg"); }
  // Replaces the hive file by a copy of itself: a new file, so the next call must
  // parse it again.
  void rewriteHive(const std::string& path) {
    std::string text = zel::testing::ReadFile(path);
    // Unlinking before writing makes a new file rather than rewriting the old one in place.
    ASSERT_EQ(unlink(path.c_str()), 0);
    zel::testing::WriteFile(path, text);
  }
};

}  // namespace

// Values are first read from what this process holds, then again after rewriteHive forces a parse,
// so both the writer and the reader of the .reg text are checked.
TEST_F(Registry, EveryTypeReadsBackAsStoredAndAfterParsing) {
  auto key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL");
  for (const auto& v : EveryType()) ASSERT_EQ(Set(key.get(), v.name, v.type, v.data), ERROR_SUCCESS);
  ExpectEveryType(key.get());
  rewriteHive(systemReg());
  ExpectEveryType(key.get());
  // A null name is the default value.
  EXPECT_EQ(Query(key.get(), nullptr).data, EveryType()[1].data);
}

TEST_F(Registry, BufferSizesAndMoreData) {
  auto key = Create(HKEY_CURRENT_USER, u"Identities");
  ASSERT_EQ(Set(key.get(), u"Last User ID", REG_SZ, Wide(u"{1234}")), ERROR_SUCCESS);
  // "{1234}" is six characters plus the terminator: seven UTF-16 units, 14 bytes.
  const DWORD needed = 14;

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Last User ID", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, DWORD(REG_SZ));

  BYTE buffer[64];
  // Filled with 0x77 so any byte written past the data shows up.
  std::memset(buffer, 0x77, sizeof buffer);
  // One byte short: the call fails with ERROR_MORE_DATA but still reports the needed size and the
  // type.
  size = needed - 1;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Last User ID", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, DWORD(REG_SZ));

  size = sizeof buffer;
  // A null type pointer is allowed when the data is wanted.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Last User ID", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(Bytes(buffer, buffer + size), Wide(u"{1234}"));
  EXPECT_EQ(buffer[needed], 0x77) << "wrote past the data";

  // A buffer without a size pointer is refused, while asking for neither only checks that the
  // value exists.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Last User ID", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Last User ID", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A null data pointer with a nonzero length is refused with ERROR_NOACCESS.
  EXPECT_EQ(RegSetValueExW(key.get(), u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);

  // Starts non-null so the check below proves a failed open clears the output handle.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities\\nope", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(Registry, AnsiQueryConvertsStringsToTheAnsiCodePage) {
  auto key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL");
  ASSERT_EQ(Set(key.get(), u"Install Dir", REG_SZ, Wide(u"C:\\Gr\u00fc\u00dfe")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key.get(), u"Multi", REG_MULTI_SZ, Wide(std::u16string(u"a\0bc\0", 5))), ERROR_SUCCESS);
  ASSERT_EQ(Set(key.get(), u"Count", REG_DWORD, Dword(7)), ERROR_SUCCESS);

  // A fresh prefix is a Western European machine.
  ASSERT_EQ(GetACP(), 1252u);
  // One byte per character in code page 1252: eight characters plus the terminator make 9, half
  // the 18 bytes of UTF-16.
  const std::string expected("C:\\Gr\xfc\xdf" "e", 9);
  const DWORD expectedSize = 9;

  DWORD type = 0, size = 0;
  // The differently cased name also checks that ANSI lookups ignore case.
  EXPECT_EQ(RegQueryValueExA(key.get(), "INSTALL DIR", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, expectedSize);
  char buffer[32];
  // Three bytes is too few; the size reported back is the ANSI size, 9, not the 18 stored.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Install Dir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, expectedSize);
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Install Dir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), expected);

  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Multi", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  // Wide adds a last terminator to "a\0bc\0", so the stored list ends in two nulls; converted,
  // that is 6 bytes.
  EXPECT_EQ(std::string(buffer, size), std::string("a\0bc\0\0", 6));
  // Numbers are not text and pass unchanged.
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Count", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + size), Dword(7));
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
  auto zel = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL");
  ASSERT_EQ(Set(zel.get(), u"Install Dir", REG_SZ, Wide(u"one")), ERROR_SUCCESS);
  // The second spelling names the same value and replaces its data, but the enumeration below
  // shows the name keeps its first spelling.
  ASSERT_EQ(Set(zel.get(), u"INSTALL DIR", REG_SZ, Wide(u"two")), ERROR_SUCCESS);

  // Path parts match in any case, and a trailing backslash is accepted.
  auto again = Open(HKEY_LOCAL_MACHINE, u"software\\CORVANE\\zel\\");
  EXPECT_EQ(Query(again.get(), u"install dir").data, Wide(u"two"));
  WCHAR name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumValueW(again.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"Install Dir");
  length = 64;
  // Only one value exists, so index 1 is past the end.
  EXPECT_EQ(RegEnumValueW(again.get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opening through RegCreateKeyExW reports REG_OPENED_EXISTING_KEY and leaves the stored spelling
  // of each key alone.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\corvane", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  UniqueKey corvane(key);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  length = 64;
  EXPECT_EQ(RegEnumKeyExW(corvane.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"ZEL");
  // The hive file too keeps the case the names were created with.
  EXPECT_NE(zel::testing::ReadFile(systemReg()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\ZEL]\n\"Install Dir\"="),
            std::string::npos);
}

TEST_F(Registry, AccessRightsOfTheHandleAreEnforced) {
  // The temporary handle closes at the end of the statement; the key stays for the checks below.
  Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL\\Existing");
  auto reader = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", KEY_READ);
  EXPECT_EQ(Set(reader.get(), u"v", REG_DWORD, Dword(1)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(reader.get(), u"v"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // Making a new subkey needs a right that KEY_READ lacks, yet opening an existing one through the
  // same call succeeds.
  EXPECT_EQ(RegCreateKeyExW(reader.get(), u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(reader.get(), u"Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  // Querying is allowed on the reader; the value is absent because the set above was refused.
  EXPECT_EQ(Query(reader.get(), u"v").rc, ERROR_FILE_NOT_FOUND);

  auto writer = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", KEY_WRITE);
  EXPECT_EQ(Set(writer.get(), u"v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  // KEY_WRITE carries no query or enumerate rights, so reading and listing through it are refused.
  EXPECT_EQ(Query(writer.get(), u"v").rc, ERROR_ACCESS_DENIED);
  WCHAR name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyExW(writer.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumValueW(writer.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);

  // GENERIC_READ is mapped to the read rights: queries work and writes do not.
  auto generic = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", GENERIC_READ);
  EXPECT_EQ(Query(generic.get(), u"v").data, Dword(1));
  EXPECT_EQ(Set(generic.get(), u"v", REG_DWORD, Dword(2)), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, ClosedAndUnknownHandlesAreRefused) {
  // release hands the handle out of the UniqueKey so it can be closed by hand and then reused
  // while closed.
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Corvane").release();
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // This last error must survive the failing calls below, since registry calls report only through
  // their return value.
  SetLastError(1234);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Query(key, u"x").rc, ERROR_INVALID_HANDLE);
  EXPECT_EQ(Set(key, u"x", REG_DWORD, Dword(1)), ERROR_INVALID_HANDLE);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  // A value never handed out and a null root are refused just as a closed handle is.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234567), u"", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(nullptr, u"Software", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), 1234u) << "registry results do not go through the last error";
  // The predefined roots need no closing, and closing them is harmless.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Corvane").get() != nullptr, true);
}

TEST_F(Registry, EnumerationIsSortedForKeysAndInCreationOrderForValues) {
  auto root = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Enum");
  // Each subkey's handle is closed at once; the keys remain.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"ALPHA2"}) Create(root.get(), name);
  for (const char16_t* name : {u"z", u"a", u"m"}) Set(root.get(), name, REG_SZ, Wide(name));

  std::vector<std::u16string> keys;
  WCHAR name[64];
  DWORD length = 64;
  FILETIME written{};
  for (DWORD i = 0; RegEnumKeyExW(root.get(), i, name, &length, nullptr, nullptr, nullptr, &written) == ERROR_SUCCESS;
       ++i, length = 64)
    keys.emplace_back(name, length);
  // Sorted ignoring case, so "Alpha" comes before "ALPHA2" and "beta", where byte order would put
  // the upper-case name first.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma"}));
  // The last-write time is filled in, so its high half is not zero.
  EXPECT_NE(written.dwHighDateTime, 0u);
  length = 64;
  // Four subkeys, so index 4 is past the end.
  EXPECT_EQ(RegEnumKeyExW(root.get(), 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  length = 5;  // "gamma" needs six with its terminator
  EXPECT_EQ(RegEnumKeyExW(root.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::u16string> values;
  BYTE data[16];
  DWORD type = 0, size = sizeof data;
  length = 64;
  // Both length and size are reset on each pass because every call overwrites them with what it
  // returned.
  for (DWORD i = 0; RegEnumValueW(root.get(), i, name, &length, nullptr, &type, data, &size) == ERROR_SUCCESS;
       ++i, length = 64, size = sizeof data) {
    values.emplace_back(name, length);
    // Each value's data is its own name, as stored above.
    EXPECT_EQ(Bytes(data, data + size), Wide(values.back()));
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"m"}));
  // "z" needs 4 bytes with its terminator, so a 2-byte buffer gets ERROR_MORE_DATA and the needed
  // 4.
  size = 2;
  length = 64;
  EXPECT_EQ(RegEnumValueW(root.get(), 0, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
}

TEST_F(Registry, DeletingKeysAndValues) {
  auto parent = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane");
  auto child = Create(parent.get(), u"ZEL\\Sub");
  ASSERT_EQ(Set(child.get(), u"v", REG_DWORD, Dword(1)), ERROR_SUCCESS);

  // Value names match in any case; once deleted, a second delete finds nothing.
  EXPECT_EQ(RegDeleteValueW(child.get(), u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(child.get(), u"v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(parent.get(), u"ZEL"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  // A relative path of several parts, in any case, deletes the leaf.
  EXPECT_EQ(RegDeleteKeyW(parent.get(), u"zel\\sub"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(parent.get(), u"ZEL\\Sub"), ERROR_FILE_NOT_FOUND);
  // The handle to the deleted key stays open but every use now gets ERROR_KEY_DELETED.
  EXPECT_EQ(Query(child.get(), u"v").rc, ERROR_KEY_DELETED);
  EXPECT_EQ(Set(child.get(), u"v", REG_DWORD, Dword(1)), ERROR_KEY_DELETED);
  // A predefined root cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);

  // The empty name deletes the handle's own key.
  auto zel = Open(parent.get(), u"ZEL");
  // ZEL has no subkeys left once Sub is gone, so deleting it through its own handle succeeds.
  EXPECT_EQ(RegDeleteKeyW(zel.get(), u""), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(parent.get(), u"ZEL", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootIsTheMachinesSoftwareClasses) {
  // A new handle to a root behaves as the root, even before anything is written there.
  auto empty = Open(HKEY_CLASSES_ROOT, nullptr);
  EXPECT_EQ(Query(empty.get(), u"x").rc, ERROR_FILE_NOT_FOUND);
  // The handle acts as the root, so it cannot delete itself.
  EXPECT_EQ(RegDeleteKeyW(empty.get(), u""), ERROR_ACCESS_DENIED);

  auto viaRoot = Create(HKEY_CLASSES_ROOT, u".eml");
  ASSERT_EQ(Set(viaRoot.get(), nullptr, REG_SZ, Wide(u"Corvane.Mail")), ERROR_SUCCESS);
  // The same key reached under HKEY_LOCAL_MACHINE\Software\Classes, in another case.
  auto viaMachine = Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.EML");
  EXPECT_EQ(Query(viaMachine.get(), u"").data, Wide(u"Corvane.Mail"));
  // The predefined handle itself can take a value.
  ASSERT_EQ(Set(HKEY_CLASSES_ROOT, u"direct", REG_DWORD, Dword(3)), ERROR_SUCCESS);
  // The temporary handle lives until the end of the full expression, so Query uses an open key.
  EXPECT_EQ(Query(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\CLASSES").get(), u"direct").data, Dword(3));
}

TEST_F(Registry, HivesAreWrittenAsRegText) {
  auto zel = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL");
  Set(zel.get(), u"Install Dir", REG_SZ, Wide(u"C:\\Program Files\\Corvane\\ZEL"));
  Set(zel.get(), nullptr, REG_SZ, Wide(u"say \"hi\""));
  Set(zel.get(), u"Count", REG_DWORD, Dword(10));
  Set(zel.get(), u"Path", REG_EXPAND_SZ, Wide(u"%A%"));
  Set(zel.get(), u"List", REG_MULTI_SZ, Wide(std::u16string(u"a\0b\0", 4)));
  Bytes blob;
  // Thirty bytes, 00 to 1d, enough to wrap the hex line.
  for (int i = 0; i < 30; ++i) blob.push_back(static_cast<BYTE>(i));
  Set(zel.get(), u"Blob", REG_BINARY, blob);
  Create(zel.get(), u"Empty");
  Set(Create(HKEY_CURRENT_USER, u"Identities").get(), u"Last User ID", REG_SZ, Wide(u"{7}"));

  // Every ancestor gets its own section even without values, each section ends in a blank line,
  // values come in creation order, strings escape backslashes and quotes, the default value is @,
  // DWORDs are eight lower-case hex digits, expand and multi strings are hex(2) and hex(7) of
  // their UTF-16 bytes, and the blob breaks after 22 bytes with a backslash and a two-space
  // indent.
  EXPECT_EQ(zel::testing::ReadFile(systemReg()),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\ZEL]\n"
            "\"Install Dir\"=\"C:\\\\Program Files\\\\Corvane\\\\ZEL\"\n"
            "@=\"say \\\"hi\\\"\"\n"
            "\"Count\"=dword:0000000a\n"
            "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
            "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
            "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
            "  16,17,18,19,1a,1b,1c,1d\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\ZEL\\Empty]\n"
            "\n");
  // Keys under HKEY_CURRENT_USER go to their own file.
  EXPECT_EQ(zel::testing::ReadFile(hostPath("user.reg")),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Identities]\n"
            "\"Last User ID\"=\"{7}\"\n"
            "\n");
}

TEST_F(Registry, HandWrittenFilesAreRead) {
  // A byte-order mark, CRLF line ends, a comment line, a lower-case root name, upper-case hex
  // digits and a continued hex line must all be accepted.
  zel::testing::WriteFile(
      systemReg(),
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; written by a person\r\n"
      "[hkey_local_machine\\SOFTWARE\\Corvane\\ZEL]\r\n"
      "\"Install Dir\"=\"C:\\\\Program Files\\\\Corvane\\\\ZEL\"\r\n"
      "@=\"default\"\r\n"
      "\"Count\"=dword:0000002A\r\n"
      "\"Path\"=hex(2):25,00,41,00,\\\r\n"
      "    25,00,00,00\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Orvik]\r\n"
      "\"CommonFiles Dir\"=\"C:\\\\Program Files\\\\Common Files\\\\Corvane\\\\Orvik\"\r\n");
  auto zel = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL");
  EXPECT_EQ(Query(zel.get(), u"Install Dir").data, Wide(u"C:\\Program Files\\Corvane\\ZEL"));
  EXPECT_EQ(Query(zel.get(), nullptr).data, Wide(u"default"));
  // dword:0000002A is 42.
  EXPECT_EQ(Query(zel.get(), u"Count").data, Dword(42));
  Queried path = Query(zel.get(), u"Path");
  EXPECT_EQ(path.type, DWORD(REG_EXPAND_SZ));
  // The continued hex(2) line joins into one value of type REG_EXPAND_SZ.
  EXPECT_EQ(path.data, Wide(u"%A%"));
  EXPECT_EQ(Query(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Orvik").get(), u"CommonFiles Dir").rc,
            ERROR_SUCCESS);
}

TEST_F(Registry, DamagedFileIsReadButNeverOverwritten) {
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\ZEL]\n"
      "\"Install Dir\"=\"C:\\\\ZEL\"\n"
      "\"Broken\"=dword:nonsense\n"
      "[HKEY_CURRENT_USER\\Wrong hive]\n";
  zel::testing::WriteFile(systemReg(), damaged);
  auto zel = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", KEY_ALL_ACCESS);
  EXPECT_EQ(Query(zel.get(), u"Install Dir").data, Wide(u"C:\\ZEL"));
  // What parsed before the bad line is readable, but writes are refused and the file stays byte
  // for byte as it was.
  EXPECT_EQ(Set(zel.get(), u"New", REG_DWORD, Dword(1)), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(zel::testing::ReadFile(systemReg()), damaged);

  // Without the header line nothing is loaded, not even SOFTWARE.
  zel::testing::WriteFile(systemReg(), "not a registry file\n");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// The registry is at most 512 levels deep; a file nesting deeper (which would overflow the
// stack when the tree is freed) is damaged, and the rest of it is read.
TEST_F(Registry, SectionsDeeperThanTheRegistryAreDamage) {
  std::string deepest = "[HKEY_LOCAL_MACHINE", tooDeep = "[HKEY_LOCAL_MACHINE";
  // 512 levels of "k" below the root is the deepest allowed; 300000 is far past it.
  for (int i = 0; i < 512; ++i) deepest += "\\k";
  for (int i = 0; i < 300000; ++i) tooDeep += "\\k";
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  zel::testing::WriteFile(systemReg(), header + deepest + "]\n\"Depth\"=dword:00000200\n");
  std::u16string path = u"k";
  for (int i = 1; i < 512; ++i) path += u"\\k";
  // dword:00000200 in the file is 512.
  EXPECT_EQ(Query(Open(HKEY_LOCAL_MACHINE, path.c_str()).get(), u"Depth").data, Dword(512));

  // The too-deep section is skipped and the section after it is still read.
  zel::testing::WriteFile(systemReg(), header + tooDeep + "]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n@=\"read\"\n");
  EXPECT_EQ(Query(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE").get(), nullptr).data, Wide(u"read"));
  HKEY key = nullptr;
  // No part of the too-deep path is kept, and the file counts as damaged, so writes are refused.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"k", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Set(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_ALL_ACCESS).get(), u"New", REG_DWORD, Dword(1)),
            ERROR_REGISTRY_CORRUPT);
}

TEST_F(Registry, AnotherProcessSeesCommittedChanges) {
  auto key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CVLOGS");
  ASSERT_EQ(Set(key.get(), u"ValueKey", REG_SZ, Wide(u"before")), ERROR_SUCCESS);
  ASSERT_EQ(Query(key.get(), u"ValueKey").data, Wide(u"before"));  // cached in this process now

  // The child opens its own handle with only KEY_SET_VALUE and writes the new data.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY child = nullptr;
    bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CVLOGS", 0, KEY_SET_VALUE, &child) == 0 &&
              Set(child, u"ValueKey", REG_SZ, Wide(u"after")) == 0;
    // _exit leaves the child without running atexit handlers or static destructors; its status
    // alone reports success.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent read "before" earlier, so this shows the child's write to the file replaces what
  // the parent held.
  EXPECT_EQ(Query(key.get(), u"ValueKey").data, Wide(u"after"));
}

TEST_F(Registry, ConcurrentWritersInSeveralProcessesLoseNothing) {
  auto key = Create(HKEY_CURRENT_USER, u"Software\\Shared");
  // Three processes of 60 values each: 180 distinct names, such as "p1-7" holding 1007.
  constexpr int kProcesses = 3, kValues = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        std::u16string name = zel::ToUtf16("p" + std::to_string(p) + "-" + std::to_string(i));
        // The child uses the handle it inherited through fork; each nonzero result counts as a
        // failure.
        failures += Set(key.get(), name.c_str(), REG_DWORD, Dword(p * 1000 + i)) != ERROR_SUCCESS;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // EXPECT rather than ASSERT, so every child is waited for even after one fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kValues; ++i) {
      std::u16string name = zel::ToUtf16("p" + std::to_string(p) + "-" + std::to_string(i));
      EXPECT_EQ(Query(key.get(), name.c_str()).data, Dword(p * 1000 + i)) << zel::ToUtf8(name);
    }
  // Once all writers are done, no user.reg.tmp may remain beside the hive.
  EXPECT_FALSE(std::filesystem::exists(hostPath("user.reg.tmp")));
}

namespace {

// Unlike Registry, this fixture leaves the hive files in place.
class FreshPrefix : public zel::testing::PrefixTest {};

// A program whose first call reads the registry sees the settings every machine has.
TEST_F(FreshPrefix, FirstCallToTheRegistryFindsTheMachinesSettings) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CVLOGS", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  // Only the size is asked for; success shows the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"ValueKey", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
