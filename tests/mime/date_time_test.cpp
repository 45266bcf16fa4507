// DwDateTime: what the lenient date reader accepts, what makes it fall back to 1970, the
// written form, and calendar time.
#include <gtest/gtest.h>

#include <string>

#include "DwDateTime.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// Expected fields of one parse. The zone is in minutes east of UTC, so '-0400' reads as -240 and
// '+0530' as 330.
struct Fields {
  int year, month, day, hour, minute, second, zone;
};

TEST(DateTime, Reads) {
  // The cases show short years placed near 2000 (99 is 1999, 49 is 2049, 1 is 2001) and zone names
  // matched in any case. Single-letter zones read A as -60 and Y as 720, and comments are skipped
  // anywhere. A trailing comment is kept as the zone name, and 'India Standard Time Zone' is cut
  // to its first 19 characters.
  struct {
    const char* text;
    Fields want;
    const char* zoneName;
  } cases[] = {
      {"Thu, 22 Aug 2002 07:36:16 -0400 (EDT)", {2002, 8, 22, 7, 36, 16, -240}, "EDT"},
      {"22 Aug 2002 12:36:16 +0100", {2002, 8, 22, 12, 36, 16, 60}, ""},
      {"Mon, 2 Sep 02 1:05 GMT", {2002, 9, 2, 1, 5, 0, 0}, ""},
      {"1 jan 99 23:59:59 ut", {1999, 1, 1, 23, 59, 59, 0}, ""},
      {"31 DEC 49 00:00 Z", {2049, 12, 31, 0, 0, 0, 0}, ""},
      {"5 Oct 1 10:00:00 EST", {2001, 10, 5, 10, 0, 0, -300}, ""},
      {"5 Nov 2002 10:00 pdt", {2002, 11, 5, 10, 0, 0, -420}, ""},
      {"5 Nov 2002 10:00 A", {2002, 11, 5, 10, 0, 0, -60}, ""},
      {"5 Nov 2002 10:00 M", {2002, 11, 5, 10, 0, 0, -720}, ""},
      {"5 Nov 2002 10:00 N", {2002, 11, 5, 10, 0, 0, 60}, ""},
      {"5 Nov 2002 10:00 Y", {2002, 11, 5, 10, 0, 0, 720}, ""},
      {"(comment 12) Tue, 03 (x) Dec 2002 08:09:10 +0530 (India Standard Time Zone)",
       {2002, 12, 3, 8, 9, 10, 330}, "India Standard Time"},
      {"Wed, 4 Sep 2002 10:00:00 -0000", {2002, 9, 4, 10, 0, 0, 0}, ""},
      {"Sat, 7 Sep 2002 2:3:4 +1200", {2002, 9, 7, 2, 3, 4, 720}, ""},
      {"7-Sep-2002 02:03 -1000", {2002, 9, 7, 2, 3, 0, -600}, ""},
      {"Sat, 7 Sep 2002 02:03:04 UTC", {2002, 9, 7, 2, 3, 4, 0}, ""},
      {"Sat, 7 Sep 2002 02:03:04 utc (Coordinated)", {2002, 9, 7, 2, 3, 4, 0}, "Coordinated"},
      {"Sat, 7 Sep 2002 02:03:04 GMT", {2002, 9, 7, 2, 3, 4, 0}, ""},
  };
  for (auto c : cases) {
    DwDateTime d{DwString(c.text)};
    d.Parse();
    EXPECT_EQ(d.Year(), c.want.year) << c.text;
    EXPECT_EQ(d.Month(), c.want.month) << c.text;
    EXPECT_EQ(d.Day(), c.want.day) << c.text;
    EXPECT_EQ(d.Hour(), c.want.hour) << c.text;
    EXPECT_EQ(d.Minute(), c.want.minute) << c.text;
    EXPECT_EQ(d.Second(), c.want.second) << c.text;
    EXPECT_EQ(d.Zone(), c.want.zone) << c.text;
    EXPECT_EQ(Str(d.ZoneName()), c.zoneName) << c.text;
  }
}

// Any rejected text leaves the whole value at 1 Jan 1970 00:00:00, zone 0 and calendar time 0.
// Besides values out of range, these also fail: a missing zone, a numeric zone of other than four
// digits, an unlisted zone name, a date with no time and the ISO 8601 form.
TEST(DateTime, FallsBackTo1970) {
  const char* failures[] = {
      "",
      "no digits at all",
      "0 Aug 2002 07:36:16 +0000",      // day out of range
      "32 Aug 2002 07:36:16 +0000",
      "22 Xyz 2002 07:36:16 +0000",     // no month of that name
      "22 Aug 2002 24:00:00 +0000",     // hour out of range
      "22 Aug 2002 07:60:00 +0000",
      "22 Aug 2002 07:36:60 +0000",
      "22 Aug 2002 07:36:16",           // the zone is required
      "22 Aug 2002 07:36:16 +040",      // exactly four digits
      "22 Aug 2002 07:36:16 +04000",
      "22 Aug 2002 07:36:16 UTCX",      // not one of the names
      "22 Aug 2002 07:36:16 GM",
      "22 Aug 2002 07:36:16 J",
      "22 Aug 2002",
      "2002-08-22T07:36:16Z",
  };
  for (const char* text : failures) {
    DwDateTime d{DwString(text)};
    d.Parse();
    EXPECT_EQ(d.Year(), 1970) << text;
    EXPECT_EQ(d.Month(), 1) << text;
    EXPECT_EQ(d.Day(), 1) << text;
    EXPECT_EQ(d.Hour() + d.Minute() + d.Second() + d.Zone(), 0) << text;
    EXPECT_EQ(d.AsCalendarTime(), 0u) << text;
  }
  // A failed parse also drops the zone name of an earlier one.
  DwDateTime d{DwString("1 Jan 2000 00:00 +0000 (UTC)")};
  d.Parse();
  EXPECT_EQ(Str(d.ZoneName()), "UTC");
  d.FromString(DwString("garbage"));
  d.Parse();
  EXPECT_EQ(Str(d.ZoneName()), "");
  // A default-constructed value holds the same 1970 fallback.
  EXPECT_EQ(DwDateTime().Year(), 1970);
}

