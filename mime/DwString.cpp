// DwString: buffer records, sharing and copy-on-write. A record is one allocation, the
// record header followed by its buffer; a string changes its bytes in place only while it
// is the record's single owner and the result fits, and otherwise builds a new record.
#include "DwString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "CharClass.h"

namespace {

// The record of every empty string. A fresh record per empty string would cost an
// allocation for each of the many empty texts of a parsed tree; this one is never counted
// and never freed, so that it always reads as shared and is never written: the first change
// of an empty string builds a record of its own, as a change of any shared string does. It
// also stands in when a record cannot be allocated.
char g_achEmpty[16] = {};
DwStringRep g_emptyRep = {sizeof(g_achEmpty), g_achEmpty, 0x40000000};

const char g_chPastEnd = 0;

void AddRef(DwStringRep* pRep) {
  if (pRep == &g_emptyRep) return;
  std::atomic_ref<LONG>(pRep->m_lRefCount).fetch_add(1, std::memory_order_relaxed);
}

void Release(DwStringRep* pRep) {
  if (pRep == &g_emptyRep) return;
  if (std::atomic_ref<LONG>(pRep->m_lRefCount).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    free(pRep);
  }
}

// A record with a NUL-filled first byte and count 1, or null when out of memory.
DwStringRep* NewRep(DWORD dwCapacity) {
  DwStringRep* pRep = (DwStringRep*)malloc(sizeof(DwStringRep) + (size_t)dwCapacity);
  if (pRep == nullptr) return nullptr;
  pRep->m_dwSize = dwCapacity;
  pRep->m_pBuffer = (char*)(pRep + 1);
  pRep->m_pBuffer[0] = 0;
  pRep->m_lRefCount = 1;
  return pRep;
}

DwStringRep* NewEmptyRep() { return &g_emptyRep; }

DWORD ClampedLength(size_t cb) { return cb > 0xFFFFFFF0u ? 0xFFFFFFF0u : (DWORD)cb; }

int CompareBytes(const char* pA, DWORD cbA, const char* pB, DWORD cbB) {
  DWORD cb = cbA < cbB ? cbA : cbB;
  int r = cb ? memcmp(pA, pB, cb) : 0;
  if (r != 0) return r;
  return cbA < cbB ? -1 : (cbA > cbB ? 1 : 0);
}

int CompareBytesNoCase(const char* pA, DWORD cbA, const char* pB, DWORD cbB) {
  DWORD cb = cbA < cbB ? cbA : cbB;
  int r = DwStrncasecmp(pA, pB, cb);
  if (r != 0) return r;
  return cbA < cbB ? -1 : (cbA > cbB ? 1 : 0);
}

}  // namespace

DWORD DwStringCapacityFor(DWORD cbNeeded) {
  DWORD dwCapacity = 16;
  while (dwCapacity < cbNeeded) {
    if (dwCapacity >= 0x80000000u) return cbNeeded;
    dwCapacity <<= 1;
  }
  return dwCapacity;
}

DwString::DwString() : m_pRep(NewEmptyRep()), m_dwStart(0), m_dwLength(0) {}

DwString::DwString(const DwString& str) : m_pRep(str.m_pRep), m_dwStart(str.m_dwStart), m_dwLength(str.m_dwLength) {
  AddRef(m_pRep);
}

DwString::DwString(DwString&& str) noexcept
    : m_pRep(str.m_pRep), m_dwStart(str.m_dwStart), m_dwLength(str.m_dwLength) {
  str.m_pRep = &g_emptyRep;
  str.m_dwStart = 0;
  str.m_dwLength = 0;
}

DwString& DwString::operator=(DwString&& str) noexcept {
  if (this != &str) {
    Release(m_pRep);
    m_pRep = str.m_pRep;
    m_dwStart = str.m_dwStart;
    m_dwLength = str.m_dwLength;
    str.m_pRep = &g_emptyRep;
    str.m_dwStart = 0;
    str.m_dwLength = 0;
  }
  return *this;
}

DwString::DwString(const DwString& str, DWORD dwPos, DWORD dwLen) {
  if (dwPos > str.m_dwLength) dwPos = str.m_dwLength;
  if (dwLen > str.m_dwLength - dwPos) dwLen = str.m_dwLength - dwPos;
  if (dwLen == 0) {
    // An empty substring must not keep a large buffer alive.
    m_pRep = NewEmptyRep();
    m_dwStart = 0;
    m_dwLength = 0;
    return;
  }
  m_pRep = str.m_pRep;
  m_dwStart = str.m_dwStart + dwPos;
  m_dwLength = dwLen;
  AddRef(m_pRep);
}

DwString::DwString(const char* psz) : m_pRep(NewEmptyRep()), m_dwStart(0), m_dwLength(0) {
  if (psz) assign(psz, ClampedLength(strlen(psz)));
}

