// The ring of log files: creation, rotation at the size bound, "LastLogIdx", and the
// exact bytes of the files and of the values the logger writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProfileValueStore.h"
#include "log_fixture.h"
#include "zel/prefix.h"

namespace zel::testing {
namespace {

// Each test starts from the fixture's fresh prefix, so values set in one test do not carry into
// the next.
class LogRing : public LogTest {
 protected:
  // Reads the executable's own log.ini, not the global one; 0xDEAD is returned when the value is
  // missing or unreadable, which sets "never stored" apart from a stored index 0.
  DWORD lastLogIdx() {
    std::u16string path = zel::prefix::ToWindows(exeIni());
    ProfileValueStore store(path.c_str());
    DWORD value = 0xDEAD;
    return store.ReadNumber(u"Config", u"LastLogIdx", &value) == ERROR_SUCCESS ? value : 0xDEAD;
  }
  // Writes records until file `index` reaches `bytes`.
  void fill(CCvFileLog* log, unsigned index, uintmax_t bytes) {
    // Each record carries 200 characters, over 400 bytes in UTF-16, so the file ends somewhat past
    // `bytes`; an ASSERT failure returns only from this helper, not from the test.
    std::u16string text(200, u'r');
    while (!std::filesystem::exists(logFile(index)) || std::filesystem::file_size(logFile(index)) < bytes)
      ASSERT_EQ(log->WriteRecord(u"s", u"f", 1, 4, text.c_str()), 0u);
  }
};

TEST_F(LogRing, NewFileStartsWithByteOrderMarkAndRecordsAreUtf16) {
  // Fixes the clock the record is stamped with; it is unset right after logging so that later
  // records use the real time.
  setenv("ZEL_LOCAL_TIME", "2007-03-07 14:05:09", 1);
  CCvFileLog* log = create();
  log->LogError(u".\\zeloeplg", u"COEMessageStore::MarkAsSpam", 102, u"Mark Messages as Spam failed");
  unsetenv("ZEL_LOCAL_TIME");
  // The expected bytes are the byte-order mark followed by each ASCII character and a zero byte,
  // i.e. UTF-16 little-endian; the module field shows the executable's name here.
  std::string expected = "\xFF\xFE";
  for (char c : std::string("03/07/2007 02:05:09 PM$ -- (Error)$ [       test-log]$ Mark Messages as Spam failed\r\n")) {
    expected += c;
    expected += '\0';
  }
  EXPECT_EQ(ReadFile(logFile(0)), expected);
  EXPECT_EQ(lastLogIdx(), 0xDEADu);  // creating a missing file does not store the index
}

TEST_F(LogRing, TwoFilesRotateAtTheSizeBound) {
  // Two entries of 25600 bytes make a ring of files 000 and 001, set in the global file that every
  // executable reads.
  setConfig(true, u"MaxEntries", 2);
  setConfig(true, u"MaxSize", 25600);
  CCvFileLog* log = create();
  fill(log, 0, 25600);
  EXPECT_FALSE(std::filesystem::exists(logFile(1)));
  // The first record past the bound opens 001 and, unlike the first file's creation, stores
  // LastLogIdx 1.
  log->LogError(u"s", u"f", 1, u"first in 001");
  EXPECT_EQ(lastLogIdx(), 1u);
  EXPECT_NE(records(1).at(0).find("first in 001"), std::string::npos);
  fill(log, 1, 25600);
  // The size of 000 is taken before the wrap, while it still holds its full contents.
  uintmax_t fullSize = std::filesystem::file_size(logFile(0));
  EXPECT_GE(fullSize, 25600u);
  // The record after 001 is full truncates 000 and goes there.
  log->LogError(u"s", u"f", 1, u"back in 000");
  EXPECT_EQ(lastLogIdx(), 0u);
  auto lines = records(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("back in 000"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logFile(2)));
}

TEST_F(LogRing, IndexBeyondTheRingRestartsAtZero) {
  // With no MaxEntries set, index 7 lies outside the ring; the next record goes to 000 and
  // truncates the old contents there, leaving one line.
  setConfig(false, u"LastLogIdx", 7);
  WriteFile(logFile(0), "\xFF\xFEold");
  CCvFileLog* log = create();
  log->LogError(u"s", u"f", 1, u"fresh");
  EXPECT_EQ(lastLogIdx(), 0u);
  auto lines = records(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("fresh"), std::string::npos);
}

TEST_F(LogRing, SuffixJoinsTheFileName) {
  // The suffix joins the executable's name with an underscore before the index:
  // "test-log_extra000.log".
  CCvFileLog* log = create(u"extra");
  log->LogError(u"s", u"f", 1, u"with suffix");
  std::string exe = std::filesystem::path(logFolder()).filename().string();
  EXPECT_TRUE(std::filesystem::exists(logFolder() + "/" + exe + "_extra000.log"));
}

TEST_F(LogRing, ValuesAreStoredEncipheredWithTheirDigest) {
  // A fixed vector: Severity 3 as the logger writes it.
  setConfig(true, u"Severity", 3);
  EXPECT_EQ(ReadFile(globalIni()),
            "[Config]\r\n"
            "_Severity=4356524701000000040000000400000001000000486479CE1746EA1C3CA64FF880E02E337C\r\n"
            "Severity=B029072202\r\n");
  // A tampered data byte fails the digest check and the value is ignored.
  WriteFile(globalIni(),
            "[Config]\r\n"
            "_Severity=4356524701000000040000000400000001000000486479CE1746EA1C3CA64FF880E02E337C\r\n"
            "Severity=B129072203\r\n");
  std::u16string path = zel::prefix::ToWindows(globalIni());
  ProfileValueStore store(path.c_str());
  DWORD value = 0;
  // The changed data byte no longer matches the stored digest, so the read fails with
  // ERROR_INVALID_DATA instead of returning a number.
  EXPECT_EQ(store.ReadNumber(u"Config", u"Severity", &value), ERROR_INVALID_DATA);
}

TEST_F(LogRing, CipherRoundTripsEveryLength) {
  // The lengths include one, an odd length and a long one; i * 37 + 11 wraps modulo 256 through
  // the cast, and EXPECT_NE checks that enciphering changed the bytes.
  for (DWORD length : {1u, 4u, 17u, 300u}) {
    std::vector<BYTE> plain(length), data;
    for (DWORD i = 0; i < length; ++i) plain[i] = static_cast<BYTE>(i * 37 + 11);
    data = plain;
    ASSERT_TRUE(EncipherProfileValue(data.data(), length));
    EXPECT_NE(data, plain);
    ASSERT_TRUE(DecipherProfileValue(data.data(), length));
    EXPECT_EQ(data, plain);
  }
}

TEST_F(LogRing, PlainValuesOfEveryType) {
  std::u16string path = zel::prefix::ToWindows(prefix_ + "/drive_c/values.ini");
  ProfileValueStore store(path.c_str());
  const BYTE raw[3] = {1, 2, 250};
  // FALSE stores the values in plain form, without the "_" digest line that enciphered values get.
  ASSERT_EQ(store.WriteValue(u"S", u"Text", 1, reinterpret_cast<const BYTE*>("hello"), 5, FALSE), 0u);
  DWORD number = 42;
  ASSERT_EQ(store.WriteValue(u"S", u"Number", 4, reinterpret_cast<const BYTE*>(&number), 4, FALSE), 0u);
  ASSERT_EQ(store.WriteValue(u"S", u"Raw", 3, raw, 3, FALSE), 0u);
  std::string ini = ReadFile(prefix_ + "/drive_c/values.ini");
  EXPECT_NE(ini.find("Text=hello\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("_Text="), std::string::npos);
  EXPECT_NE(ini.find("Number=42\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Raw=0102FAFD\r\n"), std::string::npos);

  DWORD value = 0;
  EXPECT_EQ(store.ReadNumber(u"S", u"Number", &value), 0u);
  EXPECT_EQ(value, 42u);
  // A number read of a text value fails with a type error, and a missing name gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(store.ReadNumber(u"S", u"Text", &value), ERROR_INVALID_DATATYPE);
  EXPECT_EQ(store.ReadNumber(u"S", u"Missing", &value), ERROR_FILE_NOT_FOUND);
  BYTE buffer[8];
  DWORD type = 0, size = sizeof buffer;
  // `size` goes in as the buffer's capacity of 8 and comes back as the stored length, 3.
  EXPECT_EQ(store.ReadValue(u"S", u"Raw", &type, nullptr, buffer, &size), 0u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(buffer[2], 250);
  // A capacity of 2 is smaller than the three stored bytes, so the read is refused with
  // ERROR_NOT_ENOUGH_MEMORY.
  size = 2;
  EXPECT_EQ(store.ReadValue(u"S", u"Raw", &type, nullptr, buffer, &size), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
}  // namespace zel::testing
