// Clocks: the pinned local time of ZEL_LOCAL_TIME, the real clocks without it, and Sleep.
#include <stdlib.h>
#include <time.h>

#include <chrono>

#include "testing.h"
#include "win/windows.h"

namespace {

class Time : public ::testing::Test {
 protected:
  // The pin is read from the environment at each call, so removing it keeps later tests on the
  // real clock.
  void TearDown() override { unsetenv("ZEL_LOCAL_TIME"); }
};

// Joins the two 32-bit halves into one count of 100 ns units.
ULONGLONG FileTimeValue(const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

TEST_F(Time, PinnedLocalTimeIsReturnedExactly) {
  setenv("ZEL_LOCAL_TIME", "2024-02-29 13:45:10.123", 1);
  SYSTEMTIME local{}, system{};
  GetLocalTime(&local);
  GetSystemTime(&system);
  // With a pin, the system time matches the local time field for field.
  for (const SYSTEMTIME& t : {local, system}) {
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 2);
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wDayOfWeek, 4);  // Thursday
    EXPECT_EQ(t.wHour, 13);
    EXPECT_EQ(t.wMinute, 45);
    EXPECT_EQ(t.wSecond, 10);
    EXPECT_EQ(t.wMilliseconds, 123);
  }
  FILETIME file{};
  GetSystemTimeAsFileTime(&file);
  EXPECT_EQ(FileTimeValue(file), 133536879101230000ULL);  // 100 ns units since 1601, as UTC

  struct Case {
    const char* text;
    WORD dayOfWeek;
  };
  // wDayOfWeek counts from Sunday as 0. The cases reach the start of FILETIME and the first second
  // past the signed 32-bit Unix range. A pin without a fraction gives 0 milliseconds.
  for (const Case& c : {Case{"1601-01-01 00:00:00", 1}, Case{"2000-01-01 23:59:59", 6}, Case{"2038-01-19 03:14:08", 2}}) {
    setenv("ZEL_LOCAL_TIME", c.text, 1);
    GetLocalTime(&local);
    EXPECT_EQ(local.wDayOfWeek, c.dayOfWeek) << c.text;
    EXPECT_EQ(local.wMilliseconds, 0) << c.text;
  }
}

TEST_F(Time, RealClockWithoutOrWithMalformedPin) {
  // Each pin here is malformed and ignored: a February 29 in a non-leap year, hour 24, a one-digit
  // fraction, trailing text, and no date at all.
  for (const char* pin : {static_cast<const char*>(nullptr), "2023-02-29 00:00:00", "2024-01-01 24:00:00",
                          "2024-01-01 10:00:00.5", "2024-01-01 10:00:00 x", "soon"}) {
    if (pin)
      setenv("ZEL_LOCAL_TIME", pin, 1);
    else
      unsetenv("ZEL_LOCAL_TIME");
    time_t now = time(nullptr);
    tm expected{};
    localtime_r(&now, &expected);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_EQ(local.wYear, expected.tm_year + 1900) << (pin ? pin : "(none)");
    EXPECT_EQ(local.wDayOfWeek, expected.tm_wday) << (pin ? pin : "(none)");
    EXPECT_EQ(local.wDay, expected.tm_mday) << (pin ? pin : "(none)");

    FILETIME file{};
    GetSystemTimeAsFileTime(&file);
    // Dividing by 10,000,000 gives seconds since 1601, and subtracting the seconds from 1601 to
    // 1970 gives Unix time.
    long long unixSeconds = static_cast<long long>(FileTimeValue(file) / 10000000ULL) - 11644473600LL;
    EXPECT_LE(std::llabs(unixSeconds - now), 2) << (pin ? pin : "(none)");
  }
}

TEST_F(Time, TickCountAdvancesWithSleep) {
  ULONGLONG before = GetTickCount64();
  auto start = std::chrono::steady_clock::now();
  Sleep(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  ULONGLONG after = GetTickCount64();
  // The bound of 59 allows the tick count to fall one short of the 60 ms slept.
  EXPECT_GE(after - before, 59u);
  EXPECT_LT(after - before, 5000u);
  // The subtraction wraps in DWORD, so the check holds even if the 32-bit count rolls over between
  // the reads.
  EXPECT_LT(GetTickCount() - static_cast<DWORD>(after), 1000u);  // the same clock, cut to 32 bits
  Sleep(0);
}

}  // namespace
