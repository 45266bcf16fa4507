// Date, Resent-Date and the date of a Received line: an RFC 822 date and time with its zone,
// and its conversion to calendar time (seconds since 1970-01-01 UTC).
#pragma once

#include "DwFieldBody.h"

class DwDateTime : public DwFieldBody {
 public:
  DwDateTime();
  DwDateTime(const DwDateTime& other);
  DwDateTime(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwDateTime() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  int Year() const { return m_iYear; }
  int Month() const { return m_iMonth; }  // 1 to 12
  int Day() const { return m_iDay; }
  int Hour() const { return m_iHour; }
  int Minute() const { return m_iMinute; }
  int Second() const { return m_iSecond; }
  int Zone() const { return m_iZone; }  // offset from UTC in minutes
  const DwString& ZoneName() const { return m_zoneName; }
  int DayOfWeek() const;  // 0 Sunday to 6 Saturday

  void SetDate(int iYear, int iMonth, int iDay);
  void SetTime(int iHour, int iMinute, int iSecond);
  void SetZone(int iMinutes, const DwString& zoneName);

  // Seconds since 1970-01-01 00:00:00 UTC; earlier dates give 0, dates past 0xFFFFFFFE
  // seconds give 0xFFFFFFFE (all ones is kept for no date).
  DWORD AsCalendarTime() const;
  // Sets the date and time in UTC (zone 0, no zone name).
  void FromCalendarTime(DWORD dwTime);

  // Days from 1970-01-01 to the given date (the Julian day number minus 2440588).
  static LONGLONG DayNumber(int iYear, int iMonth, int iDay);

 private:
  void SetEpoch();
  BOOL ParseText(char* psz);

  int m_iYear;
  int m_iMonth;
  int m_iDay;
  int m_iHour;
  int m_iMinute;
  int m_iSecond;
  int m_iZone;
  DwString m_zoneName;
};
