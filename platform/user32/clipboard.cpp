// The clipboard, one for all processes of the prefix as one is shared by a Windows desktop.
// Its state is kept in files under <prefix>/.state/clipboard/, so that it outlives the
// process that set it and no process dying at any moment can leave it stuck:
//   open.lock   exclusively flock'ed by the process that has the clipboard open (the kernel
//               drops the lock when that process ends, however it ends);
//   formats     the registered format names, one a line; line i is format 0xC000 + i;
//   owner       the owner window and its process, written by EmptyClipboard in place as one
//               record of fixed length with a checksum (a reader that meets a half-written
//               record reads again);
//   order       a log, only ever appended to: a line "-" for each emptying, a format's
//               number for each format set; the formats after the last "-" are those on the
//               clipboard, in the order set (rewritten in one piece now and then, when it
//               has grown);
//   data/<n>    the bytes of format n, each replaced by rename, never rewritten in place.
// Only the opener changes the contents, so the open lock also orders every change.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/process.h"
#include "zel/text.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;
constexpr size_t kMaxFormatName = 255;  // as for the atoms that name formats on Windows

std::string ClipboardDir() {
  thread_local std::string created;
  std::string dir = prefix::StateDir() + "/clipboard";
  if (dir != created) {
    std::error_code ignored;
    fs::create_directories(dir + "/data", ignored);
    created = dir;
  }
  return dir;
}

std::string DataPath(UINT format) { return ClipboardDir() + "/data/" + std::to_string(format); }

// An flock on a file of the clipboard's folder, held for the object's life.
class FileLock {
 public:
  FileLock(const std::string& path, int operation) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && flock(fd_, operation) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file in one step, so that a reader sees the old bytes or the new ones.
bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      unlink(temporary.c_str());
      return false;
    }
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Registered formats. Names are kept as UTF-8 with backslash and line feed escaped, so
// that any name fits on one line. A line without its line feed is the remains of a writer
// that died mid-write and does not count.

std::string EscapeName(std::u16string_view name) {
  std::string out;
  for (char c : ToUtf8(name)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::u16string UnescapeName(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      out += line[i] == 'n' ? '\n' : line[i];
    } else {
      out += line[i];
    }
  }
  return ToUtf16(out);
}

struct FormatTable {
  std::vector<std::u16string> names;
  size_t completeBytes = 0;  // the length of the file up to its last whole line
};

std::string FormatsPath() { return ClipboardDir() + "/formats"; }

FormatTable ReadFormats() {
  FormatTable table;
  std::string text = ReadBytes(FormatsPath()).value_or("");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    table.names.push_back(UnescapeName(std::string_view(text).substr(start, end - start)));
  }
  table.completeBytes = start;
  return table;
}

std::optional<UINT> FindFormat(const FormatTable& table, std::u16string_view name) {
  for (size_t i = 0; i < table.names.size(); ++i) {
    if (EqualsNoCase(table.names[i], name)) return static_cast<UINT>(kFirstRegistered + i);
  }
  return std::nullopt;
}

// Names once registered keep their numbers for the prefix's life, and the file only grows:
// while it is the same file, a name this process has seen in it needs no second reading.
struct KnownFormats {
  std::mutex lock;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  FormatTable table;
};

KnownFormats& knownFormats() {
  static KnownFormats* known = new KnownFormats;  // never destroyed, like the opening
  return *known;
}

std::optional<UINT> KnownFormat(std::u16string_view name) {
  struct stat st {};
  std::string path = FormatsPath();
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  KnownFormats& known = knownFormats();
  std::lock_guard guard(known.lock);
  if (known.path != path || known.device != st.st_dev || known.inode != st.st_ino) return std::nullopt;
  return FindFormat(known.table, name);
}

void RememberFormats(const FormatTable& table) {
  struct stat st {};
  std::string path = FormatsPath();
  if (stat(path.c_str(), &st) != 0) return;
  KnownFormats& known = knownFormats();
  std::lock_guard guard(known.lock);
  known.path = path;
  known.device = st.st_dev;
  known.inode = st.st_ino;
  known.table = table;
}

// ---------------------------------------------------------------------------------------
// This process's opening of the clipboard. The global blocks given to SetClipboardData and
// handed out by GetClipboardData belong to the clipboard; they stay readable until it is
// closed and are freed then.

struct Opening {
  std::mutex lock;
  int fd = -1;  // carries the open lock
  DWORD thread = 0;
  HWND window = nullptr;
  std::map<UINT, HGLOBAL> blocks;

  bool OpenedHere() const { return fd >= 0 && thread == GetCurrentThreadId(); }
  void FreeBlocks() {
    for (auto& [format, block] : blocks) GlobalFree(block);
    blocks.clear();
  }
  // Keeps `block` as the clipboard's block for `format`, freeing the one it replaces.
  void Keep(UINT format, HGLOBAL block) {
    auto& slot = blocks[format];
    if (slot && slot != block) GlobalFree(slot);
    slot = block;
  }
};

