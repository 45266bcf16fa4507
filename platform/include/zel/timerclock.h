// The clock that the window timers (SetTimer) run on. It follows the real clock, as fast
// as ZEL_TIMER_SCALE says (a factor, default 1) when the process starts; a program or a
// test may change the factor, stop the clock (0) and move it on by hand.
#pragma once

#include <cstdint>

namespace zel::timerclock {

// From now on the clock runs `factor` times as fast as real time; 0 stops it. Like
// Advance, it wakes this process's message loops.
void SetScale(double factor);
// Moves the clock on and wakes this process's message loops to look at their timers.
void Advance(uint32_t milliseconds);

}  // namespace zel::timerclock