DwString::DwString(const char* pBuf, DWORD cbBuf) : m_pRep(NewEmptyRep()), m_dwStart(0), m_dwLength(0) {
  if (pBuf) assign(pBuf, cbBuf);
}

DwString::DwString(DWORD n, char c) : m_pRep(NewEmptyRep()), m_dwStart(0), m_dwLength(0) {
  assign(n, c);
}

DwString::~DwString() { Release(m_pRep); }

const char* DwString::ClassName() const { return "DwString"; }

void DwString::Share(DwStringRep* pRep, DWORD dwStart, DWORD dwLength) {
  AddRef(pRep);  // first, so that sharing with oneself keeps the record alive
  Release(m_pRep);
  m_pRep = pRep;
  m_dwStart = dwStart;
  m_dwLength = dwLength;
}

BOOL DwString::IsShared() const {
  return std::atomic_ref<LONG>(m_pRep->m_lRefCount).load(std::memory_order_acquire) >= 2;
}

DwString& DwString::assign(const DwString& str) {
  if (this != &str) Share(str.m_pRep, str.m_dwStart, str.m_dwLength);
  return *this;
}

DwString& DwString::assign(const DwString& str, DWORD dwPos, DWORD dwLen) {
  DwString sub(str, dwPos, dwLen);
  return assign(sub);
}

DwString& DwString::assign(const char* psz) {
  return assign(psz, psz ? ClampedLength(strlen(psz)) : 0);
}

DwString& DwString::assign(const char* pBuf, DWORD cbBuf) {
  return replace(0, m_dwLength, pBuf, pBuf ? cbBuf : 0);
}

DwString& DwString::assign(DWORD n, char c) { return replace(0, m_dwLength, n, c); }

DwString& DwString::append(const DwString& str) {
  if (m_dwLength == 0) return assign(str);  // nothing to keep: share instead of copying
  return replace(m_dwLength, 0, str.data(), str.m_dwLength);
}

DwString& DwString::append(const DwString& str, DWORD dwPos, DWORD dwLen) {
  DwString sub(str, dwPos, dwLen);
  return append(sub);
}

DwString& DwString::append(const char* psz) {
  return psz ? replace(m_dwLength, 0, psz, ClampedLength(strlen(psz))) : *this;
}

DwString& DwString::append(const char* pBuf, DWORD cbBuf) {
  return pBuf ? replace(m_dwLength, 0, pBuf, cbBuf) : *this;
}

DwString& DwString::append(DWORD n, char c) { return replace(m_dwLength, 0, n, c); }

DwString& DwString::insert(DWORD dwPos, const DwString& str) {
  return replace(dwPos, 0, str.data(), str.m_dwLength);
}

DwString& DwString::replace(DWORD dwPos, DWORD dwLen, const char* pBuf, DWORD cbBuf) {
  if (pBuf == nullptr) cbBuf = 0;
  ReplaceBytes(dwPos, dwLen, pBuf, cbBuf, 0);
  return *this;
}

DwString& DwString::replace(DWORD dwPos, DWORD dwLen, DWORD n, char c) {
  ReplaceBytes(dwPos, dwLen, nullptr, n, c);
  return *this;
}

DwString& DwString::replace(DWORD dwPos, DWORD dwLen, const DwString& str) {
  return replace(dwPos, dwLen, str.data(), str.m_dwLength);
}

// The one editing routine: replaces [dwPos, dwPos + dwLen) by cbNew bytes, taken from pNew
// or, when pNew is null, cbNew copies of cFill.
void DwString::ReplaceBytes(DWORD dwPos, DWORD dwLen, const char* pNew, DWORD cbNew, char cFill) {
  if (dwPos > m_dwLength) dwPos = m_dwLength;
  if (dwLen > m_dwLength - dwPos) dwLen = m_dwLength - dwPos;
  DWORD cbKept = m_dwLength - dwLen;
  // start + new length + 1 must still fit in 32 bits.
  DWORD cbRoom = 0xFFFFFFFFu - 1 - m_dwStart - cbKept;
  if (cbNew > cbRoom) cbNew = cbRoom;
  DWORD cbTail = m_dwLength - dwPos - dwLen;
  DWORD dwNewLength = cbKept + cbNew;

  char* pBuf = m_pRep->m_pBuffer;
  BOOL bOverlaps = pNew && pNew + cbNew > pBuf && pNew < pBuf + m_pRep->m_dwSize;
  if (!IsShared() && dwNewLength < m_pRep->m_dwSize && !bOverlaps) {
    if (m_dwStart + dwNewLength >= m_pRep->m_dwSize) {
      memmove(pBuf, pBuf + m_dwStart, m_dwLength);
      m_dwStart = 0;
    }
    char* p = pBuf + m_dwStart;
    if (cbTail && cbNew != dwLen) memmove(p + dwPos + cbNew, p + dwPos + dwLen, cbTail);
    if (pNew) {
      if (cbNew) memcpy(p + dwPos, pNew, cbNew);
    } else if (cbNew) {
      memset(p + dwPos, cFill, cbNew);
    }
    m_dwLength = dwNewLength;
    p[dwNewLength] = 0;
    return;
  }

  DwStringRep* pRep = NewRep(DwStringCapacityFor(dwNewLength + 1));
  if (pRep == nullptr) return;  // out of memory: the string stays as it was
  char* p = pRep->m_pBuffer;
  const char* pOld = data();
  if (dwPos) memcpy(p, pOld, dwPos);
  if (pNew) {
    if (cbNew) memcpy(p + dwPos, pNew, cbNew);
  } else if (cbNew) {
    memset(p + dwPos, cFill, cbNew);
  }
  if (cbTail) memcpy(p + dwPos + cbNew, pOld + dwPos + dwLen, cbTail);
  p[dwNewLength] = 0;
  Release(m_pRep);
  m_pRep = pRep;
  m_dwStart = 0;
  m_dwLength = dwNewLength;
}

