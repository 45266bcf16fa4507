// Process start times from /proc: what records of other processes (desktop, clipboard,
// store registrations, running programs) check to tell whether their process still runs.
#include "zel/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

uint64_t ProcessStartTime(uint32_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char line[1024];
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return 0;
  line[n] = 0;
  const char* rest = std::strrchr(line, ')');  // the command name may hold anything
  if (!rest || rest[1] != ' ') return 0;
  rest += 2;
  if (*rest == 'Z' || *rest == 'X') return 0;
  // The state is field 3; the start time is field 22.
  for (int field = 3; field < 22 && rest; ++field) {
    rest = std::strchr(rest, ' ');
    if (rest) ++rest;
  }
  return rest ? std::strtoull(rest, nullptr, 10) : 0;
}

}  // namespace zel
