// DwString: the byte string of the MIME library. Copies and substrings share one
// reference-counted buffer record and copy it only when one of them changes (copy-on-write),
// so that a parsed message keeps every node's text inside the one buffer it was read from.
#pragma once

#include "win/windows.h"

// The shared buffer record. Its count changes only by atomic increment and decrement; the
// release that takes it to 0 frees the record together with its buffer.
struct DwStringRep {
  DWORD m_dwSize;  // capacity of m_pBuffer in bytes
  char* m_pBuffer;
  LONG m_lRefCount;
};

class DwString {
 public:
  static constexpr DWORD npos = 0xFFFFFFFF;

  DwString();
  DwString(const DwString& str);
  // Takes over the buffer without touching its count; str is left empty.
  DwString(DwString&& str) noexcept;
  DwString(const DwString& str, DWORD dwPos, DWORD dwLen = npos);
  DwString(const char* psz);
  DwString(const char* pBuf, DWORD cbBuf);
  DwString(DWORD n, char c);
  virtual ~DwString();

  virtual const char* ClassName() const;
  // Two slots kept free, so that the table of virtual operations keeps its size.
  virtual void Reserved1() {}
  virtual void Reserved2() {}

  DwString& operator=(const DwString& str) { return assign(str); }
  DwString& operator=(DwString&& str) noexcept;
  DwString& operator=(const char* psz) { return assign(psz); }

  DwString& assign(const DwString& str);
  DwString& assign(const DwString& str, DWORD dwPos, DWORD dwLen);
  DwString& assign(const char* psz);
  DwString& assign(const char* pBuf, DWORD cbBuf);
  DwString& assign(DWORD n, char c);

  DwString& append(const DwString& str);
  DwString& append(const DwString& str, DWORD dwPos, DWORD dwLen);
  DwString& append(const char* psz);
  DwString& append(const char* pBuf, DWORD cbBuf);
  DwString& append(DWORD n, char c);
  DwString& operator+=(const DwString& str) { return append(str); }
  DwString& operator+=(const char* psz) { return append(psz); }
  DwString& operator+=(char c) { return append(1, c); }

  DwString& insert(DWORD dwPos, const char* pBuf, DWORD cbBuf) { return replace(dwPos, 0, pBuf, cbBuf); }
  DwString& insert(DWORD dwPos, const DwString& str);
  DwString& erase(DWORD dwPos = 0, DWORD dwLen = npos) { return replace(dwPos, dwLen, nullptr, 0); }

  // Replaces dwLen bytes at dwPos (both clamped to the string) by the given bytes.
  DwString& replace(DWORD dwPos, DWORD dwLen, const char* pBuf, DWORD cbBuf);
  DwString& replace(DWORD dwPos, DWORD dwLen, DWORD n, char c);
  DwString& replace(DWORD dwPos, DWORD dwLen, const DwString& str);

  DwString substr(DWORD dwPos = 0, DWORD dwLen = npos) const { return DwString(*this, dwPos, dwLen); }

  // Positions, or npos (-1) when absent.
  DWORD find(char c, DWORD dwPos = 0) const;
  DWORD find(const char* psz, DWORD dwPos = 0) const;
  DWORD rfind(char c, DWORD dwPos = npos) const;
  DWORD find_first_of(const char* pszSet, DWORD dwPos = 0) const;
  DWORD find_first_not_of(const char* pszSet, DWORD dwPos = 0) const;

  // The byte at dwPos; past the end, the NUL of an empty static text.
  const char& operator[](DWORD dwPos) const;
  char at(DWORD dwPos) const { return (*this)[dwPos]; }

  DWORD length() const { return m_dwLength; }
  DWORD size() const { return m_dwLength; }
  BOOL empty() const { return m_dwLength == 0; }
  DWORD capacity() const { return m_pRep->m_dwSize; }
  void clear() { assign("", 0); }

  // The bytes, not NUL-terminated.
  const char* data() const { return m_pRep->m_pBuffer + m_dwStart; }
  // The bytes with a NUL behind them. A shared buffer is first copied, so the pointer is
  // valid until this string changes or is destroyed.
  const char* c_str() const;

  // Byte-value order; a shorter equal prefix sorts first.
  int compare(const DwString& str) const;
  int compare(const char* psz) const;
  // The same through DwToLower ('A' to 'Z' only).
  int CompareNoCase(const DwString& str) const;
  int CompareNoCase(const char* psz) const;
  int CompareNoCase(const char* pBuf, DWORD cbBuf) const;
  BOOL EqualsNoCase(const char* psz) const { return CompareNoCase(psz) == 0; }

  // Whether this string and str use the same buffer record (for tests and diagnostics).
  BOOL SharesBufferWith(const DwString& str) const { return m_pRep == str.m_pRep; }

 private:
  void Share(DwStringRep* pRep, DWORD dwStart, DWORD dwLength);
  void ReplaceBytes(DWORD dwPos, DWORD dwLen, const char* pBuf, DWORD cbBuf, char cFill);
  BOOL IsShared() const;

  DwStringRep* m_pRep;
  DWORD m_dwStart;
  DWORD m_dwLength;
};

inline bool operator==(const DwString& a, const DwString& b) { return a.compare(b) == 0; }
inline bool operator==(const DwString& a, const char* b) { return a.compare(b) == 0; }
inline bool operator!=(const DwString& a, const DwString& b) { return a.compare(b) != 0; }
inline bool operator!=(const DwString& a, const char* b) { return a.compare(b) != 0; }
inline bool operator<(const DwString& a, const DwString& b) { return a.compare(b) < 0; }

// The capacity that a buffer for cbNeeded bytes gets: 16, or 16 doubled until it is at
// least cbNeeded.
DWORD DwStringCapacityFor(DWORD cbNeeded);
