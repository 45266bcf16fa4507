// Typed, optionally enciphered values in private-profile files ("log.ini").
#include "ProfileValueStore.h"

#include "win/strsafe.h"

namespace {

const BYTE kMagic[4] = {'C', 'V', 'R', 'G'};
const DWORD kNameCch = 512;

// The cipher key is a machine setting, not a constant of the code: the installation
// writes it under this key; values cannot be enciphered or deciphered without it.
LPCWSTR const kKeyPath = W("SOFTWARE\\Corvane\\CVLOGS");
LPCWSTR const kKeyValue = W("ValueKey");
const DWORD kMaxKeyBytes = 256;

struct CipherKey {
  BYTE ab[kMaxKeyBytes];
  DWORD cb;
  BYTE abSchedule[256];  // RC4's state after the key schedule over the key
};

void ScheduleKey(CipherKey* pKey);

// Reads the key once per process; a missing key is looked up again next time, so a
// key installed later is found.
BOOL GetCipherKey(CipherKey* pKey) {
  static CipherKey sKey;
  static LONG volatile sLoaded = 0;
  if (InterlockedCompareExchange(&sLoaded, 0, 0) == 2) {
    *pKey = sKey;
    return TRUE;
  }
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return FALSE;
  WCHAR szKey[kMaxKeyBytes + 1];
  DWORD dwType = 0, cbKey = sizeof(szKey) - sizeof(WCHAR);
  LONG lResult = RegQueryValueExW(hKey, kKeyValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szKey), &cbKey);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || dwType != REG_SZ) return FALSE;
  szKey[cbKey / sizeof(WCHAR)] = 0;
  CipherKey key;
  key.cb = 0;
  for (DWORD i = 0; szKey[i]; ++i) {
    if (szKey[i] > 0x7F) return FALSE;  // the key is ASCII text, used without its terminator
    key.ab[key.cb++] = static_cast<BYTE>(szKey[i]);
  }
  if (key.cb == 0) return FALSE;
  ScheduleKey(&key);
  if (InterlockedCompareExchange(&sLoaded, 1, 0) == 0) {
    sKey = key;
    InterlockedExchange(&sLoaded, 2);
  }
  *pKey = key;
  return TRUE;
}

// RC4's output function, started from the state its key schedule left (the schedule
// depends on the key alone, so it runs once per key: every value starts afresh from it).
struct Rc4 {
  BYTE s[256];
  BYTE i = 0, j = 0;
  explicit Rc4(const CipherKey& key) {
    for (int n = 0; n < 256; ++n) s[n] = key.abSchedule[n];
  }
  BYTE Next() {
    i = static_cast<BYTE>(i + 1);
    j = static_cast<BYTE>(j + s[i]);
    BYTE t = s[i];
    s[i] = s[j];
    s[j] = t;
    return s[static_cast<BYTE>(s[i] + s[j])];
  }
};

// RC4's key schedule.
void ScheduleKey(CipherKey* pKey) {
  BYTE* s = pKey->abSchedule;
  for (int n = 0; n < 256; ++n) s[n] = static_cast<BYTE>(n);
  BYTE k = 0;
  for (int n = 0; n < 256; ++n) {
    k = static_cast<BYTE>(k + s[n] + pKey->ab[n % pKey->cb]);
    BYTE t = s[n];
    s[n] = s[k];
    s[k] = t;
  }
}

