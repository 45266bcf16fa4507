// Code signatures: zel-sign's keys and trailers, and WinVerifyTrust's answer for a file
// signed by a trusted signer, unsigned, signed by another key, changed after signing, or
// stripped of its trailer.
#include <unistd.h>

#include <filesystem>

#include "testing.h"
#include "win/windows.h"
#include "win/wintrust.h"
#include "zel/prefix.h"
#include "zel/signature.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::BinPath;
using zel::testing::PrefixTest;
using zel::testing::RunProgram;

// Asks WinVerifyTrust about a file with no UI and no revocation check, using the generic verify
// action, and returns its code. With WTD_STATEACTION_VERIFY the call keeps state data. That data's
// handle is written to *state so the caller can close it later.
LONG Verify(const std::u16string& path, DWORD stateAction = WTD_STATEACTION_IGNORE, HANDLE* state = nullptr) {
  WINTRUST_FILE_INFO file{sizeof file, path.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = stateAction;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(nullptr, &action, &data);
  if (state) *state = data.hWVTStateData;
  return result;
}

// Each test starts from a fresh prefix with two key pairs under keys_, and only the trusted one is
// added to the signer store.
class SignatureTest : public PrefixTest {
 public:
  void SetUp() override {
    PrefixTest::SetUp();
    zel::prefix::Ensure();
    keys_ = hostPath("keys");
    // keygen prints the key id, then the public key's path.
    trustedId_ = Tool({"keygen", keys_ + "/trusted"}).substr(0, 32);
    otherId_ = Tool({"keygen", keys_ + "/other"}).substr(0, 32);
    // Only the trusted key's public file is registered, so files signed with the other key fail
    // with an untrusted root.
    Tool({"trust", keys_ + "/trusted/signing.pub"});
    fs::create_directories(*zel::prefix::ToHost(u"C:\\Test"));
  }

  // Runs zel-sign and returns its standard output. A non-zero exit is recorded as a failure with
  // the error output, but the caller still goes on.
  std::string Tool(const std::vector<std::string>& args) {
    auto run = RunProgram(BinPath("zel-sign"), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  // A fresh copy of the test DLL (as the build left it, signature stripped) in C:\Test.
  std::u16string Copy(const std::string& name) {
    std::string host = *zel::prefix::ToHost(u"C:\\Test") + "/" + name;
    fs::copy_file(fs::path(ZEL_TEST_DLL_DIR) / "ZelTest.dll", host, fs::copy_options::overwrite_existing);
    auto file = zel::signature::ReadSignedFile(host);
    EXPECT_TRUE(file.has_value());
    // Truncating to contentLength drops any trailer, so every copy starts from the same unsigned
    // bytes.
    fs::resize_file(host, file->contentLength);
    return u"C:\\Test\\" + zel::ToUtf16(name);
  }

  void Sign(const std::string& signer, const std::u16string& path) {
    // The key is keys_/<signer>/signing.key, beside the signing.pub that SetUp trusts, and the
    // file is handed to the tool by its host path.
    Tool({"sign", "--key", keys_ + "/" + signer + "/signing.key", *zel::prefix::ToHost(path)});
  }

  std::string keys_;
  std::string trustedId_;
  std::string otherId_;
};

// Flips the lowest bit of the byte fromEnd bytes before the end. A value of 1 is the last byte,
// and kTrailer + 1000 lands 1000 bytes before the trailer, inside the content. fromEnd must lie
// between 1 and the file size.
void FlipByte(const std::u16string& path, int64_t fromEnd) {
  std::string host = *zel::prefix::ToHost(path);
  std::string bytes = zel::testing::ReadFile(host);
  bytes[bytes.size() - fromEnd] ^= 0x01;
  zel::testing::WriteFile(host, bytes);
}

TEST_F(SignatureTest, OnlyAnUnchangedFileFromATrustedSignerPasses) {
  constexpr int64_t kTrailer = zel::signature::kTrailerSize;
  struct Case {
    const char* name;
    void (*prepare)(SignatureTest&, const std::u16string&);
    LONG expected;
  };
  const Case cases[] = {
      {"signed.dll", [](SignatureTest& t, const std::u16string& p) { t.Sign("trusted", p); }, ERROR_SUCCESS},
      {"unsigned.dll", [](SignatureTest&, const std::u16string&) {}, TRUST_E_NOSIGNATURE},
      {"other.dll", [](SignatureTest& t, const std::u16string& p) { t.Sign("other", p); }, CERT_E_UNTRUSTEDROOT},
      {"resigned.dll",
       [](SignatureTest& t, const std::u16string& p) {
         t.Sign("other", p);
         t.Sign("trusted", p);  // replaces the other signer's trailer
       },
       ERROR_SUCCESS},
      {"altered.dll",
       [](SignatureTest& t, const std::u16string& p) {
         t.Sign("trusted", p);
         FlipByte(p, kTrailer + 1000);  // one bit of the code
       },
       TRUST_E_BAD_DIGEST},
      {"forged.dll",
       [](SignatureTest& t, const std::u16string& p) {
         t.Sign("trusted", p);
         FlipByte(p, 1);  // one bit of the signature itself
       },
       TRUST_E_BAD_DIGEST},
      {"stripped.dll",
       [](SignatureTest& t, const std::u16string& p) {
         t.Sign("trusted", p);
         std::string host = *zel::prefix::ToHost(p);
         // Cutting exactly one trailer off leaves only the content, which reads the same as a file
         // never signed.
         fs::resize_file(host, fs::file_size(host) - kTrailer);
       },
       TRUST_E_NOSIGNATURE},
  };
  for (const Case& c : cases) {
    std::u16string path = Copy(c.name);
    c.prepare(*this, path);
    // Clearing the last error first shows that Verify itself sets it, to the same code it returns.
    SetLastError(0);
    EXPECT_EQ(Verify(path), c.expected) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.expected)) << c.name;
  }
  // One trailer whatever the number of signings.
  EXPECT_EQ(fs::file_size(*zel::prefix::ToHost(u"C:\\Test\\resigned.dll")),
            fs::file_size(*zel::prefix::ToHost(u"C:\\Test\\signed.dll")));

  SetLastError(0);
  // Only for a missing file do the return code and the last error differ: the call reports a file
  // error, and the last error says which one.
  EXPECT_EQ(Verify(u"C:\\Test\\none.dll"), CRYPT_E_FILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SignatureTest, ASignedDllStillLoadsAndRuns) {
  std::u16string path = Copy("ZelTest.dll");
  // The trailer sits after the content, and the loader must still accept the file and run its
  // code.
  Sign("trusted", path);
  ASSERT_EQ(Verify(path), ERROR_SUCCESS);
  HMODULE dll = LoadLibraryW(path.c_str());
  ASSERT_NE(dll, nullptr) << GetLastError();
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(dll, "Add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(20, 22), 42);
  FreeLibrary(dll);
}

// Trust lives in the prefix's registry: the build's own key is trusted only once added.
TEST_F(SignatureTest, TheStoreDecidesWhichSignersAreTrusted) {
  // The DLL as the build left it fails as untrusted rather than unsigned, so it carries a
  // signature by the build's key.
  std::u16string built = zel::prefix::ToWindows(std::string(ZEL_TEST_DLL_DIR) + "/ZelTest.dll");
  EXPECT_EQ(Verify(built), CERT_E_UNTRUSTEDROOT);
  std::string out = Tool({"trust", ZEL_BUILD_PUBLIC_KEY});
  EXPECT_EQ(Verify(built), ERROR_SUCCESS) << out;

  // A store entry must be the key its name says: another key under a trusted name is refused.
  std::u16string path = Copy("misfiled.dll");
  Sign("other", path);
  HKEY store = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, zel::signature::kTrustedSignersKey, 0, KEY_ALL_ACCESS, &store),
            ERROR_SUCCESS);
  // The query sets size to the stored length, and that length is written back unchanged.
  BYTE trustedKey[zel::signature::kPublicKeySize];
  DWORD size = sizeof trustedKey;
  ASSERT_EQ(RegQueryValueExW(store, zel::ToUtf16(trustedId_).c_str(), nullptr, nullptr, trustedKey, &size),
            ERROR_SUCCESS);
  // The other signer's id now names a value holding the trusted key's bytes.
  ASSERT_EQ(RegSetValueExW(store, zel::ToUtf16(otherId_).c_str(), 0, REG_BINARY, trustedKey, size), ERROR_SUCCESS);
  RegCloseKey(store);
  EXPECT_EQ(Verify(path), CERT_E_UNTRUSTEDROOT);
}

TEST_F(SignatureTest, StateHandlesAndBadArguments) {
  std::u16string path = Copy("ZelTest.dll");
  Sign("trusted", path);
  HANDLE state = nullptr;
  EXPECT_EQ(Verify(path, WTD_STATEACTION_VERIFY, &state), ERROR_SUCCESS);
  EXPECT_NE(state, nullptr);

  // A close call needs only the struct size, the close action and the state handle. It frees the
  // state and clears the field.
  WINTRUST_DATA close{};
  close.cbStruct = sizeof close;
  close.dwStateAction = WTD_STATEACTION_CLOSE;
  close.hWVTStateData = state;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &close), ERROR_SUCCESS);
  EXPECT_EQ(close.hWVTStateData, nullptr);
  EXPECT_FALSE(CloseHandle(state)) << "the state handle is gone";

  GUID otherAction = action;
  // Changing one bit of the action GUID gives an action with no registered provider.
  otherAction.Data1 ^= 1;
  WINTRUST_FILE_INFO file{sizeof file, path.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  EXPECT_EQ(WinVerifyTrust(nullptr, &otherAction, &data), TRUST_E_PROVIDER_UNKNOWN);
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, nullptr), E_INVALIDARG);
  // A catalog subject is refused as an unknown form even though the file info is still set.
  data.dwUnionChoice = WTD_CHOICE_CATALOG;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
}

}  // namespace
