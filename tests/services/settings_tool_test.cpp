// zel-settings on a fresh prefix: the tree it creates, reading and writing root and user
// values of each kind, and its answers to what it cannot do.
#include "testing.h"

namespace zel::testing {
namespace {

class SettingsToolTest : public PrefixTest {
 protected:
  RunResult Settings(const std::vector<std::string>& args) { return RunProgram(BinPath("zel-settings"), args); }
};

TEST_F(SettingsToolTest, ReadsAndWritesRootAndUserValues) {
  auto sid = Settings({"get", "Current_User_SID"});
  ASSERT_EQ(sid.exitCode, 0) << sid.err;
  EXPECT_EQ(sid.out.rfind("S-1-5-21-", 0), 0u);

  EXPECT_EQ(Settings({"set", "GlobalSpamReportHost", "http://127.0.0.1:8089"}).exitCode, 0);
  EXPECT_EQ(Settings({"set", "UserAutoReportSpam", "0", "--user", "--number"}).exitCode, 0);
  EXPECT_EQ(Settings({"set", "UserSpamTag", "[Pourriel \xc3\xa9]", "--user"}).exitCode, 0);

  EXPECT_EQ(Settings({"get", "GlobalSpamReportHost"}).out, "http://127.0.0.1:8089\n");
  EXPECT_EQ(Settings({"get", "UserAutoReportSpam", "--user"}).out, "0\n");
  EXPECT_EQ(Settings({"get", "UserSpamTag", "--user"}).out, "[Pourriel \xc3\xa9]\n");
  // A user value is not a root value.
  EXPECT_EQ(Settings({"get", "UserAutoReportSpam"}).exitCode, 1);

  std::string userNode = "[" + sid.out.substr(0, sid.out.size() - 1) + "]\n";
  EXPECT_EQ(Settings({"list"}).out, "Current_User_SID = " + sid.out.substr(0, sid.out.size() - 1) +
                                        " (text)\n"
                                        "GlobalSpamReportHost = http://127.0.0.1:8089 (text)\n" +
                                        userNode +
                                        "  UserAutoReportSpam = 0 (number)\n"
                                        "  UserSpamTag = [Pourriel \xc3\xa9] (8-bit text)\n");
}

// The add-in reads its switches as numbers: a switch written as text "0" would read as
// on. Values the tool knows, or that exist, keep their type without --number.
TEST_F(SettingsToolTest, ValuesKeepTheTypeTheProductReads) {
  for (const char* name : {"UserAutoReportHamBody", "UserAutoReportHamHeaders", "UserAutoReportSpam",
                           "UserSpamLocation", "OEPluginEnabled"}) {
    auto set = Settings({"set", name, "0", "--user"});
    EXPECT_EQ(set.exitCode, 0) << name << ": " << set.err;
  }
  EXPECT_EQ(Settings({"set", "GlobalSpamReportUri", "/42"}).exitCode, 0);
  EXPECT_EQ(Settings({"set", "GlobalSpamReportUri", "7"}).exitCode, 0);  // stays text
  EXPECT_EQ(Settings({"set", "Retries", "5", "--number"}).exitCode, 0);
  EXPECT_EQ(Settings({"set", "Retries", "6"}).exitCode, 0);  // stays a number

  std::string list = Settings({"list"}).out;
  for (const char* line : {"  UserAutoReportHamBody = 0 (number)\n", "  UserAutoReportHamHeaders = 0 (number)\n",
                           "  UserAutoReportSpam = 0 (number)\n", "  UserSpamLocation = 0 (number)\n",
                           "  OEPluginEnabled = 0 (number)\n", "GlobalSpamReportUri = 7 (text)\n",
                           "Retries = 6 (number)\n"})
    EXPECT_NE(list.find(line), std::string::npos) << line << " in\n" << list;

  // A number setting refuses what is no number, in one line, and keeps its value.
  for (std::vector<std::string> args : {std::vector<std::string>{"set", "UserAutoReportHamBody", "off", "--user"},
                                        std::vector<std::string>{"set", "Retries", "six"}}) {
    auto refused = Settings(args);
    EXPECT_EQ(refused.exitCode, 2) << args[1];
    EXPECT_EQ(refused.err, "zel-settings: " + args[1] + ": not a 32-bit number: " + args[2] + "\n");
  }
  EXPECT_EQ(Settings({"get", "UserAutoReportHamBody", "--user"}).out, "0\n");
  EXPECT_EQ(Settings({"get", "Retries"}).out, "6\n");
}

TEST_F(SettingsToolTest, RefusesWhatItCannotDo) {
  auto missing = Settings({"get", "NoSuchValue"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "zel-settings: NoSuchValue: not set\n");
  EXPECT_EQ(Settings({"set", "UserAutoReportSpam", "yes", "--user", "--number"}).exitCode, 2);
  EXPECT_EQ(Settings({"set", "UserSpamTag", "\xe2\x82\xac\xe4\xb8\xad", "--user"}).exitCode, 2);  // not in the code page
  EXPECT_EQ(Settings({"frobnicate"}).exitCode, 2);
  EXPECT_EQ(Settings({"get", std::string(300, 'n')}).exitCode, 1);
}

}  // namespace
}  // namespace zel::testing
