// The hives' files in the prefix. Several processes may change one hive at once: each
// change re-reads the file under flock on a lock file of the prefix's state folder, then
// writes a temporary file and renames it over the hive, so readers (who take no lock)
// always see one complete commit and a crash mid-write leaves the previous one intact.
#include "advapi32/hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "zel/prefix.h"

namespace zel::registry {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Hive::Hive(std::string fileName, std::u16string rootName)
    : fileName_(std::move(fileName)), rootName_(std::move(rootName)) {}

Hive::~Hive() { Forget(); }

std::string Hive::FilePath() const { return prefix::Root() + "/" + fileName_; }

Hive::Identity Hive::IdentityOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void Hive::Forget() {
  if (cachedFd_ >= 0) close(cachedFd_);
  cachedFd_ = -1;
  cachedPath_.clear();
  cachedIdentity_ = {};
  root_ = {};
  corrupt_ = false;
}

LONG Hive::Refresh() {
  std::string path = FilePath();
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT && errno != ENOTDIR) return ERROR_CANTREAD;
    if (path != cachedPath_ || cachedIdentity_.exists) {
      Forget();
      cachedPath_ = path;
    }
    return ERROR_SUCCESS;
  }
  Identity identity = IdentityOf(fd.get());
  if (path == cachedPath_ && identity == cachedIdentity_) return ERROR_SUCCESS;
  std::string text;
  if (!identity.exists || !ReadAll(fd.get(), text)) return ERROR_CANTREAD;
  ParsedHive parsed = ParseRegText(text, rootName_);
  Forget();
  cachedPath_ = path;
  cachedIdentity_ = identity;
  cachedFd_ = fd.release();
  root_ = std::move(parsed.root);
  corrupt_ = parsed.badLine != 0;
  return ERROR_SUCCESS;
}

LONG Hive::Read(const std::function<LONG(const Key&)>& read) {
  std::lock_guard guard(mutex_);
  if (LONG rc = Refresh(); rc != ERROR_SUCCESS) return rc;
  return read(root_);
}

LONG Hive::Modify(const std::function<LONG(Key&, bool&)>& change) {
  std::lock_guard guard(mutex_);
  std::string lockPath = prefix::StateDir() + "/" + fileName_ + ".lock";
  Fd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock.get() < 0) return ERROR_CANTWRITE;
  while (flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ERROR_CANTWRITE;
  }
  // The lock is released when its descriptor closes, after the commit.
  if (LONG rc = Refresh(); rc != ERROR_SUCCESS) return rc;
  if (corrupt_) return ERROR_REGISTRY_CORRUPT;
  Key working = root_;
  bool changed = false;
  LONG rc = change(working, changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  return Commit(working);
}

LONG Hive::Commit(const Key& root) {
  std::string path = FilePath();
  std::string temporary = path + ".tmp";
  std::error_code ignored;
  std::filesystem::create_directories(prefix::Root(), ignored);
  Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return ERROR_CANTWRITE;
  // Durable before it becomes visible: a power cut must not leave an empty hive.
  if (!WriteAll(fd.get(), FormatRegText(root, rootName_)) || fdatasync(fd.get()) != 0 ||
      rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    Forget();
    return ERROR_CANTWRITE;
  }
  Identity identity = IdentityOf(fd.get());
  Forget();
  cachedPath_ = path;
  cachedIdentity_ = identity;
  cachedFd_ = fd.release();
  root_ = root;
  return ERROR_SUCCESS;
}

FILETIME Hive::LastWriteTime() {
  std::lock_guard guard(mutex_);
  FILETIME time{};
  if (!cachedIdentity_.exists) return time;
  auto ticks = static_cast<uint64_t>(cachedIdentity_.modifiedNs / 100 + kUnixEpochAsFileTime);
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// Never destroyed: key handles may be used while the process exits.
Hive& MachineHive() {
  static Hive* hive = new Hive("system.reg", u"HKEY_LOCAL_MACHINE");
  return *hive;
}

Hive& UserHive() {
  static Hive* hive = new Hive("user.reg", u"HKEY_CURRENT_USER");
  return *hive;
}

Hive& UsersHive() {
  static Hive* hive = new Hive("users.reg", u"HKEY_USERS");
  return *hive;
}

}  // namespace zel::registry
