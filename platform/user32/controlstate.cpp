// The writers of control state, one per control module of this process, and the way
// another thread or process asks a window's owner thread for it. The question is a send
// that the owner thread's message retrieval answers before any window procedure could see
// it; the answer (which may be large: a list of thousands of rows) goes into a memory file
// of the asker's, which the owner opens through /proc. Nothing is left behind on disk, and
// the file goes with the asker whenever it ends.
#include "zel/controlstate.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "user32/desktop.h"
#include "zel/desktop.h"

namespace zel::desktop {
namespace {

// The asker's memory file for a question: named for the question, so that an owner thread
// that answers after the asker gave up cannot write into a later question's file that got
// the same descriptor.
std::string MemoryName(uint64_t serial) { return "zel-control-state-" + std::to_string(serial); }

std::mutex gWritersLock;
std::vector<StateWriter>& Writers() {
  static std::vector<StateWriter> writers;
  return writers;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void RegisterStateWriter(StateWriter writer) {
  std::lock_guard guard(gWritersLock);
  auto& writers = Writers();
  if (std::find(writers.begin(), writers.end(), writer) == writers.end()) writers.push_back(writer);
}

bool WriteControlState(HWND hwnd, std::string& json) {
  std::vector<StateWriter> writers;
  {
    std::lock_guard guard(gWritersLock);
    writers = Writers();
  }
  for (StateWriter writer : writers)
    if (writer(hwnd, json)) return true;
  return false;
}

LRESULT AnswerControlState(HWND hwnd, uint32_t askerPid, uint64_t fd, uint64_t serial) {
  std::string json;
  if (!WriteControlState(hwnd, json)) return 0;
  // Only the asker's memory file of this question is written: the descriptor comes from
  // the shared block, which any process of the prefix may scribble on.
  char path[64], target[128];
  std::snprintf(path, sizeof path, "/proc/%u/fd/%llu", askerPid, static_cast<unsigned long long>(fd));
  ssize_t n = readlink(path, target, sizeof target - 1);
  if (n < 0) return -1;
  target[n] = 0;
  if (std::string_view(target) != "/memfd:" + MemoryName(serial) + " (deleted)") return -1;
  int out = open(path, O_WRONLY | O_CLOEXEC);
  if (out < 0) return -1;
  bool written = ftruncate(out, 0) == 0 && WriteAll(out, json);
  close(out);
  return written ? static_cast<LRESULT>(json.size()) + 1 : -1;
}

std::optional<std::string> ControlState(HWND hwnd, uint32_t timeoutMillis) {
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  if (!tid) return std::nullopt;
  std::string json;
  if (tid == GetCurrentThreadId() && pid == GetCurrentProcessId()) {
    WriteControlState(hwnd, json);
    return json;
  }
  static std::atomic<uint64_t> questions{0};
  uint64_t serial = ++questions;
  int fd = memfd_create(MemoryName(serial).c_str(), MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  SendLimits limits;
  limits.timeoutMillis = timeoutMillis;
  limits.abortIfHung = true;
  LRESULT result = 0;
  std::optional<std::string> state;
  if (AskControlState(hwnd, fd, serial, limits, &result) == SendResult::kAnswered && result >= 0) {
    size_t size = result > 0 ? static_cast<size_t>(result - 1) : 0;
    json.resize(size);
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd, json.data() + done, size - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done == size) state = std::move(json);
  }
  close(fd);
  return state;
}

void AskStates(std::vector<WindowView>& windows, uint32_t timeoutMillis) {
  // A thread that did not answer is not asked again: a hung program costs one time-out.
  std::vector<uint32_t> silent;
  auto ask = [&](auto& self, std::vector<WindowView>& level) -> void {
    for (WindowView& w : level) {
      if (std::find(silent.begin(), silent.end(), w.tid) == silent.end()) {
        w.state = ControlState(w.hwnd, timeoutMillis);
        if (!w.state && IsWindow(w.hwnd)) silent.push_back(w.tid);
      }
      self(self, w.children);
    }
  };
  ask(ask, windows);
}

}  // namespace zel::desktop
