// advapi32: the CryptoAPI hashing subset (MD5, SHA-1, SHA-256).
#pragma once

#include "windef.h"

// Providers, hashes and keys are pointer-sized integers rather than pointers; HCRYPTKEY appears
// here only as the hKey argument of CryptCreateHash.
typedef ULONG_PTR HCRYPTPROV;
typedef ULONG_PTR HCRYPTHASH;
typedef ULONG_PTR HCRYPTKEY;
typedef UINT ALG_ID;

#define PROV_RSA_FULL 1
#define PROV_RSA_AES 24
#define CRYPT_VERIFYCONTEXT 0xF0000000

#define CALG_MD5 0x00008003
#define CALG_SHA1 0x00008004
#define CALG_SHA_256 0x0000800c

#define HP_ALGID 0x0001
#define HP_HASHVAL 0x0002
#define HP_HASHSIZE 0x0004

// Each code has its top bit set, so FAILED() holds for every one, although the type is LONG rather
// than HRESULT.
#define NTE_BAD_ALGID ((LONG)0x80090008L)
#define NTE_BAD_HASH ((LONG)0x80090002L)
#define NTE_BAD_HASH_STATE ((LONG)0x8009000BL)
#define NTE_BAD_TYPE ((LONG)0x8009000AL)

BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                                 DWORD dwFlags);
BOOL WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
BOOL WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
BOOL WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
// As in CryptoAPI, *pdwDataLen gives the buffer size on entry and the byte count on return;
// HP_HASHSIZE reports the length HP_HASHVAL needs.
BOOL WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
BOOL WINAPI CryptDestroyHash(HCRYPTHASH hHash);