Opening& opening() {
  static Opening* state = new Opening;  // never destroyed: the clipboard may be used during exit
  return *state;
}

// Runs body(state) with this process's opening locked when this thread has the clipboard
// open; otherwise answers `refused` with ERROR_CLIPBOARD_NOT_OPEN.
template <class R, class F>
R WhenOpen(R refused, F body) {
  Opening& state = opening();
  std::lock_guard guard(state.lock);
  if (!state.OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return refused;
  }
  return body(state);
}

// ---------------------------------------------------------------------------------------
// The owner: a window number and the process it belongs to. A process is named by its id
// and its start time, so that a later process given the same id is not taken for it.

constexpr size_t kOwnerRecord = 80;

uint64_t Checksum(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Written in place: emptying is frequent, and a file created anew each time costs more
// than the rest of the emptying.
void WriteOwner(HWND window) {
  static long startedPid = 0;  // this process's start time, asked once (the opening's lock is held)
  static uint64_t started = 0;
  long pid = getpid();
  if (startedPid != pid) {
    started = ProcessStartTime(static_cast<uint32_t>(pid));
    startedPid = pid;
  }
  std::string text = std::to_string(reinterpret_cast<uintptr_t>(window)) + " " + std::to_string(pid) + " " +
                     std::to_string(started);
  text += " " + std::to_string(Checksum(text));
  text.resize(kOwnerRecord - 1, ' ');
  text += '\n';
  int fd = open((ClipboardDir() + "/owner").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = pwrite(fd, text.data(), text.size(), 0);
  (void)written;
  close(fd);
}

HWND ReadOwner() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::optional<std::string> record = ReadBytes(ClipboardDir() + "/owner");
    if (!record || record->empty()) return nullptr;  // never emptied
    std::istringstream in(*record);
    uintptr_t window = 0;
    long pid = 0;
    uint64_t started = 0, checksum = 0;
    if (record->size() != kOwnerRecord || !(in >> window >> pid >> started >> checksum) ||
        Checksum(std::to_string(window) + " " + std::to_string(pid) + " " + std::to_string(started)) != checksum) {
      sched_yield();  // being written: read again
      continue;
    }
    if (window == 0) return nullptr;
    // The windows of a process that has ended are gone with it.
    if (started == 0 || ProcessStartTime(static_cast<uint32_t>(pid)) != started) return nullptr;
    return reinterpret_cast<HWND>(window);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The text formats stand in for one another: text stored in one of them is offered in the
// other two as well, converted on the way out as Windows converts it (the 8-bit ones in
// the ANSI and the OEM code page).

bool IsTextFormat(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

UINT CodePageOf(UINT format) { return format == CF_OEMTEXT ? CP_OEMCP : CP_ACP; }

// The stored text as UTF-16, up to its terminator.
std::u16string WideText(UINT format, const std::string& bytes) {
  if (format == CF_UNICODETEXT) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
  }
  std::string narrow = bytes.substr(0, bytes.find('\0'));
  if (narrow.empty()) return {};
  int length = MultiByteToWideChar(CodePageOf(format), 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
  std::u16string text(static_cast<size_t>(std::max(length, 0)), u'\0');
  MultiByteToWideChar(CodePageOf(format), 0, narrow.data(), static_cast<int>(narrow.size()), text.data(), length);
  return text;
}

// The text in `format`, terminated.
std::string TextBytes(UINT format, const std::u16string& text) {
  if (format == CF_UNICODETEXT) {
    std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
    return bytes;
  }
  int length = text.empty() ? 0
                            : WideCharToMultiByte(CodePageOf(format), 0, text.data(), static_cast<int>(text.size()),
                                                  nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  if (length > 0) {
    WideCharToMultiByte(CodePageOf(format), 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                        nullptr, nullptr);
  }
  return bytes;
}

// The bytes of `format`: stored, or converted from another text format; nullopt when the
// clipboard has neither.
std::optional<std::string> FormatBytes(UINT format) {
  if (auto bytes = ReadBytes(DataPath(format))) return bytes;
  if (!IsTextFormat(format)) return std::nullopt;
  for (UINT source : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
    if (source == format) continue;
    if (auto bytes = ReadBytes(DataPath(source))) return TextBytes(format, WideText(source, *bytes));
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The order of the formats, as EnumClipboardFormats gives them: those set, in the order
// they were set, then the text formats converted from them.

std::string OrderPath() { return ClipboardDir() + "/order"; }

constexpr size_t kOrderLogLimit = 4096;

// The formats the order log notes since the last emptying, and the length of the log up to
// its last whole line (a line without its line feed is the remains of a writer that died
// mid-write).
std::vector<UINT> NotedFormats(size_t* completeBytes = nullptr) {
  std::vector<UINT> formats;
  std::string text = ReadBytes(OrderPath()).value_or("");
  size_t complete = text.rfind('\n');
  complete = complete == std::string::npos ? 0 : complete + 1;
  if (completeBytes) *completeBytes = complete;
  std::istringstream in(text.substr(0, complete));
  for (std::string line; std::getline(in, line);) {
    if (line == "-") {
      formats.clear();
    } else if (!line.empty() && line.size() <= 5 && line.find_first_not_of("0123456789") == std::string::npos) {
      UINT format = static_cast<UINT>(std::stoul(line));
      if (std::ranges::find(formats, format) == formats.end()) formats.push_back(format);
    }
  }
  return formats;
}

// Appends a line to the order log (created when missing only if `create`). Only the opener
// writes it, so nothing else appends meanwhile. Appending creates no file and cuts none to
// nothing, both of which cost far more on a journaling file system.
void AppendOrder(const std::string& line, bool create, const std::vector<UINT>& current, size_t complete) {
  if (complete >= kOrderLogLimit) {
    std::string text = "-\n";
    for (UINT format : current) text += std::to_string(format) + "\n";
    WriteBytes(OrderPath(), text + line);
    return;
  }
  int fd = open(OrderPath().c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return;
  struct stat st {};
  // A torn last line is cut away first, or the new line would be glued to it.
  if (fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) == complete || ftruncate(fd, static_cast<off_t>(complete)) == 0)) {
    ssize_t written = pwrite(fd, line.data(), line.size(), static_cast<off_t>(complete));
    (void)written;
  }
  close(fd);
}

std::vector<UINT> SetFormats() {
  std::vector<UINT> formats = NotedFormats();
  // A setter that died between storing the bytes and noting their format leaves a format
  // the order lacks: it comes after the noted ones, by number.
  std::vector<UINT> unnoted;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(ClipboardDir() + "/data", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 5) continue;
    UINT format = static_cast<UINT>(std::stoul(name));
    if (std::ranges::find(formats, format) == formats.end()) unnoted.push_back(format);
  }
  std::ranges::sort(unnoted);
  formats.insert(formats.end(), unnoted.begin(), unnoted.end());
  // Formats noted but gone (emptied meanwhile) are no longer there.
  std::erase_if(formats, [&](UINT format) { return !fs::exists(DataPath(format), ignored); });
  return formats;
}

void NoteFormat(UINT format) {
  size_t complete = 0;
  std::vector<UINT> formats = NotedFormats(&complete);
  if (std::ranges::find(formats, format) == formats.end())
    AppendOrder(std::to_string(format) + "\n", true, formats, complete);
}

void NoteEmptied() {
  size_t complete = 0;
  std::vector<UINT> formats = NotedFormats(&complete);
  if (!formats.empty()) AppendOrder("-\n", false, {}, complete);  // nothing noted: nothing to forget
}

std::vector<UINT> OfferedFormats() {
  std::vector<UINT> formats = SetFormats();
  if (std::ranges::any_of(formats, IsTextFormat)) {
    for (UINT text : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
      if (std::ranges::find(formats, text) == formats.end()) formats.push_back(text);
    }
  }
  return formats;
}

bool HasFormat(UINT format) {
  std::error_code ignored;
  if (fs::exists(DataPath(format), ignored)) return true;
  if (!IsTextFormat(format)) return false;
  return std::ranges::any_of(std::initializer_list<UINT>{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT},
                             [&](UINT source) { return fs::exists(DataPath(source), ignored); });
}

// A moveable block holding `bytes`; null (last error set) when there is no memory.
HGLOBAL BlockWith(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block || bytes.empty()) return block;
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// The bytes of a block given to SetClipboardData; nullopt (ERROR_INVALID_HANDLE) when it
// is not a global memory block.
std::optional<std::string> BlockBytes(HGLOBAL block) {
  if (GlobalFlags(block) == GMEM_INVALID_HANDLE) return std::nullopt;
  SIZE_T size = GlobalSize(block);
  if (size == 0) return std::string();
  const char* data = static_cast<const char*>(GlobalLock(block));
  if (!data) return std::string();  // discarded: nothing to store
  std::string bytes(data, size);
  GlobalUnlock(block);
  return bytes;
}

}  // namespace
}  // namespace zel

UINT WINAPI RegisterClipboardFormatW(LPCWSTR lpszFormat) {
  using namespace zel;
  size_t length = lpszFormat ? WideLength(lpszFormat, kMaxFormatName + 1) : 0;
  if (length == 0 || length > kMaxFormatName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view name(lpszFormat, length);
  if (auto known = KnownFormat(name)) return *known;
  FileLock lock(FormatsPath(), LOCK_EX);
  if (!lock.held()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  FormatTable table = ReadFormats();
  RememberFormats(table);
  if (auto found = FindFormat(table, name)) return *found;
  if (table.names.size() > kLastRegistered - kFirstRegistered) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the table is full, as an atom table can be
    return 0;
  }
  // Cut away a torn last line before appending, or the new name would be glued to it.
  std::error_code error;
  fs::resize_file(FormatsPath(), table.completeBytes, error);
  std::ofstream out(FormatsPath(), std::ios::binary | std::ios::app);
  out << EscapeName(name) << '\n';
  if (error || !out.flush()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return static_cast<UINT>(kFirstRegistered + table.names.size());
}

int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount) {
  using namespace zel;
  if (!lpszFormatName || cchMaxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FormatTable table;
  if (format >= kFirstRegistered) {
    FileLock lock(FormatsPath(), LOCK_SH);
    table = ReadFormats();
  }
  if (format < kFirstRegistered || format - kFirstRegistered >= table.names.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // predefined formats have no name
    return 0;
  }
  const std::u16string& name = table.names[format - kFirstRegistered];
  size_t count = std::min(name.size(), static_cast<size_t>(cchMaxCount - 1));
  std::copy_n(name.begin(), count, lpszFormatName);
  lpszFormatName[count] = u'\0';
  return static_cast<int>(count);
}

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  using namespace zel;
  Opening& state = opening();
  std::lock_guard guard(state.lock);
  if (state.fd >= 0) {
    if (!state.OpenedHere()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    state.window = hWndNewOwner;  // opened again by the same thread
    return TRUE;
  }
  FileLock lock(ClipboardDir() + "/open.lock", LOCK_EX | LOCK_NB);
  if (!lock.held()) {
    SetLastError(ERROR_ACCESS_DENIED);  // another process has it open
    return FALSE;
  }
  state.fd = lock.release();
  state.thread = GetCurrentThreadId();
  state.window = hWndNewOwner;
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  return zel::WhenOpen(FALSE, [](zel::Opening& state) {
    state.FreeBlocks();
    close(state.fd);
    state.fd = -1;
    state.thread = 0;
    state.window = nullptr;
    return TRUE;
  });
}

BOOL WINAPI EmptyClipboard() {
  return zel::WhenOpen(FALSE, [](zel::Opening& state) {
    std::error_code ignored;
    for (const auto& entry : zel::fs::directory_iterator(zel::ClipboardDir() + "/data", ignored)) {
      zel::fs::remove(entry.path(), ignored);
    }
    zel::NoteEmptied();
    state.FreeBlocks();
    zel::WriteOwner(state.window);
    return TRUE;
  });
}

// The system takes the block: it is freed when the clipboard is closed or emptied or its
// format is set again. A clipboard opened without a window may be set too: the documentation says it
// fails, but Windows allows it and programs rely on that.
HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  return zel::WhenOpen(HANDLE{}, [&](zel::Opening& state) -> HANDLE {
    if (uFormat == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (!hMem) {
      SetLastError(ERROR_NOT_SUPPORTED);  // delayed rendering needs the owner's window messages
      return nullptr;
    }
    auto bytes = zel::BlockBytes(hMem);
    if (!bytes) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (!zel::WriteBytes(zel::DataPath(uFormat), *bytes)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    zel::NoteFormat(uFormat);
    state.Keep(uFormat, hMem);
    return hMem;
  });
}

// The block belongs to the clipboard and stays valid until it is closed; asked again for
// the same format in the same opening, the same block is answered.
HANDLE WINAPI GetClipboardData(UINT uFormat) {
  return zel::WhenOpen(HANDLE{}, [&](zel::Opening& state) -> HANDLE {
    if (auto kept = state.blocks.find(uFormat); kept != state.blocks.end()) return kept->second;
    auto bytes = zel::FormatBytes(uFormat);
    if (!bytes) {
      SetLastError(ERROR_NOT_FOUND);
      return nullptr;
    }
    HGLOBAL block = zel::BlockWith(*bytes);
    if (block) state.Keep(uFormat, block);
    return block;
  });
}

UINT WINAPI EnumClipboardFormats(UINT format) {
  return zel::WhenOpen(UINT{0}, [&](zel::Opening&) -> UINT {
    std::vector<UINT> formats = zel::OfferedFormats();
    auto next = formats.begin();
    if (format != 0) {
      next = std::ranges::find(formats, format);
      if (next != formats.end()) ++next;
    }
    SetLastError(ERROR_SUCCESS);  // the end of the list is no error
    return next == formats.end() ? 0 : *next;
  });
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  if (zel::HasFormat(format)) return TRUE;
  SetLastError(ERROR_SUCCESS);  // not having a format is no error
  return FALSE;
}

HWND WINAPI GetClipboardOwner() { return zel::ReadOwner(); }
