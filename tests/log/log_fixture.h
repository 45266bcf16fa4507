// A prefix with the logger's machine settings, and readers for its files.
#pragma once

#include <string>
#include <vector>

#include "CvFileLog.h"
#include "testing.h"

namespace zel::testing {

// The cipher key of "log.ini" values as the installation writes it.
inline constexpr char16_t kLogValueKey[] = u"{5B1E9C42-3F7A-4D08-9E26-C4A17B3D80F5}";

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

  CCvFileLog* create(const char16_t* suffix = nullptr);
  CCvFileLog* log_ = nullptr;
};

}  // namespace zel::testing
