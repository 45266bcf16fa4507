// zel-store as a person uses it: import and delivery of mail, listings, and bad input that
// leaves the store as it was.
#include "store_fixture.h"

namespace zel::storetest {
namespace {

using zel::testing::RunResult;

// Runs zel-store against the fixture's prefix: PrefixTest has set ZEL_PREFIX, and the program
// inherits the environment, so each call works on the store the fixture opened.
class Tool : public StoreTest {
 protected:
  RunResult Store(const std::vector<std::string>& args) { return zel::testing::RunProgram(Bin(), args); }
  static std::string Bin() { return zel::testing::BinPath("zel-store"); }
  // Writes the bytes to a file inside the prefix and answers its host path, which the tool then
  // takes as an argument.
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = prefix_ + "/" + name;
    zel::testing::WriteFile(path, bytes);
    return path;
  }
  // Everything the store shows: folders with their counts, and each folder's messages.
  std::string Everything() {
    // The folder listing and the JSON listings of folders 1 to 5 are joined and compared whole, so
    // any change in counts, names or messages shows as a difference.
    std::string all = Store({"folders", "--json"}).out;
    for (const char* folder : {"1", "2", "3", "4", "5"}) all += Store({"list", folder, "--json"}).out;
    return all;
  }
};

TEST_F(Tool, ImportsMboxAndEmlAndShowsThem) {
  const std::string mbox =
      "From alice@example.com Tue Jul  2 10:00:00 2002\n"
      "Subject: first\nMessage-ID: <20020626.ABC:123,x@host>\n\nline\n>From the start\n\n"
      "From bob@example.com Tue Jul  2 11:00:00 2002\n"
      "Subject: second\nX-OriginalArrivalTime: 02 Jul 2002 (UTC) FILETIME=[0A1B2C3D:01C70F00]\n\nbody\n";
  // The explicit length carries the string past the embedded NUL byte, where a plain literal would
  // stop, so the later check on cat 3 shows that binary bytes survive.
  const std::string eml("Subject: third\r\nMessage-ID: <abc@host>\r\n\r\nbin\0ary\r\n", 47);
  RunResult r = Store({"import", "Inbox", File("box.mbox", mbox), File("one.eml", eml)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "imported 3 messages into Inbox\n");

  // The lower-case name still finds Inbox. Each message's expected identity is its Message-ID up
  // to the @, or, when it has no Message-ID, the bracketed FILETIME value of
  // X-OriginalArrivalTime.
  r = Store({"list", "inbox", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"subject\": \"first\", \"identity\": \"20020626.ABC:123,x\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"subject\": \"second\", \"identity\": \"[0A1B2C3D:01C70F00]\""), std::string::npos);
  EXPECT_NE(r.out.find("\"subject\": \"third\", \"identity\": \"abc\""), std::string::npos);

  // The "From " lines go, a quoted ">From " line is the message's own again, and an
  // .eml keeps every byte.
  EXPECT_EQ(Store({"cat", "1"}).out, "Subject: first\nMessage-ID: <20020626.ABC:123,x@host>\n\nline\nFrom the start\n");
  EXPECT_EQ(Store({"cat", "2"}).out.substr(0, 16), "Subject: second\n");
  EXPECT_EQ(Store({"cat", "3"}).out, eml);

  r = Store({"folders"});
  EXPECT_NE(r.out.find("inbox           3        3  Inbox"), std::string::npos) << r.out;
  ASSERT_EQ(Store({"mkdir", "Inbox", "Junkwarden"}).exitCode, 0);
  // The path matches the folder made just above regardless of case, and deliver prints only the
  // new message's id, 4, which follows the three imported ones.
  r = Store({"deliver", "Inbox/JUNKWARDEN", File("new.eml", "Subject: new\r\n\r\n")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4\n");
  // Once a message is removed, cat of its id fails with exit code 2.
  ASSERT_EQ(Store({"rm", "2"}).exitCode, 0);
  EXPECT_EQ(Store({"cat", "2"}).exitCode, 2);
  EXPECT_EQ(Store({"--help"}).exitCode, 0);
}

TEST_F(Tool, BadInputIsOneLineAndChangesNothing) {
  ASSERT_EQ(Store({"import", "Inbox", File("a.eml", "Subject: a\r\n\r\n")}).exitCode, 0);
  ASSERT_EQ(Store({"mkdir", "Inbox", "Junkwarden"}).exitCode, 0);
  const std::string before = Everything();
  const std::string good = File("good.eml", "Subject: good\r\n\r\n");
  const std::string twoInOne = File("two.mbox", "From a\nSubject: 1\n\nx\n\nFrom b\nSubject: 2\n\ny\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list"},
      {"list", "Nowhere"},
      {"list", "Inbox/Junkwarden/Deeper"},
      {"list", "99"},
      {"list", "Inbox", "extra"},
      {"list", "Inbox", "--colour"},
      {"cat", "abc"},
      {"cat", "999"},
      {"rm", "999"},
      {"rm", "-1"},
      {"import", "Inbox", good, prefix_ + "/missing.eml"},
      {"import", "Inbox", File("empty.eml", "")},
      {"import", "Nowhere", good},
      {"deliver", "Inbox", twoInOne},
      {"mkdir", "Inbox", "Junkwarden"},
      {"mkdir", "Inbox", "a/b"},
      {"mkdir", "Inbox", ""},
      {"mkdir", "Nowhere", "x"},
  };
  for (const auto& args : cases) {
    RunResult r = Store(args);
    // Labels each failure with the case's first two arguments, for example "list Nowhere".
    std::string shown = args.empty() ? "(nothing)" : args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_NE(r.exitCode, 0) << shown;
    // rfind at position 0 is a prefix test, so the error must start with "zel-store: ". The next
    // check requires it to be a single line.
    EXPECT_EQ(r.err.rfind("zel-store: ", 0), 0u) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
  }
  // No case leaves a partial change: the import of one good and one missing file added nothing,
  // and deliver refused a mailbox with two messages.
  EXPECT_EQ(Everything(), before);
}

}  // namespace
}  // namespace zel::storetest
