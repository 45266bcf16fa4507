// Shared test support: a fresh prefix per test, and running the project's executables.
#pragma once

#include <gtest/gtest.h>

#include "corpus.h"

#include <string>
#include <vector>

namespace zel::testing {

// Gives the test a prefix of its own in a temporary folder (removed afterwards) by
// pointing ZEL_PREFIX at it; child processes inherit it.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string prefix_;
  std::string hostPath(const std::string& relative) const { return prefix_ + "/" + relative; }
};

// Path of a built executable (build/bin/NAME).
std::string BinPath(const std::string& name);

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};
// Runs an executable with arguments and waits for it; standard input is empty.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args);
// The same; inside a TEST body call it qualified (zel::testing::Run), since gtest's own
// Test::Run hides the short name there.
inline RunResult Run(const std::string& exe, const std::vector<std::string>& args) { return RunProgram(exe, args); }

// A test over every corpus message: skipped without ZEL_CORPUS (failed instead when
// ZEL_CORPUS_REQUIRED=1) and failed when ZEL_CORPUS names no complete corpus; the failing
// messages are counted and the first few named at the end, instead of one failure per
// message.
class CorpusTest : public ::testing::Test {
 protected:
  using Message = zel::corpus::Message;
  void SetUp() override;
  void TearDown() override;
  static const std::vector<Message>& Corpus() { return zel::corpus::Messages(); }
  void Fail(const Message& m, const std::string& why);

 private:
  std::vector<std::string> failures_;
  size_t failureCount_ = 0;
};

std::string ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const std::string& bytes);

}  // namespace zel::testing
