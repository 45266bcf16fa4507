// Marking as spam in the real store, beside baselines of the same run: MarkAsSpam of 1,000
// corpus messages (each tagged, stored anew and moved into the spam folder) per message,
// against one SQLite transaction that deletes and inserts the same messages' texts; and
// the tag test (HasSpamTag, the header through the store's interface) per message, against
// reading the header straight from the store's SQLite file. The prefix is made for the run.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store_testing.h"
#include "MessageFolder.h"
#include "OEMessageStore.h"
#include "corpus.h"
#include "store_prefix.h"
#include "win/commctrl.h"
#include "win/objbase.h"
#include "zel/text.h"

namespace {

DWORD kMessages = 1000;

// The host's main window with its folder tree, the Inbox selected.
HWND ShowInboxSelected() {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Outlook Express Browser Class";
  RegisterClassExW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                              nullptr, nullptr);
  ShowInboxTree(main);
  return main;
}

std::vector<MESSAGEID> Ids(IStoreFolder* folder) { return zel::testing::FolderIds(folder); }

// The CPU time of the whole process (every thread, the progress window's too) so far: on a
// busy machine it tells more than the time that passed.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The baseline of marking: in one transaction, each message's row copied under a new id
// with the same text, and the old row deleted.
bool RewriteInOneTransaction(const std::string& db, const std::vector<MESSAGEID>& ids) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_busy_timeout(handle, 10000);
  // The store's own connection settings, so that both sides are equally durable: a commit
  // is in the WAL when it returns, without waiting for the disk (synchronous=NORMAL; the
  // library's default, FULL, would flush at the commit). SQLite's automatic checkpoint
  // stays on, as on the store's connections.
  sqlite3_exec(handle, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  bool ok = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* copy = nullptr;
  sqlite3_stmt* copyText = nullptr;
  sqlite3_stmt* remove = nullptr;
  ok = ok && sqlite3_prepare_v2(handle,
                                "INSERT INTO messages(id, folder, state, flags, priority, received, sent, subject, "
                                "sender, recipients, size) SELECT (SELECT max(id) + 1 FROM messages), folder, "
                                "state, flags, priority, received, sent, subject, sender, recipients, size "
                                "FROM messages WHERE id = ?1",
                                -1, &copy, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(handle, "INSERT INTO texts(id, text) SELECT last_insert_rowid(), text FROM texts WHERE id = ?1",
                                -1, &copyText, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(handle, "DELETE FROM messages WHERE id = ?1", -1, &remove, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < ids.size(); ++i) {
    sqlite3_bind_int64(copy, 1, ids[i]);
    sqlite3_bind_int64(copyText, 1, ids[i]);
    sqlite3_bind_int64(remove, 1, ids[i]);
    ok = sqlite3_step(copy) == SQLITE_DONE && sqlite3_step(copyText) == SQLITE_DONE &&
         sqlite3_step(remove) == SQLITE_DONE;
    sqlite3_reset(copy);
    sqlite3_reset(copyText);
    sqlite3_reset(remove);
  }
  sqlite3_finalize(copy);
  sqlite3_finalize(copyText);
  sqlite3_finalize(remove);
  ok = ok && sqlite3_exec(handle,
                          "UPDATE counters SET value = (SELECT max(id) FROM messages) WHERE name = 'message'; COMMIT",
                          nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  return ok;
}

// The baseline of the tag test: each message's text from the database, looked at up to the
// end of its header.
size_t TagTestInSqlite(const std::string& db, const std::vector<MESSAGEID>& ids) {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(handle, "SELECT text FROM texts WHERE id = ?1", -1, &query, nullptr);
  size_t tagged = 0;
  for (MESSAGEID id : ids) {
    sqlite3_bind_int64(query, 1, id);
    if (sqlite3_step(query) == SQLITE_ROW) {
      const char* text = static_cast<const char*>(sqlite3_column_blob(query, 0));
      std::string_view view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(query, 0)));
      view = view.substr(0, view.find("\r\n\r\n"));
      tagged += view.find("X-ZELTag:") != std::string_view::npos;
    }
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  sqlite3_close(handle);
  return tagged;
}

}  // namespace

int main(int argc, char** argv) {
  if (zel::corpus::Dir() == nullptr || zel::corpus::Messages().empty()) {
    std::fprintf(stderr, "bench-spamstore: ZEL_CORPUS is not set (./zel bench fetches the corpus)\n");
    return 1;
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string buildDir = fs::canonical("/proc/self/exe").parent_path().parent_path();
  TempPrefix prefix("spamstore");
  if (prefix.dir.empty()) return 1;
  if (!InstallPrefix(buildDir, {{"ZELSet.dll", u"C:\\Program Files\\Corvane\\ZEL"}})) {
    std::fprintf(stderr, "bench-spamstore: the prefix could not be set up\n");
    return 1;
  }

  IStoreNamespace* store = nullptr;
  IStoreFolder* inbox = nullptr;
  std::string db;
  if (!OpenStore(&store, &inbox, &db)) {
    std::fprintf(stderr, "bench-spamstore: the store does not open\n");
    return 1;
  }

  // Corpus messages with identities of their own, each stored through the store.
  const auto& corpus = zel::corpus::Messages();
  std::set<std::string> seen;
  std::vector<std::string> identities;
  for (size_t i = 0; i < corpus.size() && identities.size() < kMessages; ++i) {
    char id[ZEL_MSGID_CCH];
    if (!GetStoredMsgIdentity(corpus[i].text.data(), (DWORD)corpus[i].text.size(), id) || !seen.insert(id).second)
      continue;
    IStream* stream = nullptr;
    MESSAGEID messageId = 0;
    ULONG written = 0;
    if (inbox->CreateStream(nullptr, 0, &stream, &messageId) != S_OK) return 1;
    stream->Write(corpus[i].text.data(), (ULONG)corpus[i].text.size(), &written);
    inbox->CommitStream(nullptr, COMMIT_NONOTIFY, MSG_UNREAD | MSG_RECEIVED, stream, messageId, nullptr);
    stream->Release();
    identities.push_back(id);
  }
  std::vector<LPCSTR> wanted;
  for (const auto& id : identities) wanted.push_back(id.c_str());

  HWND main = ShowInboxSelected();
  COEMessageStore* addin = new COEMessageStore();
  gpOEMessageStore = addin;
  if (!addin->Initialize()) {
    std::fprintf(stderr, "bench-spamstore: the add-in's store does not open\n");
    return 1;
  }
  addin->InitMessageIdsTables();
  BOOL marked = FALSE;
  double markCpu = ProcessCpuSeconds();
  double mark = Seconds([&] { marked = addin->MarkAsSpam(wanted.data(), (DWORD)wanted.size()); });
  markCpu = ProcessCpuSeconds() - markCpu;
  IStoreFolder* junk = addin->GetJunkwardenFolder();
  std::vector<MESSAGEID> moved = Ids(junk);
  if (!marked || moved.size() != wanted.size())
    std::fprintf(stderr, "bench-spamstore: %zu of %zu messages were marked\n", moved.size(), wanted.size());

  size_t sink = 0;
  double tagTest = 1e9, tagBaseline = 1e9, rewrite = 1e9;
  for (int r = 0; r < rounds; ++r) {
    tagTest = std::min(tagTest, Seconds([&] {
                         for (MESSAGEID id : moved) sink += addin->HasSpamTag(id, junk);
                       }));
    tagBaseline = std::min(tagBaseline, Seconds([&] { sink += TagTestInSqlite(db, moved); }));
  }
  // Last, as it changes the ids behind the add-in's back.
  double rewriteCpu = ProcessCpuSeconds();
  rewrite = Seconds([&] {
    if (!RewriteInOneTransaction(db, moved)) std::fprintf(stderr, "bench-spamstore: the baseline failed\n");
  });

  rewriteCpu = ProcessCpuSeconds() - rewriteCpu;
  double n = static_cast<double>(moved.size());
  std::printf("spamstore: %zu corpus messages; tag test best of %d rounds\n\n", moved.size(), rounds);
  std::printf("%-58s %10s %10s %8s\n", "", "us/msg", "baseline", "ratio");
  std::printf("%-58s %10.1f %10.1f %8.2f\n", "MarkAsSpam (tag, store anew, move) vs SQLite delete+insert", mark / n * 1e6,
              rewrite / n * 1e6, mark / rewrite);
  std::printf("%-58s %10.1f %10.1f %8.2f\n", "  the same, CPU time of the process", markCpu / n * 1e6,
              rewriteCpu / n * 1e6, markCpu / rewriteCpu);
  std::printf("%-58s %10.1f %10.1f %8.2f\n", "HasSpamTag (header via COM) vs SQLite header read", tagTest / n * 1e6,
              tagBaseline / n * 1e6, tagTest / tagBaseline);
  if (sink == 1) std::puts("");
  delete addin;
  DestroyWindow(main);
  inbox->Release();
  store->Release();
  CoUninitialize();
  return 0;
}
