// Several processes of one executable logging into one ring: every record whole and
// present, also when a writer is killed, and when a process dies holding the mutex.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "log_fixture.h"
#include "zel/prefix.h"
#include "zel/text.h"

extern char** environ;

namespace zel::testing {
namespace {

class LogProcesses : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // One big file, so that nothing rotates away during the test.
    setGlobal("MaxSize", 512000);
    setGlobal("MaxEntries", 10);
    setGlobal("Options", 16 | 4);
  }
  // Through zel-log, a process of its own: it enciphers with the key that the machine has
  // now (this process keeps the key it has read once).
  void setGlobal(const char* key, DWORD value) {
    RunResult set = RunProgram(BinPath("zel-log"), {"config", "set", key, std::to_string(value)});
    EXPECT_EQ(set.exitCode, 0) << set.err;
  }

  pid_t start(const std::string& message, unsigned count) {
    std::string exe = BinPath("zel-log");
    std::string countText = std::to_string(count);
    const char* argv[] = {exe.c_str(), "emit", "--severity", "4", "--message", message.c_str(), "--count",
                          countText.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
  }
  int wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // Every line of the zel-log ring, checked for the record format; counts per message. A
  // line may begin with the head of a record cut short (counted in `cut_`): Linux stops the
  // write of a process killed with SIGKILL at a page boundary, where Windows would finish it.
  std::map<std::string, unsigned> census() {
    cut_ = 0;
    std::map<std::string, unsigned> counts;
    static const std::regex kRecord(
        R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M\$ -- \(Error\)\$ \[        zel-log\]\$ \[PID:[ \d]{5,} TID:[ \d]{5,}\]\$ (\S+)\r\n)");
    for (const auto& entry : std::filesystem::directory_iterator(exeFolder())) {
      if (entry.path().extension() != ".log") continue;
      std::string bytes = ReadFile(entry.path());
      EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
      EXPECT_EQ(bytes.size() % 2, 0u);
      std::u16string text;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
      std::string utf8 = zel::ToUtf8(text);
      size_t start = 0;
      while (start < utf8.size()) {
        static const std::regex kHead(R"(^\d\d/\d\d/\d{4} )");
        size_t end = utf8.find('\n', start);
        if (end == std::string::npos) {  // the last record, cut short
          if (std::regex_search(utf8.substr(start), kHead)) ++cut_;
          else ADD_FAILURE() << "unterminated record: " << utf8.substr(start);
          break;
        }
        std::string line = utf8.substr(start, end + 1 - start);
        std::smatch m;
        if (std::regex_match(line, m, kRecord)) {
          ++counts[m[1]];
        } else if (std::regex_search(line, m, kRecord) && m.suffix().length() == 0 &&
                   std::regex_search(m.prefix().str(), kHead)) {
          ++counts[m[1]];
          ++cut_;
        } else {
          ADD_FAILURE() << "malformed record: " << line;
        }
        start = end + 1;
      }
    }
    return counts;
  }
  std::string exeFolder() { return logsRoot() + "/Junkwarden/zel-log"; }
  unsigned cut_ = 0;  // records cut short, as found by the last census

  // Two writers at once, `each` records apiece: every record whole and found.
  void twoWriters(unsigned each) {
    pid_t a = start("writer-A", each);
    pid_t b = start("writer-B", each);
    EXPECT_EQ(wait(a), 0);
    EXPECT_EQ(wait(b), 0);
    auto counts = census();
    EXPECT_EQ(counts["writer-A"], each);
    EXPECT_EQ(counts["writer-B"], each);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(cut_, 0u);
  }
};

TEST_F(LogProcesses, TwoWritersNothingInterleavedOrLost) { twoWriters(1500); }

// Two writers through a ring of small files, on a machine with and without the cipher key
// of "log.ini" values: every record is kept, and "LastLogIdx" names the newest file.
class LogProcessesRotating : public LogProcesses, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LogProcesses::SetUp();
    if (!GetParam()) removeValueKey();  // the values stored so far cannot be read now
    setGlobal("MaxSize", 25600);  // some 145 records a file
    setGlobal("MaxEntries", 10);
    setGlobal("Options", 16 | 4);
  }
};

TEST_P(LogProcessesRotating, NothingLostAndTheIndexAgrees) {
  twoWriters(500);

  RunResult index = RunProgram(BinPath("zel-log"), {"config", "get", "LastLogIdx", "--exe", "zel-log"});
  ASSERT_EQ(index.exitCode, 0) << index.err;
  unsigned last = std::stoul(index.out);
  EXPECT_GE(last, 5u);  // the ring has turned several times and not yet wrapped
  for (unsigned i = 0; i <= last + 1; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/zel-log%03u.log", i);
    std::string file = exeFolder() + name;
    if (i < last)
      EXPECT_GE(std::filesystem::file_size(file), 25600u) << file;  // full when the next was begun
    else if (i == last)
      EXPECT_LT(std::filesystem::file_size(file), 25600u + 200u) << file;  // the newest
    else
      EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(CipherKey, LogProcessesRotating, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithKey" : "WithoutKey";
                         });

TEST_F(LogProcesses, KilledWriterLeavesOnlyWholeRecords) {
  pid_t victim = start("victim", 1000000);
  // Let the victim get going, then run a second writer beside it and kill the first.
  for (int waited = 0; !std::filesystem::exists(exeFolder()) || census()["victim"] < 50; ++waited) {
    ASSERT_LT(waited, 1000) << "the first writer wrote nothing within 10 s";
    usleep(10000);
  }
  pid_t survivor = start("survivor", 1000);
  usleep(50000);
  kill(victim, SIGKILL);
  wait(victim);
  EXPECT_EQ(wait(survivor), 0);
  auto counts = census();
  EXPECT_EQ(counts["survivor"], 1000u);
  EXPECT_GT(counts["victim"], 0u);
  EXPECT_LE(cut_, 1u);  // at most the victim's record in flight when it was killed
}

TEST_F(LogProcesses, MutexOfADeadOwnerIsTakenOver) {
  // A process of the same executable name that dies while holding the log mutex.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"zel-log_CAD0E02E86CD4436B6318C111B9092AC");
    bool owned = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
    char c = owned ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  // The writer waits on the held mutex; the owner's death hands it over.
  pid_t writer = start("after-death", 10);
  usleep(300000);
  kill(holder, SIGKILL);
  wait(holder);
  EXPECT_EQ(wait(writer), 0);
  EXPECT_EQ(census()["after-death"], 10u);
}

}  // namespace
}  // namespace zel::testing
