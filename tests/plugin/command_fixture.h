// The commands' test prefix: the add-in's store over the real store, the report library
// with both report addresses pointing at a report server the test runs, the logger writing
// every record, and readers for what arrived (reports, friends).
#pragma once

#include <string>
#include <vector>

#include "addin_fixture.h"
#include "report_server.h"

namespace zel::plugintest {

using zel::testing::ReportServer;

class CommandTest : public zel::storetest::AddinStoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A user setting of the product, as a number (on 1, off 0).
  void SetUserNumber(const std::string& name, DWORD value);
  // Both report addresses at this server.
  void PointReports(const std::string& url);
  // The process-wide reporter, made anew and initialised; StopReporter leaves none.
  void StartReporter();
  void StopReporter();
  // The process-wide store over the test's store, initialised with its tables built.
  COEMessageStore* StartStore();

  std::string ReportDir() const { return prefix_ + "/reports"; }
  // The reports that arrived, in order of arrival.
  std::vector<std::string> Reports() const;
  // A not-spam report of a message: its header block and an empty line.
  static std::string HeaderReport(const std::string& text);
  // The friends list, in the settings library's order.
  std::vector<std::string> Friends();
};

}  // namespace zel::plugintest
