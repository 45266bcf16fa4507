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
