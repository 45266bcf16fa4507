// Every tool for people answers --help with its usage (and success), and a mistake on its
// command line with one error line of its own (and failure).
#include "testing.h"

namespace zel::testing {
namespace {

class ToolsTest : public PrefixTest {};

TEST_F(ToolsTest, HelpAndCommandLineErrors) {
  for (const char* tool : {"zel-log", "zel-reg", "zel-prefix", "zel-mail", "zel-settings", "zel-report-server",
                           "zel-debugview", "zel-sign", "zel-rc", "zel-progress"}) {
    SCOPED_TRACE(tool);
    const std::string name = tool;
    RunResult help = RunProgram(BinPath(name), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.out.back(), '\n');
    EXPECT_EQ(help.err, "");

    RunResult wrong = RunProgram(BinPath(name), {"--no-such-option"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, name + ": unknown option --no-such-option\n");
  }
}

}  // namespace
}  // namespace zel::testing