const char* DwString::c_str() const {
  if (m_pRep == &g_emptyRep) return g_achEmpty;  // already NUL, never written
  DwString* self = const_cast<DwString*>(this);
  if (IsShared()) {
    DwStringRep* pRep = NewRep(DwStringCapacityFor(m_dwLength + 1));
    if (pRep == nullptr) return &g_chPastEnd;
    if (m_dwLength) memcpy(pRep->m_pBuffer, data(), m_dwLength);
    Release(m_pRep);
    self->m_pRep = pRep;
    self->m_dwStart = 0;
  }
  char* p = m_pRep->m_pBuffer + m_dwStart;
  p[m_dwLength] = 0;
  return p;
}

const char& DwString::operator[](DWORD dwPos) const {
  return dwPos < m_dwLength ? data()[dwPos] : g_chPastEnd;
}

DWORD DwString::find(char c, DWORD dwPos) const {
  if (dwPos >= m_dwLength) return npos;
  const char* p = data();
  const void* pHit = memchr(p + dwPos, c, m_dwLength - dwPos);
  return pHit ? (DWORD)((const char*)pHit - p) : npos;
}

DWORD DwString::find(const char* psz, DWORD dwPos) const {
  if (psz == nullptr) return npos;
  size_t cb = strlen(psz);
  if (dwPos > m_dwLength || cb > m_dwLength - dwPos) return npos;
  if (cb == 0) return dwPos;
  size_t pos = std::string_view(data(), m_dwLength).find(std::string_view(psz, cb), dwPos);
  return pos == std::string_view::npos ? npos : (DWORD)pos;
}

DWORD DwString::rfind(char c, DWORD dwPos) const {
  if (m_dwLength == 0) return npos;
  if (dwPos >= m_dwLength) dwPos = m_dwLength - 1;
  const char* p = data();
  for (DWORD i = dwPos + 1; i-- > 0;) {
    if (p[i] == c) return i;
  }
  return npos;
}

DWORD DwString::find_first_of(const char* pszSet, DWORD dwPos) const {
  if (pszSet == nullptr) return npos;
  const char* p = data();
  for (DWORD i = dwPos; i < m_dwLength; ++i) {
    if (p[i] != 0 && strchr(pszSet, p[i])) return i;
  }
  return npos;
}

DWORD DwString::find_first_not_of(const char* pszSet, DWORD dwPos) const {
  const char* p = data();
  for (DWORD i = dwPos; i < m_dwLength; ++i) {
    if (p[i] == 0 || pszSet == nullptr || !strchr(pszSet, p[i])) return i;
  }
  return npos;
}

int DwString::compare(const DwString& str) const {
  return CompareBytes(data(), m_dwLength, str.data(), str.m_dwLength);
}

int DwString::compare(const char* psz) const {
  return CompareBytes(data(), m_dwLength, psz ? psz : "", psz ? ClampedLength(strlen(psz)) : 0);
}

int DwString::CompareNoCase(const DwString& str) const {
  return CompareBytesNoCase(data(), m_dwLength, str.data(), str.m_dwLength);
}

int DwString::CompareNoCase(const char* psz) const {
  return CompareBytesNoCase(data(), m_dwLength, psz ? psz : "", psz ? ClampedLength(strlen(psz)) : 0);
}

int DwString::CompareNoCase(const char* pBuf, DWORD cbBuf) const {
  return CompareBytesNoCase(data(), m_dwLength, pBuf ? pBuf : "", pBuf ? cbBuf : 0);
}
