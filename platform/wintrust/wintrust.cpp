// WinVerifyTrust: accepts a module file only when its signature trailer (zel/signature.h)
// verifies with a public key from the machine's trusted-signer store in the registry.
// Nothing here trusts a key by itself: an empty store accepts no file.
#include "win/wintrust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "kernel32/file.h"
#include "kernel32/handles.h"
#include "kernel32/paths.h"
#include "wintrust/trust.h"
#include "win/windows.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace {

namespace sig = zel::signature;

// What a WTD_STATEACTION_VERIFY call leaves for the matching WTD_STATEACTION_CLOSE.
struct VerifyState : zel::KernelObject {};

LONG Result(LONG result) {
  SetLastError(static_cast<DWORD>(result));
  return result;
}

// The trusted signer's public key for a key id; nullopt when the store has none. A
// value that is not a well-formed key, or not the key its name says, is not trusted.
std::optional<sig::PublicKey> TrustedKey(const sig::KeyId& id) {
  HKEY store = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sig::kTrustedSignersKey, 0, KEY_QUERY_VALUE, &store) != ERROR_SUCCESS)
    return std::nullopt;
  sig::PublicKey key;
  DWORD type = 0;
  DWORD size = sizeof key;
  std::u16string name = zel::ToUtf16(sig::KeyIdText(id));
  LONG rc = RegQueryValueExW(store, name.c_str(), nullptr, &type, key.data(), &size);
  RegCloseKey(store);
  if (rc != ERROR_SUCCESS || type != REG_BINARY || size != key.size() || sig::KeyIdOf(key) != id)
    return std::nullopt;
  return key;
}

// A check's result as WinVerifyTrust gives it: the last error is the result, except for a
// file that cannot be read, where it tells why.
LONG Answer(LONG result, int error, const std::string& host) {
  if (result != CRYPT_E_FILE_ERROR) return Result(result);
  SetLastError(zel::ErrorFromErrno(error, host));
  return result;
}

// The file to check: the caller's open handle when it gives one (so that what it goes on
// to use is what was checked), else the file at the path.
LONG VerifyFile(const WINTRUST_FILE_INFO& info) {
  bool hasHandle = info.cbStruct >= offsetof(WINTRUST_FILE_INFO, hFile) + sizeof info.hFile && info.hFile &&
                   info.hFile != INVALID_HANDLE_VALUE;
  if (hasHandle) {
    auto file = zel::LookupHandleAs<zel::FileObject>(info.hFile);
    if (!file) return CRYPT_E_FILE_ERROR;  // last error ERROR_INVALID_HANDLE
    if (!file->CanRead()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return CRYPT_E_FILE_ERROR;
    }
    LONG result = zel::CheckFileTrust(file->fd);
    return Answer(result, errno, file->host);
  }
  auto resolved = zel::ResolvePath(info.pcwszFilePath);
  if (!resolved) return CRYPT_E_FILE_ERROR;  // last error set by ResolvePath
  int fd = open(resolved->host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Answer(CRYPT_E_FILE_ERROR, errno, resolved->host);
  LONG result = zel::CheckFileTrust(fd);
  int error = errno;
  close(fd);
  return Answer(result, error, resolved->host);
}

}  // namespace

LONG zel::CheckFileTrust(int fd) {
  auto file = sig::ReadSignedFile(fd);
  if (!file) return CRYPT_E_FILE_ERROR;
  if (!file->trailer) return TRUST_E_NOSIGNATURE;
  auto key = TrustedKey(file->trailer->keyId);
  if (!key) return CERT_E_UNTRUSTEDROOT;
  if (!sig::Verify(*key, file->digest, file->trailer->signature)) return TRUST_E_BAD_DIGEST;
  return ERROR_SUCCESS;
}

LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData) {
  static const GUID kGenericVerify = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  auto* data = static_cast<WINTRUST_DATA*>(pWVTData);
  if (!pgActionID || !data || data->cbStruct < offsetof(WINTRUST_DATA, pwszURLReference))
    return Result(E_INVALIDARG);
  if (!IsEqualGUID(*pgActionID, kGenericVerify)) return Result(TRUST_E_PROVIDER_UNKNOWN);
  if (data->dwStateAction == WTD_STATEACTION_CLOSE) {
    if (data->hWVTStateData && zel::LookupHandleAs<VerifyState>(data->hWVTStateData))
      zel::RemoveHandle(data->hWVTStateData);
    data->hWVTStateData = nullptr;
    return Result(ERROR_SUCCESS);
  }
  if (data->dwStateAction != WTD_STATEACTION_IGNORE && data->dwStateAction != WTD_STATEACTION_VERIFY)
    return Result(E_INVALIDARG);
  if (data->dwUnionChoice != WTD_CHOICE_FILE) return Result(TRUST_E_SUBJECT_FORM_UNKNOWN);
  if (!data->pFile || data->pFile->cbStruct < offsetof(WINTRUST_FILE_INFO, hFile) ||
      !data->pFile->pcwszFilePath)
    return Result(E_INVALIDARG);
  LONG result = VerifyFile(*data->pFile);
  if (data->dwStateAction == WTD_STATEACTION_VERIFY)
    data->hWVTStateData = zel::InsertHandle(std::make_shared<VerifyState>());
  return result;
}
