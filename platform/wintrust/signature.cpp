// The signature trailer of module files (zel/signature.h): reading a file's digest and
// trailer, and checking a signature against a public key with OpenSSL's Ed25519.
#include "zel/signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zel::signature {
namespace {

// Closes the descriptor when it leaves scope, so every return from the path overload of
// ReadSignedFile closes the file; a negative descriptor from a failed open is left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// pread may return fewer bytes than asked, so this loops until all of them arrive, and retries on
// EINTR. A zero return means the end of the file came early and is reported as EIO. On failure it
// returns false with errno set.
bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t length) {
  while (length > 0) {
    ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank while being read
      return false;
    }
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// If open fails, its errno is what the caller sees.
std::optional<SignedFile> ReadSignedFile(const std::string& hostPath) {
  Fd file{open(hostPath.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  return ReadSignedFile(file.fd);
}

// The digest covers the content without the trailer. Take a file of size S ending in the magic:
// its trailer is parsed and the first S - kTrailerSize bytes are hashed. A file shorter than the
// trailer, or one without the magic, is hashed whole and has no trailer. A file that is not a
// regular file fails with EISDIR.
std::optional<SignedFile> ReadSignedFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  SignedFile result;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  result.contentLength = size;
  if (size >= kTrailerSize) {
    uint8_t raw[kTrailerSize];
    if (!ReadAt(fd, size - kTrailerSize, raw, sizeof raw)) return std::nullopt;
    if (std::memcmp(raw, kMagic, sizeof kMagic) == 0) {
      Trailer trailer;
      std::memcpy(trailer.keyId.data(), raw + sizeof kMagic, kKeyIdSize);
      std::memcpy(trailer.signature.data(), raw + sizeof kMagic + kKeyIdSize, kSignatureSize);
      result.trailer = trailer;
      result.contentLength = size - kTrailerSize;
    }
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    errno = ENOMEM;
    return std::nullopt;
  }
  // The content is read in 64 KiB chunks. For example, 150000 bytes are read as 65536, 65536 and
  // 18928.
  uint8_t buffer[1 << 16];
  for (uint64_t done = 0; done < result.contentLength;) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, result.contentLength - done));
    if (!ReadAt(fd, done, buffer, chunk)) return std::nullopt;
    EVP_DigestUpdate(context.get(), buffer, chunk);
    done += chunk;
  }
  EVP_DigestFinal_ex(context.get(), result.digest.data(), nullptr);
  return result;
}

// The signed bytes are the magic followed by the digest, so a signature also ties itself to this
// trailer format.
std::array<uint8_t, sizeof kMagic + 32> SignedMessage(const Digest& digest) {
  std::array<uint8_t, sizeof kMagic + 32> message;
  std::memcpy(message.data(), kMagic, sizeof kMagic);
  std::memcpy(message.data() + sizeof kMagic, digest.data(), digest.size());
  return message;
}

// The id is the leading id.size() bytes of the SHA-256 of the raw key. This lets a stored key be
// checked against the name it is stored under.
KeyId KeyIdOf(const PublicKey& publicKey) {
  uint8_t full[EVP_MAX_MD_SIZE];
  EVP_Digest(publicKey.data(), publicKey.size(), full, nullptr, EVP_sha256(), nullptr);
  KeyId id;
  std::memcpy(id.data(), full, id.size());
  return id;
}

// Lowercase hex, high nibble first: byte 0x3a gives "3a".
std::string KeyIdText(const KeyId& id) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : id) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

// Ed25519 is verified in one shot with no separate digest algorithm. A key or context that cannot
// be made returns false, as does a signature that does not match.
bool Verify(const PublicKey& publicKey, const Digest& digest, std::span<const uint8_t, kSignatureSize> signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  auto message = SignedMessage(digest);
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Uses the same order that ReadSignedFile parses: magic, then key id, then signature.
std::array<uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer) {
  std::array<uint8_t, kTrailerSize> raw;
  std::memcpy(raw.data(), kMagic, sizeof kMagic);
  std::memcpy(raw.data() + sizeof kMagic, trailer.keyId.data(), kKeyIdSize);
  std::memcpy(raw.data() + sizeof kMagic + kKeyIdSize, trailer.signature.data(), kSignatureSize);
  return raw;
}

}  // namespace zel::signature
