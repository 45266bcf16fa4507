// zel-log as a person uses it: values written as the logger writes them, the ring shown
// oldest record first across a rotation, and one-line errors for bad arguments.
#include <gtest/gtest.h>

#include "ProfileValueStore.h"
#include "log_fixture.h"
#include "zel/prefix.h"

namespace zel::testing {
namespace {

class LogTool : public LogTest {
 protected:
  RunResult log(const std::vector<std::string>& args) { return RunProgram(BinPath("zel-log"), args); }
};

TEST_F(LogTool, ConfigValuesRoundTripAsTheLoggerStoresThem) {
  ASSERT_EQ(log({"config", "set", "Severity", "1"}).exitCode, 0);
  RunResult got = log({"config", "get", "Severity"});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(got.out, "1\n");
  // The global file holds the enciphered number the logger reads.
  std::u16string path = zel::prefix::ToWindows(globalIni());
  ProfileValueStore store(path.c_str());
  DWORD value = 0;
  ASSERT_EQ(store.ReadNumber(u"Config", u"Severity", &value), 0u);
  EXPECT_EQ(value, 1u);

  ASSERT_EQ(log({"config", "set", "LastLogIdx", "2", "--exe", "msimn"}).exitCode, 0);
  EXPECT_EQ(log({"config", "get", "LastLogIdx", "--exe", "msimn"}).out, "2\n");
  EXPECT_EQ(log({"config", "get", "MaxSize"}).exitCode, 1);  // not set
}

TEST_F(LogTool, ShowPrintsTheRingOldestFirst) {
  ASSERT_EQ(log({"config", "set", "MaxEntries", "2"}).exitCode, 0);
  ASSERT_EQ(log({"config", "set", "MaxSize", "25600"}).exitCode, 0);
  // About 126 bytes a record: 25600 bytes fill a file after some 200 records, so 450
  // records fill 000 and 001 and start 000 anew, which then holds the newest.
  for (int round = 0; round < 3; ++round) {
    std::string text = "round-" + std::to_string(round);
    ASSERT_EQ(log({"emit", "--severity", "4", "--message", text, "--count", "150"}).exitCode, 0);
  }
  RunResult shown = log({"show", "--exe", "zel-log"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // Every round that is still in the ring appears in order, each record whole.
  size_t last = 0;
  int lastRound = -1;
  for (size_t at = shown.out.find("round-"); at != std::string::npos; at = shown.out.find("round-", at + 1)) {
    int round = shown.out[at + 6] - '0';
    EXPECT_GE(round, lastRound) << "records out of order near byte " << at;
    lastRound = round;
    last = at;
  }
  EXPECT_EQ(lastRound, 2);
  EXPECT_NE(shown.out.find("round-2\r\n", last), std::string::npos);
}

TEST_F(LogTool, BadArgumentsGiveOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"config", "get", "Colour"},
      {"config", "set", "Severity", "high"},
      {"config", "get", "LastLogIdx"},
      {"emit", "--severity", "9", "--message", "x"},
      {"emit", "--message", "x"},
      {"show", "--exe"},
  };
  for (const auto& args : cases) {
    RunResult r = log(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("zel-log: ", 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace zel::testing
