// RFC 822 dates: "[Weekday,] day month year hour:minute[:second] zone [(zone name)]", read
// leniently from a NUL-terminated copy of the text (comments in parentheses are passed
// over). A date that does not parse reads as 1970-01-01 00:00:00 UTC.
#include "DwDateTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Indexed by month minus one. ParseText matches the text's first three letters against these
// names, and Assemble writes them back.
const char* const g_apszMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by the result of DayOfWeek, with 0 for Sunday. The parser never reads a weekday, because
// it starts by skipping to the first digit.
const char* const g_apszWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }
BOOL IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Works on ASCII only; every other byte passes through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Passes over a comment starting at p (nesting counted); stops at the text's NUL.
char* SkipComment(char* p) {
  // The depth counts nested parentheses, so "(a (b) c)" ends only after its last ')'. A comment
  // that is never closed runs on to the NUL.
  int iDepth = 0;
  for (; *p; ++p) {
    if (*p == '(') {
      ++iDepth;
    } else if (*p == ')' && --iDepth == 0) {
      return p + 1;
    }
  }
  return p;
}

// Moves on to the first byte for which pred holds, passing over comments; stops at NUL.
template <class Pred>
char* MoveTo(char* p, Pred pred) {
  while (*p && !pred(*p)) p = (*p == '(') ? SkipComment(p) : p + 1;
  return p;
}

// Reads up to cMax digits.
int ReadNumber(char** pp, int cMax) {
  int n = 0;
  char* p = *pp;
  // Stops after cMax digits, so "202405" read with cMax 4 gives 2024 and leaves p on "05". When no
  // digit is present the result is 0 and p does not move.
  for (int i = 0; i < cMax && IsDigit(*p); ++i, ++p) n = n * 10 + (*p - '0');
  *pp = p;
  return n;
}

