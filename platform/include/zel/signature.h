// Code signatures of module files. A signed file is the module's own bytes followed by a
// trailer of kTrailerSize bytes:
//   magic "ZELSIG01" (8) | signer key id (16) | Ed25519 signature (64)
// The signature is over the 40-byte message "ZELSIG01" || SHA-256(the bytes before the
// trailer). A signer's key id is the first 16 bytes of SHA-256 of its raw 32-byte public
// key, written as 32 lower-case hex digits where a name is needed. Signing again replaces
// the trailer. Anything that changes the file (objcopy as well) must be done before signing.
//
// Trusted signers are the machine's configuration, not code: under HKEY_LOCAL_MACHINE,
// kTrustedSignersKey holds one REG_BINARY value per signer, named by its key id, whose data
// is the raw public key (zel-sign trust adds one). WinVerifyTrust (win/wintrust.h) accepts
// a signature only from such a signer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zel::signature {

inline constexpr char kMagic[8] = {'Z', 'E', 'L', 'S', 'I', 'G', '0', '1'};
inline constexpr size_t kKeyIdSize = 16;
inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kTrailerSize = sizeof kMagic + kKeyIdSize + kSignatureSize;
inline constexpr char16_t kTrustedSignersKey[] =
    u"SOFTWARE\\Microsoft\\SystemCertificates\\TrustedPublisher\\Ed25519";

using Digest = std::array<uint8_t, 32>;
using KeyId = std::array<uint8_t, kKeyIdSize>;
using PublicKey = std::array<uint8_t, kPublicKeySize>;

struct Trailer {
  KeyId keyId;
  std::array<uint8_t, kSignatureSize> signature;
};

struct SignedFile {
  uint64_t contentLength = 0;     // the bytes before the trailer (the whole file if unsigned)
  Digest digest{};                // SHA-256 of those bytes
  std::optional<Trailer> trailer;  // none: the file is not signed
};

// Reads a file's content digest and its trailer; nullopt with errno set when it cannot be read.
std::optional<SignedFile> ReadSignedFile(const std::string& hostPath);
// The same for an open file, read where it is (its file position is left alone).
std::optional<SignedFile> ReadSignedFile(int fd);

// The message a signature is over, for a content digest.
std::array<uint8_t, sizeof kMagic + 32> SignedMessage(const Digest& digest);

KeyId KeyIdOf(const PublicKey& publicKey);
std::string KeyIdText(const KeyId& id);

// Whether the signature over the digest's message is valid for the raw public key.
bool Verify(const PublicKey& publicKey, const Digest& digest, std::span<const uint8_t, kSignatureSize> signature);

// The trailer bytes as they are appended to a file.
std::array<uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer);

}  // namespace zel::signature
