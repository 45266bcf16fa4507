// zel-log: read a log ring, read and change "log.ini" values, and write a record through
// the logger as a host would.
#include <algorithm>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <vector>

#include "CvFileLog.h"
#include "ProfileValueStore.h"
#include "tool.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

// Used both as the logger's module name in Emit and as the folder under the logs root where
// ExeFolder, Show and the error text look for log folders.
const char16_t kModule[] = u"Junkwarden";

const char kUsage[] =
    "usage: zel-log show [--exe NAME]\n"
    "       zel-log config get KEY [--exe NAME]\n"
    "       zel-log config set KEY VALUE [--exe NAME]\n"
    "       zel-log emit --severity N --message TEXT [--count N]\n";

// A "log.ini" key that config accepts, with the inclusive range its value is checked against.
// Values outside the range only produce a note and are never refused. perExeOnly marks a key that
// lives only in an executable's own file, so config rejects it without --exe.
struct KeyRule {
  const char* name;
  DWORD min, max;
  bool perExeOnly;
};
// Config looks keys up by exact, case-sensitive name. The ranges here serve only the out-of-range
// notes.
const KeyRule kKeys[] = {
    {"Enable", 0, 0xFFFFFFFF, false},     {"MaxSize", 25600, 512000, false}, {"MaxEntries", 2, 10, false},
    {"Severity", 0, 5, false},            {"Options", 0, 0xFFFFFFFF, false}, {"LastLogIdx", 0, 0xFFFFFFFF, true},
};

// The common application-data folder is created if missing (CSIDL_FLAG_CREATE). The result ends in
// a backslash, so callers append names straight onto it. A failing shell call throws, which ends
// whichever command asked.
std::u16string LogsRoot() {
  WCHAR path[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
    throw std::runtime_error("the common application-data folder cannot be found");
  return std::u16string(path) + u"\\Corvane\\CVLOGS\\";
}

// Unlike LogsRoot, this path has no trailing backslash, so callers add "\\" before a file name.
std::u16string ExeFolder(const std::string& exe) { return LogsRoot() + kModule + u"\\" + zel::ToUtf16(exe); }

// True only for an existing directory. A missing path gives INVALID_FILE_ATTRIBUTES and so false.
bool IsFolder(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct LogFile {
  std::u16string path;
  // The ring position parsed from the three digits before ".log" in the file name.
  unsigned index;
};

// The log files of one folder, oldest first. The current file is the one "LastLogIdx" names
// (0 when unset); the ring goes on from the file after it, so that one holds the oldest
// records and the current one the newest.
std::vector<LogFile> RingOf(const std::u16string& folder, const std::string& exe) {
  std::vector<LogFile> files;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + u"\\*.log").c_str(), &data);
  // A missing folder or one without ".log" files yields an empty list, which Show treats as no
  // logs for that executable.
  if (find == INVALID_HANDLE_VALUE) return files;
  std::u16string prefix = zel::ToUtf16(exe);
  do {
    std::u16string name = data.cFileName;
    // The name must begin with the executable name, compared without case, and be long enough for
    // three digits and ".log" after it. For exe "app", "app007.log" passes and name.size() - 7
    // selects "007".
    if (name.size() < prefix.size() + 7 || !zel::EqualsNoCase(name.substr(0, prefix.size()), prefix)) continue;
    std::u16string digits = name.substr(name.size() - 7, 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) continue;
    // Built digit by digit, so "007" gives 7.
    unsigned index = (digits[0] - u'0') * 100 + (digits[1] - u'0') * 10 + (digits[2] - u'0');
    files.push_back({folder + u"\\" + name, index});
  } while (FindNextFileW(find, &data));
  FindClose(find);

  DWORD current = 0;
  ProfileValueStore store((folder + u"\\log.ini").c_str());
  // A missing or unreadable value counts as 0 instead of failing.
  if (store.ReadNumber(u"Config", u"LastLogIdx", &current) != ERROR_SUCCESS) current = 0;
  // The ring size is one more than the highest index seen, counting the current index too, so
  // every index stays below it.
  unsigned ring = current + 1;
  for (const auto& f : files) ring = std::max(ring, f.index + 1);
  // Age counts positions after the current file. With ring 3 and current 1: index 2 gets
  // (2+6-1-1)%3=0 (oldest), index 0 gets 1, and index 1 gets 2 (newest). Adding 2 * ring keeps the
  // unsigned sum from going below zero.
  auto age = [&](const LogFile& f) { return (f.index + 2 * ring - current - 1) % ring; };
  std::sort(files.begin(), files.end(), [&](const LogFile& a, const LogFile& b) { return age(a) < age(b); });
  return files;
}

