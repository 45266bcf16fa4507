// CryptoAPI hashing over OpenSSL's digests. Providers and hashes are kernel objects of
// the handle table, so a stale handle is refused instead of dereferenced.
#include <openssl/evp.h>

#include <memory>

#include "kernel32/handles.h"
#include "win/wincrypt.h"

namespace {

// A provider holds no state of its own; its handle only has to be found again as a Provider by
// CryptCreateHash and CryptReleaseContext.
struct Provider : zel::KernelObject {};

// One running digest. Once its value has been read, finished is set and value and size keep the
// digest, so every later HP_HASHVAL read returns the same bytes while CryptHashData takes no more
// data.
struct Hash : zel::KernelObject {
  ALG_ID algorithm = 0;
  // The context is created and freed with the hash; an allocation that fails leaves it null, which
  // CryptCreateHash checks before any use.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  bool finished = false;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
};

// The digest implementations, fetched from OpenSSL's provider once: a fetch on every
// hash costs more than hashing a short value.
const EVP_MD* DigestOf(ALG_ID algorithm) {
  // Each fetch runs once, on the first call. A fetch that fails leaves its pointer null, so that
  // algorithm is then refused with NTE_BAD_ALGID.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  switch (algorithm) {
    case CALG_MD5: return md5;
    case CALG_SHA1: return sha1;
    case CALG_SHA_256: return sha256;
    default: return nullptr;
  }
}

HANDLE AsHandle(ULONG_PTR value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

// Only the two RSA provider types are accepted. Container, provider name and flags are not looked
// at, and every call gets a new provider handle.
BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                                 DWORD dwFlags) {
  if (!phProv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwProvType != PROV_RSA_FULL && dwProvType != PROV_RSA_AES) {
    SetLastError(static_cast<DWORD>(NTE_BAD_TYPE));
    return FALSE;
  }
  *phProv = reinterpret_cast<HCRYPTPROV>(zel::InsertHandle(std::make_shared<Provider>()));
  return TRUE;
}

BOOL WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  // Checking the type first keeps a hash handle, or any other kernel object's handle, from being
  // removed here.
  if (!zel::LookupHandleAs<Provider>(AsHandle(hProv))) return FALSE;
  return zel::RemoveHandle(AsHandle(hProv)) ? TRUE : FALSE;
}

BOOL WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  if (!phHash) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!zel::LookupHandleAs<Provider>(AsHandle(hProv))) return FALSE;
  const EVP_MD* md = DigestOf(Algid);
  if (!md) {
    SetLastError(static_cast<DWORD>(NTE_BAD_ALGID));
    return FALSE;
  }
  auto hash = std::make_shared<Hash>();
  hash->algorithm = Algid;
  // The hash is inserted only after its context is ready, so a failed setup leaves no handle
  // behind.
  if (!hash->context || EVP_DigestInit_ex(hash->context.get(), md, nullptr) != 1) {
    SetLastError(ERROR_OUTOFMEMORY);
    return FALSE;
  }
  *phHash = reinterpret_cast<HCRYPTHASH>(zel::InsertHandle(hash));
  return TRUE;
}

BOOL WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  auto hash = zel::LookupHandleAs<Hash>(AsHandle(hHash));
  if (!hash) return FALSE;
  if (hash->finished) {  // a hash whose value was read takes no more data
    SetLastError(static_cast<DWORD>(NTE_BAD_HASH_STATE));
    return FALSE;
  }
  if (dwDataLen && !pbData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EVP_DigestUpdate(hash->context.get(), pbData, dwDataLen);
  return TRUE;
}

BOOL WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  auto hash = zel::LookupHandleAs<Hash>(AsHandle(hHash));
  if (!hash) return FALSE;
  if (!pdwDataLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD value = 0;
  const BYTE* source = nullptr;
  DWORD size = 0;
  switch (dwParam) {
    case HP_ALGID:
    case HP_HASHSIZE:
      // Both answers are DWORDs taken from the hash itself: for example, HP_HASHSIZE gives 20 for
      // a SHA-1 hash.
      value = dwParam == HP_ALGID ? hash->algorithm : static_cast<DWORD>(EVP_MD_CTX_get_size(hash->context.get()));
      source = reinterpret_cast<const BYTE*>(&value);
      size = sizeof value;
      break;
    case HP_HASHVAL:
      if (!hash->finished) {
        if (!pbData) {  // a size query does not finish the hash
          *pdwDataLen = static_cast<DWORD>(EVP_MD_CTX_get_size(hash->context.get()));
          return TRUE;
        }
        // The digest is computed on the first read that has a buffer, and it is kept in value and
        // size.
        EVP_DigestFinal_ex(hash->context.get(), hash->value, &hash->size);
        hash->finished = true;
      }
      source = hash->value;
      size = hash->size;
      break;
    default:
      SetLastError(static_cast<DWORD>(NTE_BAD_TYPE));
      return FALSE;
  }
  // A null buffer is a size query, answered with the value's size: 4 for HP_ALGID, or 16 for an
  // MD5 value read earlier.
  if (!pbData) {
    *pdwDataLen = size;
    return TRUE;
  }
  // A buffer that is too small gets the needed size written back, together with ERROR_MORE_DATA,
  // so the caller can ask again.
  if (*pdwDataLen < size) {
    *pdwDataLen = size;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  for (DWORD i = 0; i < size; ++i) pbData[i] = source[i];
  *pdwDataLen = size;
  return TRUE;
}

BOOL WINAPI CryptDestroyHash(HCRYPTHASH hHash) {
  // As in CryptReleaseContext, only a handle that is really a Hash is removed.
  if (!zel::LookupHandleAs<Hash>(AsHandle(hHash))) return FALSE;
  return zel::RemoveHandle(AsHandle(hHash)) ? TRUE : FALSE;
}
