// Host processes as the platform names them across processes: a pid with the process's
// start time, so that a later process given the same pid is never taken for an old one.
#pragma once

#include <cstdint>

namespace zel {

// When a running process started, in clock ticks since boot (field 22 of its
// /proc/PID/stat line); 0 when it does not run, or has ended and is a zombie.
uint64_t ProcessStartTime(uint32_t pid);

}  // namespace zel
