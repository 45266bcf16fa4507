// The selected messages' cost: GetSelectedMessages over 100 selected rows of a host played
// by this process (its copy command puts each row's message on the clipboard as the client
// does), per message, against the floor of the method: the 1 millisecond pause before
// each message's copy. Medians of five rounds.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "OEMessages.h"
#include "host_fixture.h"
#include "zel/prefix.h"

int main() {
  constexpr int kMessages = 100;
  // mkdtemp fills in the XXXXXX in place, so tmpl then names the new directory that serves as the
  // prefix and is removed at the end.
  char tmpl[] = "/tmp/zel-bench-selection-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  // The variable is set before Ensure so that the prefix is made in this fresh directory.
  setenv("ZEL_PREFIX", tmpl, 1);
  zel::prefix::Ensure();

  constexpr int kRounds = 5;
  // Takes its vector by value and sorts that copy; with five rounds it returns the third smallest.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> times;
  int read = 0;
  {
    zel::plugintest::OEHost host;
    std::vector<int> rows;
    for (int i = 0; i < kMessages; ++i) {
      std::string id = std::to_string(i);
      rows.push_back(host.AddRow("Message-ID: <" + id + "@example.org>\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n"
                                 "From: a@example.org\r\nSubject: message " + id + "\r\n\r\n" +
                                 std::string(4000, 'x') + "\r\n"));
    }
    // The explicit length of 10 keeps the embedded zero bytes of this UTF-16 text.
    zel::plugintest::SetClipboard({{CF_UNICODETEXT, std::string("u\0s\0e\0r\0\0\0", 10)}});
    for (int round = 0; round < kRounds; ++round) {
      // The rows are selected before the clock starts, so selecting is outside the timed span.
      host.Select(rows);
      CRfc822MsgArray list;
      auto start = std::chrono::steady_clock::now();
      GetSelectedMessages(&list);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // Only the last round's count is kept; it is checked against kMessages after the table is
      // printed.
      read = list.GetSize();
      // Every message is released and the list emptied, so each round starts from an empty list.
      for (int i = 0; i < list.GetSize(); ++i) list[i]->Release();
      list.RemoveAll();
    }
  }
  std::vector<double> pauses;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) Sleep(1);
    pauses.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  double selected = median(times), pause = median(pauses);
  double loads[3] = {};
  getloadavg(loads, 3);
  std::printf("selection: medians of %d rounds; load average %.2f\n\n", kRounds, loads[0]);
  std::printf("%-44s %12s %12s %8s\n", "milliseconds per message", "measured", "floor", "ratio");
  // The floor column is a fixed 1 ms, so the ratio equals the milliseconds per message: 150 ms
  // over 100 messages prints 1.50.
  double perMessage = selected / kMessages;
  std::printf("%-44s %12.3f %12.3f %8.2f\n", "GetSelectedMessages, 100 selected", perMessage, 1.0, perMessage);
  std::printf("%-44s %12.3f %12.3f %8.2f\n", "the pause alone (Sleep(1)) on this machine", pause / kMessages,
              1.0, pause / kMessages);
  // The directory is removed before the count check, so a failed run removes it too.
  std::filesystem::remove_all(tmpl);
  if (read != kMessages) {
    std::fprintf(stderr, "bench-selection: %d of %d messages read\n", read, kMessages);
    return 1;
  }
  return 0;
}
