// Marking 100 selected messages as spam end to end, per message: the selection read through
// the clipboard from a host played by this process, the tag, the move into the spam folder
// and a report of each to a local report server (automatic reports on). Beside it the floors
// of the same steps, measured in the same run: the 1 millisecond pause before each copy
// (Sleep(1) itself), one store transaction storing a message of the same size (SQLite, in
// the store's database with the store's connection settings) and one HTTP post of the
// message to the same report server. When the ratio is high, the steps' own times show where
// the time goes. Medians of the rounds (argument 1, default 5).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "OEMessages.h"
#include "OEMessageStore.h"
#include "SpamReporter.h"
#include "ZelCommand.h"
#include "host_fixture.h"
#include "report_server.h"
#include "store_prefix.h"
#include "store_testing.h"
#include "zeloeplg.h"

namespace {

constexpr int kMessages = 100;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A message of about the size of a mail with some text, with an identity of its own.
std::string Message(const std::string& id) {
  return "Message-ID: <" + id + "@example.org>\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n"
         "From: sender@example.org\r\nTo: user@example.org\r\nSubject: offer " + id + "\r\n\r\n" +
         std::string(4000, 'x') + "\r\n";
}

// The floor of storing: one transaction per message inserting a row of the message's size
// into a table of its own in the store's database, with the store's connection settings.
double StoreFloor(const std::string& db, size_t bytes) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return -1;
  sqlite3_busy_timeout(handle, 10000);
  sqlite3_exec(handle, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_exec(handle, "CREATE TABLE IF NOT EXISTS bench_floor(id INTEGER PRIMARY KEY, body BLOB)", nullptr, nullptr,
               nullptr);
  std::string body(bytes, 'x');
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(handle, "INSERT INTO bench_floor(body) VALUES (?1)", -1, &insert, nullptr);
  double seconds = Seconds([&] {
    for (int i = 0; i < kMessages; ++i) {
      sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_blob(insert, 1, body.data(), (int)body.size(), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
  });
  sqlite3_finalize(insert);
  sqlite3_exec(handle, "DROP TABLE bench_floor", nullptr, nullptr, nullptr);
  sqlite3_close(handle);
  return seconds;
}

// One HTTP post of the body to the server on the loopback port, its answer read; false when
// the server did not answer 200.
bool Post(int port, const std::string& body) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, (sockaddr*)&addr, sizeof addr) == 0;
  std::string request = "POST /spam HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: message/rfc822\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  for (size_t sent = 0; ok && sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    ok = n > 0;
    sent += ok ? (size_t)n : 0;
  }
  std::string answer;
  char buffer[512];
  for (ssize_t n; ok && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, (size_t)n);
  close(fd);
  return ok && answer.compare(0, 12, "HTTP/1.1 200") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string buildDir = fs::canonical("/proc/self/exe").parent_path().parent_path();
  setenv("ZEL_BIN", (buildDir + "/bin").c_str(), 1);
  TempPrefix prefix("marking");
  const std::u16string product = u"C:\\Program Files\\Corvane\\ZEL";
  if (prefix.dir.empty() || !InstallPrefix(buildDir, {{"ZELSet.dll", product.c_str()}, {"RptSpam.dll", product.c_str()}})) {
    std::fprintf(stderr, "bench-marking: the prefix could not be set up\n");
    return 1;
  }
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\ZEL", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExW(key, u"Install Dir", 0, REG_SZ, (const BYTE*)product.c_str(), (DWORD)((product.size() + 1) * 2));
  RegCloseKey(key);

  const std::string settings = buildDir + "/bin/zel-settings";
  if (!RunTool(settings, {"set", "UserAutoReportSpam", "1", "--user", "--number"})) return 1;

  IStoreNamespace* store = nullptr;
  IStoreFolder* inbox = nullptr;
  std::string db;
  if (!OpenStore(&store, &inbox, &db)) {
    std::fprintf(stderr, "bench-marking: the store does not open\n");
    return 1;
  }
  gpOEMessageStore = new COEMessageStore();
  if (!gpOEMessageStore->Initialize() || !gpOEMessageStore->IsAutoReportSpam()) {
    std::fprintf(stderr, "bench-marking: the add-in's store does not start\n");
    return 1;
  }
  gpOEMessageStore->InitMessageIdsTables();