// Prints a UTF-16LE log file as UTF-8, without its byte-order mark.
void PrintFile(const std::u16string& path) {
  // Sharing write access lets the file be read while a logger has it open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "zel-log: cannot open %s (error %u)\n", zel::ToUtf8(path).c_str(), GetLastError());
    return;
  }
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  // Skips the little-endian byte-order mark 0xFF 0xFE when present.
  size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Pairs bytes little-endian into UTF-16 units. An odd trailing byte is dropped.
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::string utf8 = zel::ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int Show(const zel::tool::Args& args) {
  std::vector<std::string> exes;
  // With --exe only that executable is shown. Otherwise every subfolder of the module folder is
  // shown, sorted by name.
  if (auto exe = args.value("exe")) {
    exes.push_back(*exe);
  } else {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((LogsRoot() + kModule + u"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::u16string name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..")
          exes.push_back(zel::ToUtf8(name));
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    std::sort(exes.begin(), exes.end());
  }
  bool any = false;
  for (const auto& exe : exes) {
    std::u16string folder = ExeFolder(exe);
    auto ring = RingOf(folder, exe);
    if (ring.empty()) continue;
    // Since --exe yields exactly one name, a heading is printed whenever --exe is absent, even for
    // a single folder. With --exe the log text comes without a heading.
    if (exes.size() > 1 || !args.value("exe")) std::printf("== %s ==\n", zel::ToUtf8(folder).c_str());
    for (const auto& f : ring) PrintFile(f.path);
    any = true;
  }
  // Exit 1 when no folder held a log file, which includes a missing module folder.
  if (!any) {
    std::fprintf(stderr, "zel-log: no log files under %s%s\n", zel::ToUtf8(LogsRoot()).c_str(),
                 zel::ToUtf8(kModule).c_str());
    return 1;
  }
  return 0;
}

int Config(const zel::tool::Args& args) {
  const std::string& verb = args.need(1, "config command (get or set)");
  const std::string& key = args.need(2, "configuration key");
  const KeyRule* rule = nullptr;
  for (const auto& k : kKeys)
    if (key == k.name) rule = &k;
  if (!rule) throw UsageError{"unknown key '" + key + "' (Enable, MaxSize, MaxEntries, Severity, Options, LastLogIdx)"};
  auto exe = args.value("exe");
  if (rule->perExeOnly && !exe) throw UsageError{key + " lives in an executable's own file: give --exe NAME"};
  // With --exe the executable's own log.ini is used. Otherwise the file directly under the logs
  // root is used, not one in the module folder.
  std::u16string path = exe ? ExeFolder(*exe) + u"\\log.ini" : LogsRoot() + u"log.ini";
  ProfileValueStore store(path.c_str());
  std::u16string wideKey = zel::ToUtf16(key);

  if (verb == "get") {
    if (args.positional().size() != 3) throw UsageError{"config get takes one key"};
    DWORD value = 0;
    DWORD result = store.ReadNumber(u"Config", wideKey.c_str(), &value);
    if (result == ERROR_SUCCESS) {
      std::printf("%u\n", value);
      // The stored value is printed even when out of range. The note goes to standard error, so
      // standard output holds only the number.
      if (value < rule->min || value > rule->max)
        std::fprintf(stderr, "zel-log: %s is out of range (%u..%u): the logger replaces it\n", key.c_str(), rule->min,
                     rule->max);
      return 0;
    }
    // Maps the store's failure codes to reasons. Any other code is reported as unreadable, and
    // every failure exits 1.
    const char* why = result == ERROR_FILE_NOT_FOUND    ? "not set"
                      : result == ERROR_INVALID_DATATYPE ? "not a number value (the logger ignores it)"
                      : result == ERROR_INVALID_DATA     ? "damaged (the logger ignores it)"
                      : result == PROFILE_VALUE_E_DECIPHER
                          ? "enciphered, and the machine has no cipher key (HKLM\\SOFTWARE\\Corvane\\CVLOGS ValueKey)"
                          : "unreadable";
    std::fprintf(stderr, "zel-log: %s in %s: %s\n", key.c_str(), zel::ToUtf8(path).c_str(), why);
    return 1;
  }
  if (verb == "set") {
    if (args.positional().size() != 4) throw UsageError{"config set takes a key and a value"};
    DWORD value = static_cast<DWORD>(zel::tool::ParseNumber(args.positional()[3], key));
    // An out-of-range value is still written; only a note is printed.
    if (value < rule->min || value > rule->max)
      std::fprintf(stderr, "zel-log: note: %u is out of range (%u..%u): the logger will replace it\n", value,
                   rule->min, rule->max);
    // The folder is the path up to its last backslash. It is created first so that writing into a
    // new executable's folder works.
    std::u16string folder = path.substr(0, path.rfind(u'\\'));
    if (!IsFolder(folder) && !CreateLogFolder(folder.c_str()))
      throw std::runtime_error("cannot create " + zel::ToUtf8(folder));
    DWORD result = store.WriteNumber(u"Config", wideKey.c_str(), value);
    if (result != ERROR_SUCCESS)
      throw std::runtime_error("cannot write " + zel::ToUtf8(path) + " (error " + std::to_string(result) + ")");
    // Reads the value back only to learn from its flags whether the store enciphered it. A plain
    // value gives a note, but the exit code stays 0.
    DWORD flags = PROFILE_VALUE_FLAG_ENCIPHERED, size = sizeof value;
    store.ReadValue(u"Config", wideKey.c_str(), nullptr, &flags, reinterpret_cast<BYTE*>(&value), &size);
    if (!(flags & PROFILE_VALUE_FLAG_ENCIPHERED))
      std::fprintf(stderr, "zel-log: note: stored as a plain number: the machine has no cipher key (%s)\n",
                   "HKLM\\SOFTWARE\\Corvane\\CVLOGS ValueKey");
    return 0;
  }
  throw UsageError{"unknown config command '" + verb + "' (get or set)"};
}

int Emit(const zel::tool::Args& args) {
  auto severityText = args.value("severity");
  auto message = args.value("message");
  if (!severityText || !message) throw UsageError{"emit needs --severity N and --message TEXT"};
  DWORD severity = static_cast<DWORD>(zel::tool::ParseNumber(*severityText, "--severity"));
  // Checked before the logger is created, so a bad severity never reaches the switch below.
  if (severity < 1 || severity > 5) throw UsageError{"--severity must be 1 (Normal) to 5 (Critical)"};
  // Defaults to one record. A count of 0 writes nothing but still creates and releases the logger.
  unsigned long count = args.value("count") ? zel::tool::ParseNumber(*args.value("count"), "--count") : 1;
  if (args.positional().size() != 1) throw UsageError{"emit takes no other arguments"};

  CCvFileLog* log = nullptr;
  DWORD result = CreateFileLog(kModule, nullptr, nullptr, &log);
  if (result != ERROR_SUCCESS) throw std::runtime_error("cannot create the logger (error " + std::to_string(result) + ")");
  // This is only a warning. The records are still handed to the logger and the command exits 0.
  if (!log->IsEnabled() || !log->IsSeverityEnabled(severity))
    std::fprintf(stderr, "zel-log: not written: logging is %s\n",
                 log->IsEnabled() ? ("set to severity " + std::to_string(log->GetSeverity()) + " and above").c_str()
                                  : "disabled");
  std::u16string text = zel::ToUtf16(*message);
  for (unsigned long i = 0; i < count; ++i) {
    const char16_t* file = u".\\zel-log";
    const char16_t* function = u"Emit";
    // A severity matching none of the first four CVLOG_ constants is logged as critical.
    switch (severity) {
      case CVLOG_NORMAL: log->LogNormal(file, function, __LINE__, u"%s", text); break;
      case CVLOG_WARNING: log->LogWarning(file, function, __LINE__, u"%s", text); break;
      case CVLOG_INFORMATION: log->LogInformation(file, function, __LINE__, u"%s", text); break;
      case CVLOG_ERROR: log->LogError(file, function, __LINE__, u"%s", text); break;
      default: log->LogCritical(file, function, __LINE__, u"%s", text); break;
    }
  }
  // Drops the reference CreateFileLog handed out.
  log->Release();
  return 0;
}

int Run(int argc, char** argv) {
  // "help" is the only flag; the other four names take values.
  zel::tool::Args args(argc, argv, {"exe", "severity", "message", "count"}, {"help"});
  if (args.flag("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positional().empty()) throw UsageError{"missing command (show, config, emit); --help shows usage"};
  const std::string& command = args.positional()[0];
  if (command == "show") {
    // show accepts only --exe besides its command word.
    if (args.positional().size() != 1) throw UsageError{"show takes no other arguments"};
    return Show(args);
  }
  if (command == "config") return Config(args);
  if (command == "emit") return Emit(args);
  throw UsageError{"unknown command '" + command + "' (show, config, emit)"};
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-log", Run, argc, argv); }
