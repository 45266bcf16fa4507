// The text of a record, field by field.
#include <gtest/gtest.h>

#include "CvFileLog.h"
#include "zel/text.h"

namespace {

// Every other SYSTEMTIME field stays zero; the record prints this date month first, as 03/07/2007.
SYSTEMTIME At(WORD hour, WORD minute, WORD second = 9) {
  SYSTEMTIME t = {};
  t.wYear = 2007;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

std::string Record(const SYSTEMTIME& time, DWORD severity, DWORD options, const char16_t* message,
                   const char16_t* module = u"zeloeplg.dll", const char16_t* source = u".\\ZelCommand",
                   const char16_t* function = u"OnMarkAsSpam") {
  LPWSTR record = nullptr;
  DWORD cch = 0;
  EXPECT_EQ(BuildLogRecord(time, severity, module, 1234, 5678, source, 102, function, message, options, &record, &cch),
            ERROR_SUCCESS);
  std::u16string text(record, cch);
  HeapFree(GetProcessHeap(), 0, record);
  return zel::ToUtf8(text);
}

// Options 16 alone add only the module field, right-aligned in 15 places; severity 4 gives
// "(Error)".
TEST(LogRecord, DefaultOptionsMatchTheDocumentedLine) {
  EXPECT_EQ(Record(At(14, 5), 4, 16, u"Mark Messages as Spam failed"),
            "03/07/2007 02:05:09 PM$ -- (Error)$ [   zeloeplg.dll]$ Mark Messages as Spam failed\r\n");
}

// 61 sets bits 32, 16, 8, 4 and 1; the fields come out module, ids, source, function, whatever the
// order of the bits.
TEST(LogRecord, AllFieldsInTheirOrder) {
  EXPECT_EQ(Record(At(14, 5), 4, 61, u"Mark Messages as Spam failed"),
            "03/07/2007 02:05:09 PM$ -- (Error)$ [   zeloeplg.dll]$ [PID: 1234 TID: 5678]$ "
            "[          ZelCommand:  102]$ [                            OnMarkAsSpam()]$ Mark Messages as Spam failed\r\n");
}

// Hour 0 prints as "00" with AM rather than 12, and 12 stays 12 with PM; the first 23 characters
// run through the "$" after AM or PM.
TEST(LogRecord, TwelveHourClock) {
  struct Case {
    WORD hour, minute;
    const char* stamp;
  } cases[] = {
      {0, 5, "03/07/2007 00:05:09 AM$"},  {11, 59, "03/07/2007 11:59:09 AM$"},
      {12, 30, "03/07/2007 12:30:09 PM$"}, {13, 0, "03/07/2007 01:00:09 PM$"},
      {23, 59, "03/07/2007 11:59:09 PM$"},
  };
  for (const auto& c : cases) EXPECT_EQ(Record(At(c.hour, c.minute), 1, 0, u"m").substr(0, 23), c.stamp);
}

// Options 0 leave only the time and severity; severities 0 and 6, outside the named range, both
// print empty parentheses.
TEST(LogRecord, SeverityWords) {
  const char* words[] = {"()", "(Normal)", "(Warning)", "(Information)", "(Error)", "(Critical)", "()"};
  for (DWORD s = 0; s <= 6; ++s)
    EXPECT_EQ(Record(At(9, 0), s, 0, u"m"), std::string("03/07/2007 09:00:09 AM$ -- ") + words[s] + "$ m\r\n");
}

TEST(LogRecord, FieldsAreCutAndRightAligned) {
  // A 20-character module keeps its first 15; an 8-character function gets 32 spaces.
  std::string r = Record(At(9, 0), 4, 16 | 32, u"m", u"abcdefghijklmnopqrst", nullptr, u"Function");
  EXPECT_NE(r.find("[abcdefghijklmno]$ "), std::string::npos) << r;
  EXPECT_NE(r.find("[" + std::string(32, ' ') + "Function()]$ m"), std::string::npos) << r;
  // The source field keeps the name after the last backslash, cut to 20.
  r = Record(At(9, 0), 4, 8, u"m", nullptr, u"C:\\src\\a_very_long_source_file_name.cpp");
  EXPECT_NE(r.find("[a_very_long_source_f:  102]$ m"), std::string::npos) << r;
  // Wide process and thread ids are not cut.
  LPWSTR record = nullptr;
  DWORD cch = 0;
  // Options 4 alone add only the ids: seven digits widen the process id field, while the thread id
  // is padded to five places.
  ASSERT_EQ(BuildLogRecord(At(9, 0), 4, u"x", 1234567, 7, nullptr, 0, nullptr, u"m", 4, &record, &cch), ERROR_SUCCESS);
  EXPECT_NE(zel::ToUtf8(std::u16string(record, cch)).find("[PID:1234567 TID:    7]$ m"), std::string::npos);
  HeapFree(GetProcessHeap(), 0, record);
}

// Options 8 with a null source still emit the field's separating space, hence two spaces before
// the message.
TEST(LogRecord, MissingSourceLeavesAnEmptyFieldWithItsSpace) {
  EXPECT_EQ(Record(At(9, 0), 4, 8, u"m", nullptr, nullptr), "03/07/2007 09:00:09 AM$ -- (Error)$  m\r\n");
}

// Only a message ending in '\n' counts as ended; a lone '\r' at the end still gets "\r\n"
// appended.
TEST(LogRecord, LineEndOnlyWhenTheMessageHasNone) {
  EXPECT_EQ(Record(At(9, 0), 4, 0, u"done\r\n"), "03/07/2007 09:00:09 AM$ -- (Error)$ done\r\n");
  EXPECT_EQ(Record(At(9, 0), 4, 0, u"done\n"), "03/07/2007 09:00:09 AM$ -- (Error)$ done\n");
  EXPECT_EQ(Record(At(9, 0), 4, 0, u"done\r"), "03/07/2007 09:00:09 AM$ -- (Error)$ done\r\r\n");
}

}  // namespace