  // Each round (and the steps' pass after them) marks messages of its own: they are stored
  // in the Inbox (the add-in told of each, as the store tells it) and shown as the host's
  // rows, all selected.
  int serial = 0;
  std::vector<std::string> texts;
  auto fill = [&](zel::plugintest::OEHost& host) {
    std::vector<int> rows;
    texts.clear();
    for (int i = 0; i < kMessages; ++i) {
      texts.push_back(Message(std::to_string(serial++)));
      IStream* stream = nullptr;
      MESSAGEID id = 0;
      ULONG written = 0;
      if (inbox->CreateStream(nullptr, 0, &stream, &id) != S_OK) return false;
      stream->Write(texts.back().data(), (ULONG)texts.back().size(), &written);
      inbox->CommitStream(nullptr, COMMIT_NONOTIFY, MSG_UNREAD | MSG_RECEIVED, stream, id, nullptr);
      stream->Release();
      gpOEMessageStore->OnInboxNewMessage(id);  // as the store's notification announces it
      rows.push_back(host.AddRow(texts.back()));
    }
    ShowInboxTree(host.main());
    host.Select(rows);
    return true;
  };
  auto inboxCount = [&] { return zel::testing::FolderIds(inbox).size(); };

  std::vector<double> marking, pause, storing, posting, selection, tagMove, reporting;
  for (int round = 0; round < rounds; ++round) {
    // A report server for the round (it tells of each report it keeps on a pipe that is
    // read when it stops), and the reporter made anew for its address.
    const std::string reports = prefix.dir + "/reports-" + std::to_string(round);
    zel::testing::ReportServer server(reports);
    delete gpSpamReport;
    gpSpamReport = new CSpamReporter();
    if (server.port() == 0 || !RunTool(settings, {"set", "GlobalSpamReportHost", server.url()}) ||
        !gpSpamReport->Init()) {
      std::fprintf(stderr, "bench-marking: the report server or the reporter did not start\n");
      return 1;
    }
    zel::plugintest::OEHost host;
    if (!fill(host)) return 1;
    marking.push_back(Seconds([] { OnMarkAsSpam(); }));
    if (inboxCount() != 0) {
      std::fprintf(stderr, "bench-marking: %u messages were not moved\n", (unsigned)inboxCount());
      return 1;
    }
    pause.push_back(Seconds([] {
      for (int i = 0; i < kMessages; ++i) Sleep(1);
    }));
    storing.push_back(StoreFloor(db, texts[0].size()));
    bool posted = true;
    posting.push_back(Seconds([&] {
      for (int i = 0; i < kMessages; ++i) posted = Post(server.port(), texts[i]) && posted;
    }));
    if (!posted) {
      std::fprintf(stderr, "bench-marking: the report server refused a post\n");
      return 1;
    }
    // The same command's steps one by one, on messages of their own.
    zel::plugintest::OEHost stepHost;
    if (!fill(stepHost)) return 1;
    CRfc822MsgArray list;
    selection.push_back(Seconds([&] { GetSelectedMessages(&list); }));
    std::vector<LPCSTR> ids;
    for (int i = 0; i < list.GetSize(); ++i) ids.push_back(list[i]->GetMessageIdentity());
    tagMove.push_back(Seconds([&] { gpOEMessageStore->MarkAsSpam(ids.data(), (DWORD)ids.size()); }));
    reporting.push_back(Seconds([&] { ReportSpam(&list, TRUE); }));
    for (int i = 0; i < list.GetSize(); ++i) list[i]->Release();
    list.RemoveAll();
    server.Stop();
    // Every marked message reported (both passes), beside the floor's posts.
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(reports)) kept += entry.is_regular_file();
    if (kept != 3 * kMessages) {
      std::fprintf(stderr, "bench-marking: %zu reports arrived, %d expected\n", kept, 3 * kMessages);
      return 1;
    }
  }
  delete gpSpamReport;
  gpSpamReport = nullptr;
  delete gpOEMessageStore;
  gpOEMessageStore = nullptr;
  inbox->Release();
  store->Release();

  auto ms = [](const std::vector<double>& v) { return Median(v) / kMessages * 1e3; };
  double floor = ms(pause) + ms(storing) + ms(posting);
  double loads[3] = {};
  getloadavg(loads, 3);
  std::printf("marking: %d selected messages as spam, reports on; medians of %d rounds; load average %.2f\n\n",
              kMessages, rounds, loads[0]);
  std::printf("%-50s %10s %10s %8s\n", "milliseconds per message", "measured", "floor", "ratio");
  std::printf("%-50s %10.3f %10.3f %8.2f\n", "mark as spam end to end vs sum of the floors", ms(marking), floor,
              ms(marking) / floor);
  std::printf("%-50s %10.3f %10.3f %8.2f\n", "  selection (clipboard) vs the pause, Sleep(1)", ms(selection), ms(pause),
              ms(selection) / ms(pause));
  std::printf("%-50s %10.3f %10.3f %8.2f\n", "  tag and move vs one SQLite transaction", ms(tagMove), ms(storing),
              ms(tagMove) / ms(storing));
  std::printf("%-50s %10.3f %10.3f %8.2f\n", "  report vs one HTTP post to the same server", ms(reporting),
              ms(posting), ms(reporting) / ms(posting));
  return 0;
}
