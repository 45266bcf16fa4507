// zel-sign: the code signatures of module files (zel/signature.h). Makes a signer's key
// pair, signs files with the private key, checks files the way the system does
// (WinVerifyTrust against the prefix's trusted signers) and adds a public key to them.
// File arguments are host paths.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tool.h"
#include "win/windows.h"
#include "win/wintrust.h"
#include "zel/prefix.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace {

namespace sig = zel::signature;
using zel::tool::UsageError;

constexpr const char* kUsage =
    "usage: zel-sign keygen DIR | sign --key PRIVATE FILE... | verify FILE... | trust PUBLIC";
// The file names that keygen writes inside DIR.
constexpr const char* kPrivateFile = "signing.key";
constexpr const char* kPublicFile = "signing.pub";

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// errno is read when this runs, so it must be called right after the failing call, before another
// call can change it.
std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

// Closes the stream when it leaves scope; a null f is allowed for a failed fopen.
struct CFile {
  FILE* f;
  ~CFile() {
    if (f) std::fclose(f);
  }
};

Key ReadPrivateKey(const std::string& path) {
  CFile in{std::fopen(path.c_str(), "rb")};
  if (!in.f) Fail(SystemError(path));
  Key key(PEM_read_PrivateKey(in.f, nullptr, nullptr, nullptr), &EVP_PKEY_free);
  // Any key that is not Ed25519 is refused, even when the PEM itself is valid.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) Fail(path + ": not an Ed25519 private key (PEM)");
  return key;
}

Key ReadPublicKey(const std::string& path) {
  CFile in{std::fopen(path.c_str(), "rb")};
  if (!in.f) Fail(SystemError(path));
  Key key(PEM_read_PUBKEY(in.f, nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) Fail(path + ": not an Ed25519 public key (PEM)");
  return key;
}

sig::PublicKey RawPublicKey(EVP_PKEY* key) {
  sig::PublicKey raw;
  size_t size = raw.size();
  // The raw key must fill sig::PublicKey exactly; a shorter result is an error.
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &size) != 1 || size != raw.size()) Fail("cannot read the public key");
  return raw;
}

void WritePublicKey(EVP_PKEY* key, const std::string& path) {
  // The key is written to a temporary file, then renamed, so path holds either the old file or the
  // complete new one.
  std::string temp = path + ".tmp";
  {
    CFile out{std::fopen(temp.c_str(), "wb")};
    if (!out.f) Fail(SystemError(temp));
    if (PEM_write_PUBKEY(out.f, key) != 1) Fail(temp + ": cannot write the public key");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) Fail(SystemError(path));
}

// Keeps an existing private key (a build folder keeps its signer) and writes its public
// half; makes a new pair only when there is no private key yet.
int Keygen(const zel::tool::Args& args) {
  std::filesystem::path dir = args.need(1, "DIR");
  std::filesystem::create_directories(dir);
  std::string privatePath = (dir / kPrivateFile).string();
  std::string publicPath = (dir / kPublicFile).string();
  Key key(nullptr, &EVP_PKEY_free);
  // Only existence is checked: a private key that exists but cannot be read fails instead of being
  // replaced.
  if (access(privatePath.c_str(), F_OK) == 0) {
    key = ReadPrivateKey(privatePath);
  } else {
    key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) Fail("cannot generate an Ed25519 key");
    // Readable by its owner only, and never written over.
    int fd = open(privatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail(SystemError(privatePath));
    CFile out{fdopen(fd, "wb")};
    if (!out.f || PEM_write_PrivateKey(out.f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      // The partial file is removed, so a later keygen makes a new pair instead of failing to read
      // it.
      unlink(privatePath.c_str());
      Fail(privatePath + ": cannot write the private key");
    }
  }
  WritePublicKey(key.get(), publicPath);
  std::printf("%s %s\n", sig::KeyIdText(sig::KeyIdOf(RawPublicKey(key.get()))).c_str(), publicPath.c_str());
  return 0;
}

void SignFile(EVP_PKEY* key, const sig::KeyId& id, const std::string& path) {
  // The file's digest and content length come from here; the message signed is derived from that
  // digest.
  auto file = sig::ReadSignedFile(path);
  if (!file) Fail(SystemError(path));
  auto message = sig::SignedMessage(file->digest);
  sig::Trailer trailer;
  trailer.keyId = id;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t length = trailer.signature.size();
  // Ed25519 signs in one shot, so the digest type passed to init is null; the signature must fill
  // the trailer's field exactly.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), trailer.signature.data(), &length, message.data(), message.size()) != 1 ||
      length != trailer.signature.size())
    Fail(path + ": signing failed");
  // The old trailer, if any, goes; the new one follows the content.
  auto raw = sig::EncodeTrailer(trailer);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail(SystemError(path));
  // Truncating to the content length drops any old trailer, and pwrite then places the new one
  // straight after the content.
  bool ok = ftruncate(fd, static_cast<off_t>(file->contentLength)) == 0 &&
            pwrite(fd, raw.data(), raw.size(), static_cast<off_t>(file->contentLength)) ==
                static_cast<ssize_t>(raw.size());
  // errno is saved because close may change it, and restored for SystemError.
  int error = errno;
  close(fd);
  errno = error;
  if (!ok) Fail(SystemError(path));
}

