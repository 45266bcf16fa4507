// A folder's identity table at 50,000 messages (the corpus repeated) in the real store,
// each figure beside a baseline of the same run: building the table from the store (the
// add-in's folder object through the store's COM interface, progress window included)
// against reading the same messages' headers straight from the store's SQLite file;
// loading the table from its ids file against a plain read of that file; and one lookup
// (FindMessageId) in the 50,000 records. The store is filled once per run, in a prefix of
// its own; times are the best of the rounds (argument 1, default 3).
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageFolder.h"
#include "OEMessageStore.h"
#include "store_prefix.h"
#include "corpus.h"
#include "win/objbase.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

DWORD kMessages = 50000;  // ZEL_BENCH_MESSAGES may ask for fewer, for a quick look

// Fills the Inbox with the corpus repeated up to kMessages messages. The first goes in
// through the store (CreateStream, CommitStream); the store's commits slow down as a folder
// grows, so the others go straight into its database in one transaction, each a copy of
// the first message's row with its own id and text, and the store's id counter is moved
// past them.
bool Fill(IStoreFolder* inbox, const std::string& db, const std::vector<zel::corpus::Message>& corpus) {
  const std::string& first = corpus[0].text;
  IStream* stream = nullptr;
  MESSAGEID firstId = 0;
  if (inbox->CreateStream(nullptr, 0, &stream, &firstId) != S_OK) return false;
  ULONG written = 0;
  stream->Write(first.data(), (ULONG)first.size(), &written);
  HRESULT hr = inbox->CommitStream(nullptr, COMMIT_NONOTIFY, 0, stream, firstId, nullptr);
  stream->Release();
  if (hr != S_OK) return false;

  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_busy_timeout(handle, 10000);
  bool ok = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* insertText = nullptr;
  ok = ok && sqlite3_prepare_v2(handle,
                                "INSERT INTO messages(id, folder, state, flags, priority, received, sent, subject, "
                                "sender, recipients, size) SELECT ?1, folder, state, flags, priority, received, "
                                "sent, subject, sender, recipients, ?2 FROM messages WHERE id = ?3",
                                -1, &insert, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(handle, "INSERT INTO texts(id, text) VALUES(?1, ?2)", -1, &insertText, nullptr) ==
                 SQLITE_OK;
  for (DWORD i = 1; ok && i < kMessages; ++i) {
    const std::string& text = corpus[i % corpus.size()].text;
    sqlite3_bind_int64(insert, 1, firstId + i);
    sqlite3_bind_int64(insert, 2, (sqlite3_int64)text.size());
    sqlite3_bind_int64(insert, 3, firstId);
    sqlite3_bind_int64(insertText, 1, firstId + i);
    sqlite3_bind_blob(insertText, 2, text.data(), (int)text.size(), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_step(insertText) == SQLITE_DONE;
    sqlite3_reset(insert);
    sqlite3_reset(insertText);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(insertText);
  ok = ok && sqlite3_exec(handle,
                          "UPDATE counters SET value = (SELECT max(id) FROM messages) WHERE name = 'message'; COMMIT",
                          nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  return ok;
}

// The baseline of a build: every message of the folder read from the database and its
// header found, as directly as SQLite gives them.
void ReadHeaders(const std::string& db, STOREFOLDERID folder, size_t& sink) {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(handle, "SELECT messages.id, texts.text FROM messages JOIN texts ON texts.id = messages.id "
                     "WHERE messages.folder = ?1 ORDER BY messages.id", -1, &query, nullptr);
  sqlite3_bind_int64(query, 1, folder);
  while (sqlite3_step(query) == SQLITE_ROW) {
    const char* text = (const char*)sqlite3_column_blob(query, 1);
    size_t cb = (size_t)sqlite3_column_bytes(query, 1);
    std::string_view view(text ? text : "", cb);
    size_t end = std::min(view.find("\n\n"), view.find("\r\n\r\n"));
    sink += sqlite3_column_int64(query, 0) + (end == std::string_view::npos ? cb : end);
  }
  sqlite3_finalize(query);
  sqlite3_close(handle);
}

// What the store's interface costs alone: the same walk, each message opened and its
// header read from the stream as a build reads it, without working out an identity.
void WalkThroughCom(IStoreFolder* inbox, size_t& sink) {
  MESSAGEPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  HRESULT hr = inbox->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk);
  char chunk[2048];
  while (hr == S_OK) {
    IStream* stream = nullptr;
    if (inbox->OpenMessage(props.dwMessageId, IID_IStream, (void**)&stream) == S_OK) {
      std::string text;
      ULONG got = 0;
      while (text.find("\n\n") == std::string::npos && SUCCEEDED(stream->Read(chunk, 2047, &got)) && got > 0)
        text.append(chunk, got);
      sink += text.size();
      stream->Release();
    }
    inbox->FreeMessageProps(&props);
    hr = inbox->GetNextMessage(walk, MSGPROPS_FAST, &props);
  }
  if (walk) inbox->GetMessageClose(walk);
}

// The baseline of a load: the whole file read into memory.
void ReadWholeFile(LPCWSTR path, size_t& sink) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD size = GetFileSize(file, nullptr);
  std::unique_ptr<char[]> buffer(new char[size]);
  DWORD read = 0;
  ReadFile(file, buffer.get(), size, &read, nullptr);
  CloseHandle(file);
  sink += read + buffer[read / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (zel::corpus::Dir() == nullptr || zel::corpus::Messages().empty()) {
    std::fprintf(stderr, "bench-store: ZEL_CORPUS is not set (./zel bench fetches the corpus)\n");
    return 1;
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (const char* n = std::getenv("ZEL_BENCH_MESSAGES")) kMessages = std::max(1, std::atoi(n));
  std::string buildDir = fs::canonical("/proc/self/exe").parent_path().parent_path();
  TempPrefix prefix("store");
  if (prefix.dir.empty()) return 1;
  if (!InstallPrefix(buildDir, {{"ZELSet.dll", u"C:\\Program Files\\Corvane\\ZEL"}})) {
    std::fprintf(stderr, "bench-store: the prefix could not be set up\n");
    return 1;
  }

  IStoreNamespace* store = nullptr;
  IStoreFolder* inbox = nullptr;
  std::string db;
  if (!OpenStore(&store, &inbox, &db)) {
    std::fprintf(stderr, "bench-store: the store does not open\n");
    return 1;
  }
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  inbox->GetFolderProps(0, &props);
  STOREFOLDERID inboxId = props.dwFolderId;

  double fill = Seconds([&] {
    if (!Fill(inbox, db, zel::corpus::Messages())) {
      std::fprintf(stderr, "bench-store: storing the messages failed\n");
      std::exit(1);
    }
  });

  size_t sink = 0;
  std::u16string idsFile;
  double build = 1e9, headers = 1e9, load = 1e9, plain = 1e9, walk = 1e9;
  DWORD records = 0;
  for (int r = 0; r < rounds; ++r) {
    headers = std::min(headers, Seconds([&] { ReadHeaders(db, inboxId, sink); }));
    walk = std::min(walk, Seconds([&] { WalkThroughCom(inbox, sink); }));
    {
      CMessageFolder folder(store, inboxId, "Inbox", 0);
      folder.Initialize();
      idsFile = folder.GetIdsFilename();
      DeleteFileW(idsFile.c_str());
      build = std::min(build, Seconds([&] { folder.InitMessageIdsTable(); }));
      records = folder.GetIdsTable().GetSize();
    }  // writes the ids file
    plain = std::min(plain, Seconds([&] { ReadWholeFile(idsFile.c_str(), sink); }));
    CMessageFolder folder(store, inboxId, "Inbox", 0);
    folder.Initialize();
    load = std::min(load, Seconds([&] { folder.InitMessageIdsTable(); }));
    if (folder.IsDirty()) std::fprintf(stderr, "bench-store: the ids file did not load\n");
  }

  // Lookups spread over the table, and one of an identity it lacks (a whole scan).
  CMessageFolder folder(store, inboxId, "Inbox", 0);
  folder.Initialize();
  folder.InitMessageIdsTable();
  std::vector<std::string> wanted;
  for (DWORD i = 0; i < folder.GetIdsTable().GetSize(); i += 97)
    if (folder.GetIdsTable()[i].szMsgId[0]) wanted.push_back(folder.GetIdsTable()[i].szMsgId);
  int passes = 20;
  double hit = Seconds([&] {
    for (int p = 0; p < passes; ++p)
      for (const auto& w : wanted) sink += folder.FindMessageId(w.c_str());
  });
  double miss = Seconds([&] {
    for (int p = 0; p < passes * 10; ++p) sink += folder.FindMessageId("no such identity");
  });

  // The add-in's apply sequence on this store (its store object made, initialised, every
  // folder's table made ready), with the ids files its last close wrote and without them.
  // A first apply makes the spam folder; each close writes the files.
  std::vector<std::u16string> idsFiles;
  auto apply = [&](bool withFiles) {
    if (!withFiles)
      for (const auto& f : idsFiles) DeleteFileW(f.c_str());
    auto* addin = new COEMessageStore();
    gpOEMessageStore = addin;
    double seconds = Seconds([&] {
      if (!addin->Initialize()) {
        std::fprintf(stderr, "bench-store: the add-in's store does not open\n");
        std::exit(1);
      }
      addin->InitMessageIdsTables();
    });
    if (idsFiles.empty())
      for (DWORD id : {addin->GetInboxId(), addin->GetJunkwardenId()})
        if (CMessageFolder* f = addin->FindFolderById(id); f && f->GetIdsFilename()) idsFiles.push_back(f->GetIdsFilename());
    delete addin;  // writes the ids files
    gpOEMessageStore = nullptr;
    return seconds;
  };
  apply(false);
  std::vector<double> applyLoad, applyBuild;
  for (int r = 0; r < rounds; ++r) {
    applyLoad.push_back(apply(true));
    applyBuild.push_back(apply(false));
  }
  std::sort(applyLoad.begin(), applyLoad.end());
  std::sort(applyBuild.begin(), applyBuild.end());

  double loads[3] = {};
  getloadavg(loads, 3);
  std::printf("store: %u messages (the corpus of %zu repeated), filled in %.1f s; best of %d rounds (apply: medians); "
              "load average %.2f\n\n",
              kMessages, zel::corpus::Messages().size(), fill, rounds, loads[0]);
  std::printf("%-58s %10s %10s %8s\n", "", "seconds", "baseline", "ratio");
  std::printf("%-58s %10.3f %10.3f %8.2f\n", "build the table (headers via COM) vs SQLite read", build, headers,
              build / headers);
  std::printf("%-58s %10.3f %10.3f %8.2f\n", "  of which the store's interface alone (walk, open, read)", walk, headers,
              walk / headers);
  std::printf("%-58s %10.4f %10.4f %8.2f\n", "load the table from its ids file vs plain file read", load, plain,
              load / plain);
  std::printf("%-58s %10.4f %10.3f %8.3f\n", "apply (store + tables), valid ids files vs rebuild, medians",
              applyLoad[rounds / 2], applyBuild[rounds / 2], applyLoad[rounds / 2] / applyBuild[rounds / 2]);
  std::printf("\n%u records; FindMessageId: %.2f us per lookup found (spread over the table), %.2f us not found\n",
              records, hit / (passes * wanted.size()) * 1e6, miss / (passes * 10) * 1e6);
  if (sink == 1) std::puts("");
  inbox->Release();
  store->Release();
  CoUninitialize();
  return 0;
}
