// Configuration from the two "log.ini" files: accepted, rejected and rewritten values,
// global versus per-executable, and the severity filter they drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

#include "ProfileValueStore.h"
#include "log_fixture.h"
#include "zel/prefix.h"

namespace zel::testing {
namespace {

class LogConfig : public LogTest {
 protected:
  DWORD stored(bool global, const char16_t* key) {
    std::u16string path = zel::prefix::ToWindows(global ? globalIni() : exeIni());
    ProfileValueStore store(path.c_str());
    DWORD value = 0xDEAD;
    EXPECT_EQ(store.ReadNumber(u"Config", key, &value), ERROR_SUCCESS);
    return value;
  }
  size_t recordCount() { return records(0).size(); }
};

TEST_F(LogConfig, DefaultsWhenNothingIsConfigured) {
  CCvFileLog* log = create();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->GetMaxSize(), 153600u);
  EXPECT_EQ(log->GetMaxEntries(), 3u);
  EXPECT_EQ(log->GetSeverity(), 3u);
  EXPECT_EQ(log->GetOptions(), 16u);
  EXPECT_TRUE(log->IsEnabled());
  EXPECT_TRUE(std::filesystem::is_directory(logFolder()));
  EXPECT_FALSE(std::filesystem::exists(globalIni()));  // nothing missing is written
}

TEST_F(LogConfig, SeverityThresholdFiltersOperations) {
  CCvFileLog* log = create();
  log->LogNormal(u".\\zeloeplg", u"F", 1, u"normal");
  log->LogWarning(u".\\zeloeplg", u"F", 2, u"warning");
  log->LogError(u".\\zeloeplg", u"F", 3, u"error %d", 7);
  auto lines = records(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(Error)$ [       test-log]$ error 7\r\n"), std::string::npos) << lines[0];

  setConfig(true, u"Severity", 0);
  log = create();
  log->LogNormal(u".\\zeloeplg", u"F", 1, u"normal");
  log->LogWarning(u".\\zeloeplg", u"F", 2, u"warning");
  log->LogInformation(u".\\zeloeplg", u"F", 2, u"information");
  log->LogCritical(u".\\zeloeplg", u"F", 2, u"critical");
  EXPECT_EQ(recordCount(), 5u);
}

TEST_F(LogConfig, RejectedValuesAreRewrittenWithTheValueInEffect) {
  setConfig(true, u"Severity", 6);      // out of range globally: the default goes back
  setConfig(true, u"MaxSize", 30000);   // accepted globally
  setConfig(false, u"MaxSize", 100);    // rejected per executable: the global value goes back
  setConfig(false, u"MaxEntries", 11);  // rejected, no global value: the default goes back
  setConfig(false, u"Options", 61);     // any value is accepted
  CCvFileLog* log = create();
  EXPECT_EQ(log->GetSeverity(), 3u);
  EXPECT_EQ(log->GetMaxSize(), 30000u);
  EXPECT_EQ(log->GetMaxEntries(), 3u);
  EXPECT_EQ(log->GetOptions(), 61u);
  EXPECT_EQ(stored(true, u"Severity"), 3u);
  EXPECT_EQ(stored(false, u"MaxSize"), 30000u);
  EXPECT_EQ(stored(false, u"MaxEntries"), 3u);
  EXPECT_EQ(stored(true, u"MaxSize"), 30000u);
}

TEST_F(LogConfig, PerExecutableEnableOverridesGlobal) {
  setConfig(true, u"Enable", 0);
  CCvFileLog* log = create();
  EXPECT_FALSE(log->IsEnabled());
  EXPECT_FALSE(std::filesystem::exists(logFolder()));  // no folder while logging is off
  log->LogCritical(u"s", u"f", 1, u"dropped");
  EXPECT_FALSE(std::filesystem::exists(logFile(0)));

  setConfig(false, u"Enable", 1);
  log = create();
  EXPECT_TRUE(log->IsEnabled());
  log->LogCritical(u"s", u"f", 1, u"kept");
  EXPECT_EQ(recordCount(), 1u);
}

TEST_F(LogConfig, ValuesOfAnotherTypeAreIgnoredAndKept) {
  // A bare "Severity=0" without its header entry is plain text, not a number.
  WriteFile(globalIni(), "[Config]\r\nSeverity=0\r\nMaxEntries=garbage\r\n");
  CCvFileLog* log = create();
  EXPECT_EQ(log->GetSeverity(), 3u);
  EXPECT_EQ(log->GetMaxEntries(), 3u);
  EXPECT_EQ(ReadFile(globalIni()), "[Config]\r\nSeverity=0\r\nMaxEntries=garbage\r\n");
}

TEST_F(LogConfig, PlainNumberTextsHoldThirtyTwoBits) {
  // A plain number value is its decimal text beside a header entry; hand edits and other
  // writers may leave any text there.
  std::string file = prefix_ + "/drive_c/numbers.ini";
  std::u16string path = zel::prefix::ToWindows(file);
  std::string ansiPath = "C:\\numbers.ini";
  ProfileValueStore store(path.c_str());
  const struct {
    const char* text;
    DWORD result;
    DWORD value;
  } cases[] = {
      {"4294967295", ERROR_SUCCESS, 0xFFFFFFFF},
      {"4294967296", ERROR_INVALID_DATA, 0},
      {"0000000000000000042", ERROR_SUCCESS, 42},    // 19 characters
      {"00000000000000000042", ERROR_INVALID_DATA, 0},  // 20
      {"9999999999999999999", ERROR_INVALID_DATA, 0},
      {"99999999999999999999", ERROR_INVALID_DATA, 0},
      {"18446744073709551658", ERROR_INVALID_DATA, 0},  // 2^64 + 42
      {"-1", ERROR_SUCCESS, 0xFFFFFFFF},
      {"-2147483648", ERROR_SUCCESS, 0x80000000},
      {"-2147483649", ERROR_INVALID_DATA, 0},
      {"-4294967295", ERROR_INVALID_DATA, 0},
      {"+5", ERROR_INVALID_DATA, 0},
      {"-", ERROR_INVALID_DATA, 0},
      {"", ERROR_INVALID_DATA, 0},
      {"  42  ", ERROR_SUCCESS, 42},  // the profile functions drop blanks around a value
      {"4 2", ERROR_INVALID_DATA, 0},
      {"0x10", ERROR_INVALID_DATA, 0},
  };
  DWORD number = 1;
  ASSERT_EQ(store.WriteValue(u"S", u"N", PROFILE_VALUE_TYPE_NUMBER, reinterpret_cast<const BYTE*>(&number), 4, FALSE),
            0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "N", c.text, ansiPath.c_str()));
    DWORD value = 0xDEAD;
    EXPECT_EQ(store.ReadNumber(u"S", u"N", &value), c.result);
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(LogConfig, FactoryArgumentErrors) {
  CCvFileLog* log = reinterpret_cast<CCvFileLog*>(0x1);
  EXPECT_EQ(CreateFileLog(u"", nullptr, nullptr, &log), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(log, nullptr);
  EXPECT_EQ(CreateFileLog(u"Junkwarden", nullptr, u"", &log), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFileLog(u"Junkwarden", nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);

  log = create();
  EXPECT_EQ(log->Initialize(u"Junkwarden", nullptr, nullptr), 20001u);
  EXPECT_EQ(log->Uninitialize(), 0u);
  EXPECT_EQ(log->Uninitialize(), 20002u);
  EXPECT_EQ(log->WriteRecord(u"s", u"f", 1, 4, u"not initialised"), 20002u);
  EXPECT_EQ(log->Initialize(u"Junkwarden", nullptr, u"extra"), 0u);
  EXPECT_EQ(log->WriteRecord(u"s", u"f", 1, 4, u""), 87u);
  EXPECT_EQ(log->WriteRecord(u"s", u"f", 1, 4, nullptr), 87u);
  EXPECT_EQ(log->AddRef(), 2);
  EXPECT_EQ(log->Release(), 1);
}

// Only the factory makes loggers: a logger made any other way would have no mutex, and
// every record would wait for it in vain and be dropped.
static_assert(!std::is_default_constructible_v<CCvFileLog> && !std::is_destructible_v<CCvFileLog>);

TEST_F(LogConfig, InitializedAgainTheLoggerWrites) {
  CCvFileLog* log = create();
  ASSERT_EQ(log->Uninitialize(), 0u);
  ASSERT_EQ(log->Initialize(u"Junkwarden", nullptr, nullptr), 0u);
  EXPECT_EQ(log->WriteRecord(u"s", u"f", 1, 4, u"after Initialize"), 0u);
  ASSERT_EQ(records(0).size(), 1u);
  EXPECT_NE(records(0)[0].find("after Initialize"), std::string::npos);
}

TEST_F(LogConfig, PathsTooLongAreRefusedAsSuch) {
  // Longer than the logger's path buffer: a name error, not a lack of memory.
  std::u16string longName(1100, u'n');
  CCvFileLog* log = reinterpret_cast<CCvFileLog*>(0x1);
  EXPECT_EQ(CreateFileLog(longName.c_str(), nullptr, nullptr, &log), 0u + ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(log, nullptr);
  log = create();
  ASSERT_EQ(log->Uninitialize(), 0u);
  EXPECT_EQ(log->Initialize(longName.c_str(), nullptr, nullptr), 0u + ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(log->WriteRecord(u"s", u"f", 1, 4, u"x"), 20002u);  // left uninitialised
  // Within the buffer but too long for a folder name: the folder cannot be created.
  EXPECT_EQ(CreateFileLog(std::u16string(300, u'n').c_str(), nullptr, nullptr, &log), 0u + ERROR_INVALID_PARAMETER);
}

TEST_F(LogConfig, LongMessagesAreCut) {
  CCvFileLog* log = create();
  std::u16string longText(5000, u'x');
  log->LogError(u"s", u"f", 1, u"%s", longText);
  auto lines = records(0);
  ASSERT_EQ(lines.size(), 1u);
  size_t messageStart = lines[0].find("]$ ") + 3;
  EXPECT_EQ(lines[0].size() - messageStart, 4159u + 2u);
}

}  // namespace
}  // namespace zel::testing
