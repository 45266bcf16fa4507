// Fuzzes the date reader: any text gives either a date within the documented ranges or the
// 1970 fallback, a date written back reads as the same date, and calendar time converts
// back to the same date.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DwDateTime.h"

namespace {

void CheckRanges(const DwDateTime& d) {
  if (d.Month() < 1 || d.Month() > 12 || d.Day() < 1 || d.Day() > 31) abort();
  if (d.Hour() < 0 || d.Hour() > 23 || d.Minute() < 0 || d.Minute() > 59 || d.Second() < 0 || d.Second() > 59) abort();
  if (d.Zone() < -(99 * 60 + 99) || d.Zone() > 99 * 60 + 99) abort();
  if (d.Year() < 0 || d.Year() > 9999 || d.ZoneName().length() > 19) abort();
}

bool Same(const DwDateTime& a, const DwDateTime& b) {
  return a.Year() == b.Year() && a.Month() == b.Month() && a.Day() == b.Day() && a.Hour() == b.Hour() &&
         a.Minute() == b.Minute() && a.Second() == b.Second() && a.Zone() == b.Zone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  DwDateTime d{DwString(reinterpret_cast<const char*>(data), (DWORD)size)};
  d.Parse();
  CheckRanges(d);
  DWORD dwTime = d.AsCalendarTime();

  // Written back in its own format, the date reads as the same date (zones of 100 hours
  // and more, which "+HHMM" cannot hold, aside).
  if (d.Zone() <= -6000 || d.Zone() >= 6000) return 0;
  DwDateTime written(d);
  written.SetZone(d.Zone(), d.ZoneName());
  written.Assemble();
  DwDateTime reread(written.AsString());
  reread.Parse();
  if (!Same(d, reread) || reread.AsCalendarTime() != dwTime) abort();

  if (dwTime != 0) {
    DwDateTime back;
    back.FromCalendarTime(dwTime);
    CheckRanges(back);
    if (back.AsCalendarTime() != dwTime) abort();
  }
  return 0;
}
