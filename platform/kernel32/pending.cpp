// The record of delayed file operations: one line per operation in <state>/pending-renames,
// "delete\tFROM", "move\tFROM\tTO" or "replace\tFROM\tTO". Windows file names cannot hold
// tabs or line feeds, so the fields need no quoting. Writers append under an exclusive lock.
#include "zel/pending.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "zel/prefix.h"
#include "zel/text.h"

namespace zel::pending {
namespace {

std::string RecordPath() { return prefix::StateDir() + "/pending-renames"; }

// An open, exclusively locked record; closing it drops the lock.
class LockedRecord {
 public:
  // Opens the record and takes the lock. If the open fails, fd_ stays negative and the lock is
  // skipped, so every caller checks fd() before using it. Only an interrupted flock is retried.
  explicit LockedRecord(int flags) : fd_(open(RecordPath().c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~LockedRecord() {
    if (fd_ >= 0) close(fd_);
  }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  int fd() const { return fd_; }

  std::string ReadAll() const {
    std::string text;
    char buffer[4096];
    // Rewinds first so the whole record is read from its start. The loop ends at end of file or at
    // the first read error, keeping what was read so far.
    lseek(fd_, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  int fd_;
};

// Splits on line feeds; a last line with no terminator is still parsed. Lines with no tab, an
// unknown kind, or a move or replace missing its second tab are skipped. For example,
// "replace\tA\tB" gives from A, to B, replace true.
std::vector<Operation> Parse(std::string_view text) {
  std::vector<Operation> operations;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    std::string_view kind = line.substr(0, tab1);
    std::string_view rest = line.substr(tab1 + 1);
    Operation op;
    if (kind == "delete") {
      op.from = ToUtf16(rest);
    } else if (kind == "move" || kind == "replace") {
      size_t tab2 = rest.find('\t');
      if (tab2 == std::string_view::npos) continue;
      op.from = ToUtf16(rest.substr(0, tab2));
      op.to = ToUtf16(rest.substr(tab2 + 1));
      op.replace = kind == "replace";
    } else {
      continue;
    }
    operations.push_back(std::move(op));
  }
  return operations;
}

}  // namespace

bool Add(const Operation& operation) {
  // An empty `to` selects a delete line. The line is built before the lock is taken, so the lock
  // covers only the write.
  std::string line = operation.to.empty() ? "delete\t" + ToUtf8(operation.from)
                                          : std::string(operation.replace ? "replace\t" : "move\t") +
                                                ToUtf8(operation.from) + "\t" + ToUtf8(operation.to);
  line += '\n';
  LockedRecord record(O_WRONLY | O_CREAT | O_APPEND);
  if (record.fd() < 0) return false;
  // Succeeds only when one write puts down the whole line.
  return write(record.fd(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::vector<Operation> List() {
  LockedRecord record(O_RDONLY);
  // A record that cannot be opened, such as one never created, reads as no operations.
  if (record.fd() < 0) return {};
  return Parse(record.ReadAll());
}

std::vector<Operation> TakeAll() {
  LockedRecord record(O_RDWR);
  if (record.fd() < 0) return {};
  std::vector<Operation> operations = Parse(record.ReadAll());
  // Reading and truncating under one lock keeps an Add from landing between them. If the
  // truncation fails, the result is empty and the operations stay in the record.
  if (ftruncate(record.fd(), 0) != 0) return {};
  return operations;
}

}  // namespace zel::pending
