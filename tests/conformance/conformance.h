// The conformance checks: small programs written against Win32 alone, each stating a
// documented behaviour that the add-in relies on. The same sources build against our
// platform and, with MinGW-w64, as a Windows program that runs under Wine; each check
// prints its answer, so that the two can be read side by side (./zel conformance).
#pragma once

#include <cstdio>
#include <string>

#include "win/windows.h"

namespace conformance {

// One check's record: every step names what it looked at, with the value found; a value
// other than the documented one marks the check failed and shows what was expected.
class Check {
 public:
  void Expect(const char* what, long long found, long long documented) {
    Note(what, found);
    if (found != documented) Fail(std::to_string(documented));
  }
  void ExpectText(const char* what, const std::string& found, const std::string& documented) {
    Note(what, found);
    if (found != documented) Fail(documented);
  }
  void Note(const char* what, long long value) { Note(what, std::to_string(value)); }
  void Note(const char* what, const std::string& value) {
    if (!m_answer.empty()) m_answer += ' ';
    m_answer += what;
    m_answer += '=';
    m_answer += value;
  }
  bool Passed() const { return m_passed; }
  const std::string& Answer() const { return m_answer; }

 private:
  void Fail(const std::string& documented) {
    m_passed = false;
    m_answer += "(want " + documented + ")";
  }
  bool m_passed = true;
  std::string m_answer;
};

typedef void (*CheckFunction)(Check& check);

struct Registration {
  Registration(const char* name, CheckFunction run);
};

// A second process of the suite's own program runs the child role `role` with one
// number and answers with its exit code; -1 when it could not be started.
typedef int (*ChildFunction)(unsigned value);
struct ChildRole {
  ChildRole(const char* role, ChildFunction run);
};
int RunChild(const char* role, unsigned value);

// A path in the temporary folder, named for the calling process (so that runs of the
// suite never meet) and the given leaf.
typedef std::basic_string<WCHAR> WideString;
WideString TempPath(const char* leaf);

// Registers a window class of the program's module with the given procedure.
void RegisterWindowClass(const WCHAR* name, WNDPROC proc);

// Runs the calling thread's queued messages until none is left.
void Pump();

}  // namespace conformance

#define CONFORMANCE_CHECK(name)                                                         \
  static void name(conformance::Check& check);                                          \
  static const conformance::Registration name##_registration(#name, name);              \
  static void name(conformance::Check& check)

#define CONFORMANCE_CHILD(name)                                           \
  static int name(unsigned value);                                        \
  static const conformance::ChildRole name##_role(#name, name);           \
  static int name(unsigned value)