BOOL Md5(const BYTE* pbData, DWORD cbData, BYTE abDigest[16]) {
  HCRYPTPROV hProv = 0;
  HCRYPTHASH hHash = 0;
  BOOL bOk = FALSE;
  if (CryptAcquireContextW(&hProv, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    if (CryptCreateHash(hProv, CALG_MD5, 0, 0, &hHash)) {
      DWORD cbDigest = 16;
      bOk = CryptHashData(hHash, pbData, cbData, 0) && CryptGetHashParam(hHash, HP_HASHVAL, abDigest, &cbDigest, 0);
      CryptDestroyHash(hHash);
    }
    CryptReleaseContext(hProv, 0);
  }
  return bOk;
}

// The text of a plain number: at most 19 characters, decimal digits after an optional
// minus sign, and a value of 32 bits. A negative number stands for its two's complement
// ("-1" is 0xFFFFFFFF), as a signed conversion writes a DWORD.
const DWORD kMaxNumberCch = 19;

BOOL ParseNumberText(LPCSTR pszText, DWORD* pdwValue) {
  BOOL bNegative = pszText[0] == '-';
  LPCSTR p = pszText + (bNegative ? 1 : 0);
  if (!*p) return FALSE;
  const ULONGLONG ullLimit = bNegative ? 0x80000000ull : 0xFFFFFFFFull;
  ULONGLONG ullValue = 0;
  DWORD cch = bNegative ? 1 : 0;
  for (; *p; ++p, ++cch) {
    if (*p < '0' || *p > '9' || cch >= kMaxNumberCch) return FALSE;
    ullValue = ullValue * 10 + static_cast<ULONGLONG>(*p - '0');
    if (ullValue > ullLimit) return FALSE;  // also keeps the product below 2^64
  }
  *pdwValue = bNegative ? static_cast<DWORD>(0x100000000ull - ullValue) : static_cast<DWORD>(ullValue);
  return TRUE;
}

BOOL ToAnsi(LPCWSTR pszText, LPSTR pszOut, int cbOut) {
  BOOL bDefaultUsed = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszText, -1, pszOut, cbOut, nullptr, &bDefaultUsed);
  return n > 0 && !bDefaultUsed;
}

}  // namespace

BOOL EncipherProfileValue(BYTE* pbData, DWORD cbData) {
  CipherKey key;
  if (!GetCipherKey(&key)) return FALSE;
  Rc4 rc4(key);
  BYTE f = rc4.Next();
  for (DWORD n = 0; n < cbData; ++n) {
    f ^= pbData[n];
    BYTE a = rc4.Next();
    BYTE b = rc4.Next();
    pbData[n] = static_cast<BYTE>((f ^ a) + b);
  }
  return TRUE;
}

BOOL DecipherProfileValue(BYTE* pbData, DWORD cbData) {
  CipherKey key;
  if (!GetCipherKey(&key)) return FALSE;
  Rc4 rc4(key);
  BYTE f = rc4.Next();
  for (DWORD n = 0; n < cbData; ++n) {
    BYTE a = rc4.Next();
    BYTE b = rc4.Next();
    BYTE p = static_cast<BYTE>(static_cast<BYTE>(pbData[n] - b) ^ a ^ f);
    f ^= p;
    pbData[n] = p;
  }
  return TRUE;
}

ProfileValueStore::ProfileValueStore(LPCWSTR pszFilePath) {
  m_szFile[0] = 0;
  m_bFileOk = pszFilePath && ToAnsi(pszFilePath, m_szFile, sizeof(m_szFile));
}