// The offset of a zone name in minutes; FALSE when the name is none.
BOOL NamedZone(const char* p, int cb, int* piZone) {
  // A name matches only at its full length, and case is ignored. A single letter that matches no
  // name here falls through to the one-letter zones below.
  static const struct {
    const char* pszName;
    int iZone;
  } kZones[] = {{"UT", 0},      {"GMT", 0},     {"UTC", 0},     {"EST", -300}, {"EDT", -240}, {"CST", -360},
                {"CDT", -300},  {"MST", -420},  {"MDT", -360}, {"PST", -480}, {"PDT", -420}};
  for (const auto& z : kZones) {
    if ((int)strlen(z.pszName) != cb) continue;
    int i = 0;
    while (i < cb && Upper(p[i]) == z.pszName[i]) ++i;
    if (i == cb) {
      *piZone = z.iZone;
      return TRUE;
    }
  }
  // Traced through the ranges, "C" gives -180 and "N" gives +60. "J" and any letter outside the
  // ranges is not a zone.
  if (cb != 1) return FALSE;
  char c = Upper(p[0]);
  if (c == 'Z') {
    *piZone = 0;
  } else if (c >= 'A' && c <= 'I') {
    *piZone = -60 * (c - 'A' + 1);
  } else if (c >= 'K' && c <= 'M') {
    *piZone = -60 * (c - 'K' + 10);
  } else if (c >= 'N' && c <= 'Y') {
    *piZone = 60 * (c - 'N' + 1);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DwDateTime::DwDateTime() {
  SetClass(kCidDateTime, "DwDateTime");
  SetEpoch();
}

DwDateTime::DwDateTime(const DwDateTime& other)
    : DwFieldBody(other),
      m_iYear(other.m_iYear),
      m_iMonth(other.m_iMonth),
      m_iDay(other.m_iDay),
      m_iHour(other.m_iHour),
      m_iMinute(other.m_iMinute),
      m_iSecond(other.m_iSecond),
      m_iZone(other.m_iZone),
      m_zoneName(other.m_zoneName) {}

DwDateTime::DwDateTime(const DwString& str, DwMessageComponent* pParent) : DwFieldBody(str, pParent) {
  SetClass(kCidDateTime, "DwDateTime");
  SetEpoch();
}

DwDateTime::~DwDateTime() {}

DwMessageComponent* DwDateTime::Clone() const { return new (std::nothrow) DwDateTime(*this); }

void DwDateTime::SetEpoch() {
  m_iYear = 1970;
  m_iMonth = 1;
  m_iDay = 1;
  m_iHour = 0;
  m_iMinute = 0;
  m_iSecond = 0;
  m_iZone = 0;
  m_zoneName = DwString();
}

void DwDateTime::Parse() {
  m_bModified = false;
  m_zoneName = DwString();
  DWORD cb = m_string.length();
  // Texts of up to 79 bytes are copied into this stack buffer. Longer texts get a heap copy, which
  // leaves room for the terminating NUL. If that allocation fails, the date is the epoch.
  char achLocal[80];
  char* psz = achLocal;
  if (cb >= sizeof(achLocal)) {
    psz = (char*)malloc((size_t)cb + 1);
    if (psz == nullptr) {
      SetEpoch();
      return;
    }
  }
  memcpy(psz, m_string.data(), cb);
  psz[cb] = 0;
  // ParseText stores its fields only after every check has passed. A failed parse therefore never
  // leaves old and new values mixed before SetEpoch resets them.
  if (!ParseText(psz)) SetEpoch();
  if (psz != achLocal) free(psz);
}

BOOL DwDateTime::ParseText(char* p) {
  // The day is the first number in the text, so a leading weekday name and any comments are passed
  // over.
  p = MoveTo(p, IsDigit);
  if (!*p) return FALSE;
  int iDay = ReadNumber(&p, 2);
  // The day is checked only against 1 to 31, not against the length of the month.
  if (iDay < 1 || iDay > 31) return FALSE;

  // Moves to the first letter that can begin a month name. Every month name starts with a letter
  // in A to S.
  p = MoveTo(p, [](char c) { return (c >= 'A' && c <= 'S') || (c >= 'a' && c <= 's'); });
  if (!*p) return FALSE;
  int iMonth = 0;
  for (int m = 0; m < 12 && iMonth == 0; ++m) {
    const char* pszName = g_apszMonths[m];
    // The first byte is compared with the upper-case first letter of the name, and the next two
    // are compared with both sides upper-cased. So "mAR" matches March. A NUL among them makes the
    // match fail.
    if (Upper(p[0]) == pszName[0] && Upper(p[1]) == Upper(pszName[1]) && Upper(p[2]) == Upper(pszName[2])) {
      iMonth = m + 1;
    }
  }
  if (iMonth == 0) return FALSE;
  p += 3;

  p = MoveTo(p, IsDigit);
  if (!*p) return FALSE;
  int iYear = ReadNumber(&p, 4);
  // Years below 50 fall in the 2000s and years 50 to 99 in the 1900s: "05" gives 2005 and "97"
  // gives 1997. Three- or four-digit years stand as read.
  if (iYear < 50) {
    iYear += 2000;
  } else if (iYear < 100) {
    iYear += 1900;
  }

  p = MoveTo(p, IsDigit);
  if (!*p) return FALSE;
  int iHour = ReadNumber(&p, 2);
  if (iHour > 23) return FALSE;
  p = MoveTo(p, [](char c) { return c == ':'; });
  if (!*p) return FALSE;
  p = MoveTo(p + 1, IsDigit);
  if (!*p) return FALSE;
  int iMinute = ReadNumber(&p, 2);
  if (iMinute > 59) return FALSE;
  int iSecond = 0;
  // q only looks ahead. When there is no seconds field, p stays just after the minutes, and the
  // search for the zone starts there.
  char* q = MoveTo(p, [](char c) { return c == ':' || c == '+' || c == '-' || IsLetter(c); });
  if (*q == ':') {
    q = MoveTo(q + 1, IsDigit);
    if (!*q) return FALSE;
    iSecond = ReadNumber(&q, 2);
    if (iSecond > 59) return FALSE;
    p = q;
  }

  p = MoveTo(p, [](char c) { return c == '+' || c == '-' || IsLetter(c); });
  if (!*p) return FALSE;
  int iZone;
  if (*p == '+' || *p == '-') {
    // A numeric zone needs exactly four digits. "+0530" gives 5*60+30 = 330 minutes and "-0800"
    // gives -480. Both "+053" and "+05300" fail.
    if (!IsDigit(p[1]) || !IsDigit(p[2]) || !IsDigit(p[3]) || !IsDigit(p[4]) || IsDigit(p[5])) return FALSE;
    int iHours = (p[1] - '0') * 10 + (p[2] - '0');
    int iMinutes = (p[3] - '0') * 10 + (p[4] - '0');
    iZone = iHours * 60 + iMinutes;
    if (*p == '-') iZone = -iZone;
    p += 5;
  } else {
    char* pStart = p;
    while (IsLetter(*p)) ++p;
    // The run of letters is looked up as a name, so "EST" gives -300.
    if (!NamedZone(pStart, (int)(p - pStart), &iZone)) return FALSE;
  }

  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  // A zone name in parentheses right after the zone is kept, up to 19 bytes, so that Assemble can
  // write it back. When the comment is unclosed, the name runs to the end of the text.
  if (*p == '(') {
    char* pEnd = SkipComment(p);
    char* pNameEnd = (pEnd > p + 1 && pEnd[-1] == ')') ? pEnd - 1 : pEnd;
    DWORD cbName = (DWORD)(pNameEnd - (p + 1));
    if (cbName > 19) cbName = 19;
    m_zoneName = DwString(p + 1, cbName);
  }

  m_iYear = iYear;
  m_iMonth = iMonth;
  m_iDay = iDay;
  m_iHour = iHour;
  m_iMinute = iMinute;
  m_iSecond = iSecond;
  m_iZone = iZone;
  return TRUE;
}

LONGLONG DwDateTime::DayNumber(int iYear, int iMonth, int iDay) {
  // The Julian day number of a Gregorian date (integer formula), counted from 1970.
  LONGLONG y = iYear, m = iMonth, d = iDay;
  // a is -1 for January and February and 0 otherwise, so those two months count as months 13 and
  // 14 of the year before. For 1970-01-01, a = -1 and jdn = 2472377 + 336 - 51 + 1 - 32075 =
  // 2440588, so the result is 0.
  LONGLONG a = (m - 14) / 12;
  LONGLONG jdn = (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 - (3 * ((y + 4900 + a) / 100)) / 4 +
                 d - 32075;
  return jdn - 2440588;
}

DWORD DwDateTime::AsCalendarTime() const {
  // The zone offset is subtracted to get UTC. For example, 1970-01-02 00:00 +0100 gives 86400 -
  // 3600 = 82800.
  LONGLONG t = DayNumber(m_iYear, m_iMonth, m_iDay) * 86400 + m_iHour * 3600 + m_iMinute * 60 + m_iSecond -
               (LONGLONG)m_iZone * 60;
  // Calendar time holds 1970 to early 2106: dates outside clamp to its ends (all ones is
  // the failure value, so the last second is one before it).
  if (t <= 0) return 0;
  if (t >= 0xFFFFFFFFLL) return 0xFFFFFFFEu;
  return (DWORD)t;
}

void DwDateTime::FromCalendarTime(DWORD dwTime) {
  LONGLONG days = dwTime / 86400;
  DWORD dwSeconds = dwTime % 86400;
  // Gregorian date of a day count from 1970 (inverse of DayNumber).
  LONGLONG z = days + 719468;
  LONGLONG era = z / 146097;
  LONGLONG doe = z - era * 146097;
  LONGLONG yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  LONGLONG doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  LONGLONG mp = (5 * doy + 2) / 153;
  int iDay = (int)(doy - (153 * mp + 2) / 5 + 1);
  int iMonth = (int)(mp < 10 ? mp + 3 : mp - 9);
  int iYear = (int)(yoe + era * 400 + (iMonth <= 2 ? 1 : 0));
  m_iYear = iYear;
  m_iMonth = iMonth;
  m_iDay = iDay;
  m_iHour = (int)(dwSeconds / 3600);
  m_iMinute = (int)(dwSeconds / 60 % 60);
  m_iSecond = (int)(dwSeconds % 60);
  m_iZone = 0;
  m_zoneName = DwString();
  SetModified();
}

int DwDateTime::DayOfWeek() const {
  LONGLONG days = DayNumber(m_iYear, m_iMonth, m_iDay);
  // Before 1970 the day count is negative, and % can then give a negative remainder, which is why
  // 7 is added.
  int iDow = (int)((days + 4) % 7);  // 1970-01-01 was a Thursday
  return iDow < 0 ? iDow + 7 : iDow;
}

void DwDateTime::Assemble() {
  if (!m_bModified) return;
  char ach[128];
  int iZone = m_iZone < 0 ? -m_iZone : m_iZone;
  // Keeps the index into the month table in range. A month outside 1 to 12 is written as Jan.
  int iMonth = (m_iMonth >= 1 && m_iMonth <= 12) ? m_iMonth : 1;
  // For 1970-01-01 00:00:00 with zone -330, this writes "Thu, 1 Jan 1970 00:00:00 -0530".
  int n = snprintf(ach, sizeof(ach), "%s, %d %s %4d %02d:%02d:%02d %c%02d%02d", g_apszWeekdays[DayOfWeek()], m_iDay,
                   g_apszMonths[iMonth - 1], m_iYear, m_iHour, m_iMinute, m_iSecond, m_iZone < 0 ? '-' : '+',
                   iZone / 60, iZone % 60);
  // snprintf returns the length it would have written, so the length is clamped to the 127 bytes
  // that fit.
  DwString text(ach, n < 0 ? 0 : (DWORD)(n < (int)sizeof(ach) ? n : (int)sizeof(ach) - 1));
  if (!m_zoneName.empty()) {
    text.append(" (", 2);
    text.append(m_zoneName.data(), m_zoneName.length());
    text.append(")", 1);
  }
  m_string = text;
  m_bModified = false;
}

void DwDateTime::SetDate(int iYear, int iMonth, int iDay) {
  // The setters store their values unchecked and mark the date modified; the text is rebuilt only
  // by Assemble.
  m_iYear = iYear;
  m_iMonth = iMonth;
  m_iDay = iDay;
  SetModified();
}

void DwDateTime::SetTime(int iHour, int iMinute, int iSecond) {
  m_iHour = iHour;
  m_iMinute = iMinute;
  m_iSecond = iSecond;
  SetModified();
}

void DwDateTime::SetZone(int iMinutes, const DwString& zoneName) {
  m_iZone = iMinutes;
  m_zoneName = zoneName;
  SetModified();
}
