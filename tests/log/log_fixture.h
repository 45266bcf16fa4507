// A prefix with the product's machine settings, and readers for the logger's files.
#pragma once

#include <string>
#include <vector>

#include "CvFileLog.h"
#include "testing.h"

namespace zel::testing {

class LogTest : public PrefixTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host paths of the logs root (…\Corvane\CVLOGS), of this executable's log folder
  // under the module "Junkwarden", and of the two configuration files.
  std::string logsRoot() const;
  std::string logFolder() const;
  std::string globalIni() const { return logsRoot() + "/log.ini"; }
  std::string exeIni() const { return logFolder() + "/log.ini"; }
  std::string logFile(unsigned index) const;

  // The records of a log file as UTF-8 lines (line ends kept), the byte-order mark checked.
  std::vector<std::string> records(unsigned index) const;

  // Writes an enciphered configuration value as the logger writes it.
  void setConfig(bool global, const char16_t* key, DWORD value);

  // Takes the cipher key of "log.ini" values off the machine. A process that has used the
  // key keeps it: only processes started afterwards go without.
  void removeValueKey();

  CCvFileLog* create(const char16_t* suffix = nullptr);
  CCvFileLog* log_ = nullptr;
};

}  // namespace zel::testing