int Sign(const zel::tool::Args& args) {
  auto keyPath = args.value("key");
  if (!keyPath) throw UsageError{"sign needs --key PRIVATE"};
  args.need(1, "FILE");
  Key key = ReadPrivateKey(*keyPath);
  sig::KeyId id = sig::KeyIdOf(RawPublicKey(key.get()));
  // Files are signed in order; the first failure throws, so later files stay untouched and earlier
  // ones stay signed.
  for (size_t i = 1; i < args.positional().size(); ++i) SignFile(key.get(), id, args.positional()[i]);
  return 0;
}

std::string TrustText(LONG result) {
  switch (result) {
    case ERROR_SUCCESS: return "trusted";
    case TRUST_E_NOSIGNATURE: return "not signed";
    case TRUST_E_BAD_DIGEST: return "changed after signing";
    case CERT_E_UNTRUSTEDROOT: return "signer not trusted";
    // The code passed in names no file error, so the detail is taken from GetLastError.
    case CRYPT_E_FILE_ERROR: return "cannot be read (error " + std::to_string(GetLastError()) + ")";
    default: return "not trusted (result 0x" + [&] {
      char hex[16];
      // Any other result prints as eight lowercase hex digits.
      std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(result));
      return std::string(hex);
    }() + ")";
  }
}

// One line per file: its path, the outcome, and the signer's key id when there is one.
int Verify(const zel::tool::Args& args) {
  args.need(1, "FILE");
  int status = 0;
  for (size_t i = 1; i < args.positional().size(); ++i) {
    const std::string& path = args.positional()[i];
    // The host path is made absolute and then mapped into the prefix's Windows form for
    // WinVerifyTrust.
    std::u16string windows = zel::prefix::ToWindows(std::filesystem::absolute(path).string());
    WINTRUST_FILE_INFO info{sizeof info, windows.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // No user interface and no revocation checks.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = WinVerifyTrust(nullptr, &action, &data);
    std::string line = path + ": " + TrustText(result);
    // The signer's key id is read straight from the trailer, so it is shown even when the check
    // fails, for example with an untrusted signer.
    if (auto file = sig::ReadSignedFile(path); file && file->trailer)
      line += " (signer " + sig::KeyIdText(file->trailer->keyId) + ")";
    std::printf("%s\n", line.c_str());
    // Every file is still checked; the status becomes 1 when any file is not trusted.
    if (result != ERROR_SUCCESS) status = 1;
  }
  return status;
}

int Trust(const zel::tool::Args& args) {
  Key key = ReadPublicKey(args.need(1, "PUBLIC"));
  sig::PublicKey raw = RawPublicKey(key.get());
  std::string id = sig::KeyIdText(sig::KeyIdOf(raw));
  HKEY store = nullptr;
  // Creates the trusted-signers key if it is missing. The value is named by the key id text and
  // holds the raw public key, so trusting the same key again writes the same value.
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, sig::kTrustedSignersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &store, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(store, zel::ToUtf16(id).c_str(), 0, REG_BINARY, raw.data(), static_cast<DWORD>(raw.size()));
    RegCloseKey(store);
  }
  if (rc != ERROR_SUCCESS) Fail("cannot add the signer to the registry (error " + std::to_string(rc) + ")");
  std::printf("trusted %s\n", id.c_str());
  return 0;
}

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"key"}, {});
  // Index 0 is the command and later positionals are its arguments; only --key takes a value.
  const std::string& command = args.need(0, std::string("command; ") + kUsage);
  if (command == "keygen") return Keygen(args);
  if (command == "sign") return Sign(args);
  if (command == "verify") return Verify(args);
  if (command == "trust") return Trust(args);
  throw UsageError{"unknown command '" + command + "'; " + kUsage};
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-sign", kUsage, Body, argc, argv); }