// Section names go to the profile functions in UTF-8, key names in the ANSI code page;
// a key that the code page cannot represent is refused.
DWORD ProfileValueStore::Names(LPCWSTR pszSection, LPCWSTR pszName, BOOL bHeader, LPSTR pszSectionOut,
                               LPSTR pszKeyOut) {
  if (!m_bFileOk || !pszSection || !pszName || !*pszName) return ERROR_INVALID_PARAMETER;
  if (!WideCharToMultiByte(CP_UTF8, 0, pszSection, -1, pszSectionOut, kNameCch, nullptr, nullptr))
    return ERROR_INVALID_PARAMETER;
  WCHAR szKey[kNameCch];
  if (FAILED(StringCchPrintfW(szKey, kNameCch, bHeader ? W("_%s") : W("%s"), pszName))) return ERROR_INVALID_PARAMETER;
  if (!ToAnsi(szKey, pszKeyOut, kNameCch)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

DWORD ProfileValueStore::ReadValue(LPCWSTR pszSection, LPCWSTR pszName, DWORD* pdwType, DWORD* pdwFlags,
                                   BYTE* pbData, DWORD* pcbData) {
  if (!pcbData || (!pbData && *pcbData)) return ERROR_INVALID_PARAMETER;
  CHAR szSection[kNameCch], szHeaderKey[kNameCch], szKey[kNameCch];
  DWORD dwResult = Names(pszSection, pszName, TRUE, szSection, szHeaderKey);
  if (dwResult == ERROR_SUCCESS) dwResult = Names(pszSection, pszName, FALSE, szSection, szKey);
  if (dwResult != ERROR_SUCCESS) return dwResult;

  ProfileValueHeader header;
  if (!GetPrivateProfileStructA(szSection, szHeaderKey, &header, sizeof(header), m_szFile)) {
    // No header: plain text as large as the caller's buffer.
    const CHAR szMissing[] = "\x01";
    if (*pcbData == 0) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD cch = GetPrivateProfileStringA(szSection, szKey, szMissing, reinterpret_cast<LPSTR>(pbData), *pcbData,
                                         m_szFile);
    if (cch == 1 && pbData[0] == 0x01) return ERROR_FILE_NOT_FOUND;
    if (cch + 1 >= *pcbData) return ERROR_NOT_ENOUGH_MEMORY;
    if (pdwType) *pdwType = PROFILE_VALUE_TYPE_TEXT;
    if (pdwFlags) *pdwFlags = 0;
    *pcbData = cch + 1;
    return ERROR_SUCCESS;
  }
  if (pdwType) *pdwType = header.dwType;
  if (pdwFlags) *pdwFlags = header.dwFlags;
  if (header.dwDataSize > *pcbData) {
    *pcbData = header.dwDataSize;
    return ERROR_NOT_ENOUGH_MEMORY;
  }

  if (header.dwFlags & PROFILE_VALUE_FLAG_ENCIPHERED) {
    if (header.dwDataSize == 0 ||
        !GetPrivateProfileStructA(szSection, szKey, pbData, header.dwDataSize, m_szFile))
      return ERROR_INVALID_DATA;
    BYTE abDigest[16];
    if (!Md5(pbData, header.dwDataSize, abDigest)) return ERROR_INVALID_DATA;
    for (int i = 0; i < 16; ++i)
      if (abDigest[i] != header.abDigest[i]) return ERROR_INVALID_DATA;
    for (int i = 0; i < 4; ++i)
      if (header.abMagic[i] != kMagic[i]) return ERROR_INVALID_DATA;
    if (!DecipherProfileValue(pbData, header.dwDataSize)) return PROFILE_VALUE_E_DECIPHER;
    *pcbData = header.dwDataSize;
    return ERROR_SUCCESS;
  }

  if (header.dwType == PROFILE_VALUE_TYPE_NUMBER) {
    // A plain number is its decimal text. The buffer holds more than the longest number
    // allowed, so that a longer text is seen whole enough to be refused.
    CHAR szNumber[kMaxNumberCch + 2];
    GetPrivateProfileStringA(szSection, szKey, "", szNumber, sizeof(szNumber), m_szFile);
    DWORD dwValue = 0;
    if (header.dwDataSize < sizeof(DWORD) || !ParseNumberText(szNumber, &dwValue)) return ERROR_INVALID_DATA;
    for (DWORD i = 0; i < sizeof(DWORD); ++i) pbData[i] = reinterpret_cast<BYTE*>(&dwValue)[i];
    *pcbData = sizeof(DWORD);
    return ERROR_SUCCESS;
  }
  if (header.dwType == PROFILE_VALUE_TYPE_TEXT) {
    if (header.dwDataSize == 0) {
      *pcbData = 0;
      return ERROR_SUCCESS;
    }
    GetPrivateProfileStringA(szSection, szKey, "", reinterpret_cast<LPSTR>(pbData), header.dwDataSize, m_szFile);
    *pcbData = header.dwDataSize;
    return ERROR_SUCCESS;
  }
  if (header.dwDataSize && !GetPrivateProfileStructA(szSection, szKey, pbData, header.dwDataSize, m_szFile))
    return ERROR_INVALID_DATA;
  *pcbData = header.dwDataSize;
  return ERROR_SUCCESS;
}

DWORD ProfileValueStore::WriteValue(LPCWSTR pszSection, LPCWSTR pszName, DWORD dwType, const BYTE* pbData,
                                    DWORD cbData, BOOL bEncipher) {
  if (!pbData && cbData) return ERROR_INVALID_PARAMETER;
  CHAR szSection[kNameCch], szHeaderKey[kNameCch], szKey[kNameCch];
  DWORD dwResult = Names(pszSection, pszName, TRUE, szSection, szHeaderKey);
  if (dwResult == ERROR_SUCCESS) dwResult = Names(pszSection, pszName, FALSE, szSection, szKey);
  if (dwResult != ERROR_SUCCESS) return dwResult;

  ProfileValueHeader header = {};
  for (int i = 0; i < 4; ++i) header.abMagic[i] = kMagic[i];
  header.dwVersion = PROFILE_VALUE_VERSION;
  header.dwDataSize = cbData;
  header.dwType = dwType;

  if (bEncipher) {
    if (cbData == 0) return PROFILE_VALUE_E_ENCIPHER;
    BYTE* pbStored = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, cbData));
    if (!pbStored) return ERROR_OUTOFMEMORY;
    for (DWORD i = 0; i < cbData; ++i) pbStored[i] = pbData[i];
    dwResult = ERROR_SUCCESS;
    if (!EncipherProfileValue(pbStored, cbData)) dwResult = PROFILE_VALUE_E_ENCIPHER;
    else if (!Md5(pbStored, cbData, header.abDigest)) dwResult = PROFILE_VALUE_E_ENCIPHER;
    if (dwResult == ERROR_SUCCESS) {
      header.dwFlags = PROFILE_VALUE_FLAG_ENCIPHERED;
      if (!WritePrivateProfileStructA(szSection, szHeaderKey, &header, sizeof(header), m_szFile) ||
          !WritePrivateProfileStructA(szSection, szKey, pbStored, cbData, m_szFile))
        dwResult = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
    HeapFree(GetProcessHeap(), 0, pbStored);
    return dwResult;
  }

  BOOL bOk;
  if (dwType == PROFILE_VALUE_TYPE_TEXT) {
    // Plain text stands alone, without a header entry.
    CHAR* pszText = static_cast<CHAR*>(HeapAlloc(GetProcessHeap(), 0, cbData + 1));
    if (!pszText) return ERROR_OUTOFMEMORY;
    for (DWORD i = 0; i < cbData; ++i) pszText[i] = static_cast<CHAR>(pbData[i]);
    pszText[cbData] = 0;
    bOk = WritePrivateProfileStringA(szSection, szKey, pszText, m_szFile) &&
          WritePrivateProfileStringA(szSection, szHeaderKey, nullptr, m_szFile);
    HeapFree(GetProcessHeap(), 0, pszText);
  } else if (dwType == PROFILE_VALUE_TYPE_NUMBER && cbData == sizeof(DWORD)) {
    DWORD dwValue;
    for (DWORD i = 0; i < sizeof(DWORD); ++i) reinterpret_cast<BYTE*>(&dwValue)[i] = pbData[i];
    CHAR szNumber[20];
    StringCchPrintfA(szNumber, sizeof(szNumber), "%u", dwValue);
    bOk = WritePrivateProfileStructA(szSection, szHeaderKey, &header, sizeof(header), m_szFile) &&
          WritePrivateProfileStringA(szSection, szKey, szNumber, m_szFile);
  } else {
    bOk = WritePrivateProfileStructA(szSection, szHeaderKey, &header, sizeof(header), m_szFile) &&
          WritePrivateProfileStructA(szSection, szKey, const_cast<BYTE*>(pbData), cbData, m_szFile);
  }
  if (!bOk) return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

DWORD ProfileValueStore::ReadNumber(LPCWSTR pszSection, LPCWSTR pszName, DWORD* pdwValue) {
  if (!pdwValue) return ERROR_INVALID_PARAMETER;
  BYTE abData[sizeof(DWORD)];
  DWORD dwType = 0, cbData = sizeof(abData);
  DWORD dwResult = ReadValue(pszSection, pszName, &dwType, nullptr, abData, &cbData);
  if (dwResult == ERROR_NOT_ENOUGH_MEMORY && dwType != PROFILE_VALUE_TYPE_NUMBER) return ERROR_INVALID_DATATYPE;
  if (dwResult != ERROR_SUCCESS) return dwResult;
  if (dwType != PROFILE_VALUE_TYPE_NUMBER || cbData != sizeof(DWORD)) return ERROR_INVALID_DATATYPE;
  DWORD dwValue;
  for (DWORD i = 0; i < sizeof(DWORD); ++i) reinterpret_cast<BYTE*>(&dwValue)[i] = abData[i];
  *pdwValue = dwValue;
  return ERROR_SUCCESS;
}

DWORD ProfileValueStore::WriteNumber(LPCWSTR pszSection, LPCWSTR pszName, DWORD dwValue) {
  const BYTE* pbValue = reinterpret_cast<const BYTE*>(&dwValue);
  DWORD dwResult = WriteValue(pszSection, pszName, PROFILE_VALUE_TYPE_NUMBER, pbValue, sizeof(dwValue), TRUE);
  // A machine without the cipher key still gets the number, as plain text, which every
  // reader takes: a value left unwritten would be worse than one left readable (without
  // "LastLogIdx" each record after the first rotation would start a file anew).
  if (dwResult == PROFILE_VALUE_E_ENCIPHER)
    dwResult = WriteValue(pszSection, pszName, PROFILE_VALUE_TYPE_NUMBER, pbValue, sizeof(dwValue), FALSE);
  return dwResult;
}