TEST(DateTime, LongTextsUseAHeapBuffer) {
  // The 200-character comment still leaves the date readable, and only its first 19 characters
  // become the zone name.
  std::string text = "Thu, 22 Aug 2002 07:36:16 -0400 (" + std::string(200, 'x') + ")";
  DwDateTime d{DwString(text.c_str())};
  d.Parse();
  EXPECT_EQ(d.Year(), 2002);
  EXPECT_EQ(Str(d.ZoneName()), std::string(19, 'x'));
}

// AsCalendarTime counts seconds since 1 Jan 1970 UTC after removing the zone offset, so 07:36:16
// -0400 and 11:36:16 +0000 both give 1030016176. Results clamp to 0 before that start: 00:30 +0100
// on 1 Jan 1970 is 23:30 UTC the day before, so it gives 0. At the top the largest result is
// 0xFFFFFFFE, which 06:28:15 and every later date shown also give.
TEST(DateTime, CalendarTime) {
  struct {
    const char* text;
    DWORD seconds;
  } cases[] = {
      {"1 Jan 1970 00:00:00 +0000", 0},
      {"1 Jan 1970 00:00:01 +0000", 1},
      {"22 Aug 2002 07:36:16 -0400", 1030016176},
      {"22 Aug 2002 11:36:16 +0000", 1030016176},
      {"29 Feb 2000 12:00:00 +0000", 951825600},
      {"1 Mar 2000 02:00:00 +0200", 951868800},
      {"19 Jan 2038 03:14:07 GMT", 2147483647},
      // Calendar time ends early in 2106; dates outside its range clamp to its ends.
      {"7 Feb 2106 06:28:14 +0000", 0xFFFFFFFE},
      {"7 Feb 2106 06:28:15 +0000", 0xFFFFFFFE},
      {"1 Jan 2200 00:00:00 +0000", 0xFFFFFFFE},
      {"1 Jan 9999 00:00:00 +0000", 0xFFFFFFFE},
      {"31 Dec 1969 23:59:59 +0000", 0},
      {"31 Dec 1969 23:59:58 +0000", 0},
      {"1 Jan 1970 00:30:00 +0100", 0},
      {"20 Jul 1969 20:17:40 +0000", 0},
      {"1 Jan 1900 00:00:00 +0000", 0},
  };
  for (auto c : cases) {
    DwDateTime d{DwString(c.text)};
    d.Parse();
    EXPECT_EQ(d.AsCalendarTime(), c.seconds) << c.text;
  }
  // Two hours east of UTC is 7200 seconds earlier than the same clock time at UTC.
  DwDateTime east{DwString("1 Jun 2005 12:00:00 +0200")}, utc{DwString("1 Jun 2005 12:00:00 +0000")};
  east.Parse();
  utc.Parse();
  // utc is the larger value, so the unsigned difference does not wrap.
  EXPECT_EQ(utc.AsCalendarTime() - east.AsCalendarTime(), 7200u);

  DwDateTime back;
  // FromCalendarTime fills the fields at zone 0, so the -0400 case's 07:36 comes back as hour 11.
  back.FromCalendarTime(1030016176);
  EXPECT_EQ(back.Year(), 2002);
  EXPECT_EQ(back.Month(), 8);
  EXPECT_EQ(back.Day(), 22);
  EXPECT_EQ(back.Hour(), 11);
  EXPECT_EQ(back.AsCalendarTime(), 1030016176u);
}

TEST(DateTime, WritesTheRfc822Form) {
  DwDateTime d{DwString("thu, 22 aug 2002 7:36:16 -0400 (EDT)")};
  d.Parse();
  d.SetTime(7, 5, 9);
  // Parse accepted lower-case names and a one-digit hour. Assemble writes capitalised names,
  // two-digit times, the four-digit zone and the kept zone name in parentheses.
  d.Assemble();
  EXPECT_EQ(Str(d.AsString()), "Thu, 22 Aug 2002 07:05:09 -0400 (EDT)");
  // An empty zone name drops the parenthesised part, and 330 minutes is written +0530. The weekday
  // is worked out from the new date, with Tuesday as 2.
  d.SetZone(330, DwString());
  d.SetDate(2000, 2, 29);
  d.Assemble();
  EXPECT_EQ(Str(d.AsString()), "Tue, 29 Feb 2000 07:05:09 +0530");
  EXPECT_EQ(d.DayOfWeek(), 2);
}

}  // namespace
