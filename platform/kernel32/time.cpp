// Clocks and sleeping. Tests pin the wall clock with the environment variable
// ZEL_LOCAL_TIME="YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD HH:MM:SS.mmm"): GetLocalTime then
// answers exactly that time on every call, and the system time is the same moment, the
// local zone being taken as UTC. A malformed value is ignored and the real clock is used.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "win/windows.h"

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr long long kEpochDifference = 11644473600LL;

WORD DayOfWeek(int y, unsigned m, unsigned d) {
  return static_cast<WORD>(std::chrono::weekday(sys_days(year(y) / month(m) / day(d))).c_encoding());
}

std::optional<SYSTEMTIME> PinnedTime() {
  const char* text = std::getenv("ZEL_LOCAL_TIME");
  if (!text) return std::nullopt;
  int y, mo, d, h, mi, s, consumed = 0;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return std::nullopt;
  int ms = 0;
  const char* rest = text + consumed;
  if (*rest == '.') {
    int more = 0;
    if (std::sscanf(rest, ".%3d%n", &ms, &more) != 1 || more != 4) return std::nullopt;
    rest += more;
  }
  if (*rest != 0) return std::nullopt;
  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (y < 1601 || y > 30827 || !date.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0 || ms < 0)
    return std::nullopt;
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wDayOfWeek = DayOfWeek(y, mo, d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

SYSTEMTIME FromTm(const tm& parts, long nanoseconds) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(parts.tm_year + 1900);
  t.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  t.wDay = static_cast<WORD>(parts.tm_mday);
  t.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  t.wHour = static_cast<WORD>(parts.tm_hour);
  t.wMinute = static_cast<WORD>(parts.tm_min);
  // A leap second (60) is folded into 59, which Windows cannot represent.
  t.wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  t.wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
  return t;
}

SYSTEMTIME Now(bool local) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  if (local)
    localtime_r(&now.tv_sec, &parts);
  else
    gmtime_r(&now.tv_sec, &parts);
  return FromTm(parts, now.tv_nsec);
}

ULONGLONG MillisecondsOf(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<ULONGLONG>(t.tv_sec) * 1000 + static_cast<ULONGLONG>(t.tv_nsec / 1000000);
}

}  // namespace

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();  // gives up the rest of the time slice, as Sleep(0) does
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec remaining{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// Milliseconds since the machine started, suspended time included, as Windows counts them.
ULONGLONG WINAPI GetTickCount64() { return MillisecondsOf(CLOCK_BOOTTIME); }
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  auto pinned = PinnedTime();
  *lpSystemTime = pinned ? *pinned : Now(true);
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  auto pinned = PinnedTime();
  *lpSystemTime = pinned ? *pinned : Now(false);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpFileTime) {
  if (!lpFileTime) return;
  long long seconds;
  long long hundredNanoseconds;
  if (auto pinned = PinnedTime()) {
    sys_days date = year(pinned->wYear) / month(pinned->wMonth) / day(pinned->wDay);
    seconds = static_cast<long long>(date.time_since_epoch().count()) * 86400 + pinned->wHour * 3600 +
              pinned->wMinute * 60 + pinned->wSecond;
    hundredNanoseconds = pinned->wMilliseconds * 10000LL;
  } else {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seconds = now.tv_sec;
    hundredNanoseconds = now.tv_nsec / 100;
  }
  ULONGLONG value = static_cast<ULONGLONG>(seconds + kEpochDifference) * 10000000ULL + hundredNanoseconds;
  lpFileTime->dwLowDateTime = static_cast<DWORD>(value);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
}
