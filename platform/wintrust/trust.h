// The trust decision behind WinVerifyTrust, for the loader too: a module load that asks
// for a signed image (LOAD_LIBRARY_REQUIRE_SIGNED_TARGET) checks the very bytes it maps.
#pragma once

#include "win/windows.h"

namespace zel {

// ERROR_SUCCESS when the open file carries a valid signature of a trusted signer over its
// bytes; else TRUST_E_NOSIGNATURE, CERT_E_UNTRUSTEDROOT, TRUST_E_BAD_DIGEST, or
// CRYPT_E_FILE_ERROR with errno set when the file cannot be read. Sets no last error.
LONG CheckFileTrust(int fd);

}  // namespace zel
