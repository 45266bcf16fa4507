// The commands' test prefix: the add-in's store over the real store, the report library
// with both report addresses pointing at a report server the test runs, the logger writing
// every record, and readers for what arrived (reports, friends).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addin_fixture.h"
#include "host_fixture.h"
#include "report_server.h"
#include "zel/desktop.h"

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
  // The friends list, sorted.
  std::vector<std::string> Friends();

  // The host's windows, made anew: its message list with a row for each text (which the
  // host copies when the row is selected), and below its main window a folder tree naming
  // the store's folders, `selected` selected (none when null).
  void ShowHost(const std::vector<std::string>& rows, const char16_t* selected);
  void SelectRows(const std::vector<int>& rows) { host_->Select(rows); }
  std::vector<int> SelectedRows() const { return host_->SelectedRows(); }
  HWND HostMain() const { return host_->main(); }

  // Runs the command while a person answers each message box it shows with OK, after
  // handing it (numbered from 0) to onBox; the boxes in the order they were shown.
  static std::vector<zel::desktop::ModalView> AnsweringBoxes(
      const std::function<void()>& command,
      const std::function<void(size_t, const zel::desktop::ModalView&)>& onBox = {});

  std::unique_ptr<OEHost> host_;
};

}  // namespace zel::plugintest
