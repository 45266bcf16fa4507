// Logger throughput: records per second for one and for two writing processes, beside a
// baseline that only opens, appends the same record bytes and closes a file of the same
// folder, through the same file functions, in the same run. Then where a record's time goes:
// the cost of each step that the logger adds to the baseline's, measured alone.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "CvFileLog.h"
#include "ProfileValueStore.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

const char16_t kMessage[] = u"Mark Messages as Spam failed: the message could not be moved (error 5)";

// The machine with the product's settings, the cipher key of "log.ini" values among them.
void Install() { zel::prefix::Ensure(); }

void LoggerWrites(unsigned count) {
  CCvFileLog* log = nullptr;
  if (CreateFileLog(u"Junkwarden", nullptr, nullptr, &log) != ERROR_SUCCESS) std::exit(3);
  for (unsigned i = 0; i < count; ++i) log->LogError(u".\\zeloeplg", u"COEMessageStore::MarkAsSpam", 102, u"%s", kMessage);
  log->Release();
}

void BaselineWrites(unsigned count) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LPWSTR record = nullptr;
  DWORD cch = 0;
  BuildLogRecord(now, 4, u"bench-log", GetCurrentProcessId(), GetCurrentThreadId(), u".\\zeloeplg",
                 102, u"COEMessageStore::MarkAsSpam", kMessage, 16, &record, &cch);
  // The same folder the logger writes to, so that both pay the same path lookups.
  CCvFileLog* log = nullptr;
  if (CreateFileLog(u"Junkwarden", nullptr, nullptr, &log) != ERROR_SUCCESS) std::exit(3);
  std::u16string file = std::u16string(log->GetLogFolder()) + u"\\baseline.log";
  log->Release();
  const char16_t* path = file.c_str();
  for (unsigned i = 0; i < count; ++i) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::exit(4);
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, record, cch * sizeof(WCHAR), &written, nullptr);
    CloseHandle(file);
  }
  HeapFree(GetProcessHeap(), 0, record);
}

// Microseconds per call of `step`, best of three runs of `count` calls.
double MicrosPerCall(unsigned count, const std::function<void()>& step) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < count; ++i) step();
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return best / count;
}

// The steps of one record, each alone, in this process.
void Breakdown(unsigned count) {
  CCvFileLog* log = nullptr;
  if (CreateFileLog(u"Junkwarden", nullptr, nullptr, &log) != ERROR_SUCCESS) std::exit(3);
  const std::u16string folder = log->GetLogFolder();
  const std::u16string config = log->GetExeConfigPath();
  const std::u16string file = folder + u"\\breakdown.log";
  SYSTEMTIME now;
  GetLocalTime(&now);
  LPWSTR record = nullptr;
  DWORD cch = 0;
  BuildLogRecord(now, 4, u"bench-log", GetCurrentProcessId(), GetCurrentThreadId(), u".\\zeloeplg", 102,
                 u"COEMessageStore::MarkAsSpam", kMessage, 16, &record, &cch);
  ProfileValueStore(config.c_str()).WriteNumber(u"Config", u"LastLogIdx", 0);
  struct Row {
    const char* what;
    std::function<void()> step;
  } rows[] = {
      {"whole record (LogError)",
       [&] { log->LogError(u".\\zeloeplg", u"COEMessageStore::MarkAsSpam", 102, u"%s", kMessage); }},
      {"baseline open-append-close",
       [&] {
         HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
         SetFilePointer(h, 0, nullptr, FILE_END);
         DWORD written = 0;
         WriteFile(h, record, cch * sizeof(WCHAR), &written, nullptr);
         CloseHandle(h);
       }},
      {"read LastLogIdx (two structs)",
       [&] {
         DWORD index = 0;
         ProfileValueStore(config.c_str()).ReadNumber(u"Config", u"LastLogIdx", &index);
       }},
      {"size of the file (FindFirstFileW)",
       [&] {
         WIN32_FIND_DATAW data;
         HANDLE h = FindFirstFileW(file.c_str(), &data);
         FindClose(h);
       }},
      {"record text (BuildLogRecord)",
       [&] {
         LPWSTR text = nullptr;
         DWORD length = 0;
         BuildLogRecord(now, 4, u"bench-log", 1, 2, u".\\zeloeplg", 102, u"COEMessageStore::MarkAsSpam", kMessage, 16,
                        &text, &length);
         HeapFree(GetProcessHeap(), 0, text);
       }},
  };
  std::printf("\n%-34s %14s\n", "one process, each step alone", "us per call");
  for (const Row& row : rows) std::printf("%-34s %14.2f\n", row.what, MicrosPerCall(count, row.step));
  HeapFree(GetProcessHeap(), 0, record);
  log->Release();
}

// Runs `work` in `processes` child processes at once; returns records per second.
double Rate(unsigned processes, unsigned perProcess, void (*work)(unsigned)) {
  auto start = std::chrono::steady_clock::now();
  for (unsigned p = 0; p < processes; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      work(perProcess);
      _exit(0);
    }
  }
  for (unsigned p = 0; p < processes; ++p) {
    int status = 0;
    wait(&status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench-log: a writer failed\n");
      std::exit(1);
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return processes * perProcess / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned perProcess = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 20000;
  char tmpl[] = "/tmp/zel-bench-log-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("ZEL_PREFIX", tmpl, 1);
  Install();

  std::printf("%-34s %14s %14s %8s\n", "records per second", "logger", "baseline", "ratio");
  for (unsigned processes : {1u, 2u}) {
    // Alternate the two, best of three, so that neither gains from a warmer disk cache.
    double logger = 0, baseline = 0;
    for (int round = 0; round < 3; ++round) {
      logger = std::max(logger, Rate(processes, perProcess, LoggerWrites));
      baseline = std::max(baseline, Rate(processes, perProcess, BaselineWrites));
    }
    char label[64];
    std::snprintf(label, sizeof label, "%u writing process%s x %u records", processes, processes > 1 ? "es" : "",
                  perProcess);
    std::printf("%-34s %14.0f %14.0f %8.2f\n", label, logger, baseline, logger / baseline);
  }
  Breakdown(perProcess);
  std::filesystem::remove_all(tmpl);
  return 0;
}
