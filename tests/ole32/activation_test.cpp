// COM on a thread and objects of registered classes: CoInitializeEx's answers and count,
// CoCreateInstance through HKCR\CLSID\{clsid}\InprocServer32, and its errors.
#include <thread>

#include "testing.h"
#include "win/objbase.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

// The four class ids differ only in their first field; CLSID_TestObject must match the value in
// server.cpp, since its DllGetClassObject rejects any other class.
DEFINE_GUID(CLSID_TestObject, 0x0F1E2D3C, 0x4B5A, 0x6978, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0);
DEFINE_GUID(CLSID_Unregistered, 0x0F1E2D3D, 0x4B5A, 0x6978, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0);
DEFINE_GUID(CLSID_NotAServer, 0x0F1E2D3E, 0x4B5A, 0x6978, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0);
DEFINE_GUID(CLSID_MissingFile, 0x0F1E2D3F, 0x4B5A, 0x6978, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0);

// Writes the server path as the default value of HKCR\CLSID\{clsid}\InprocServer32; a failing
// ASSERT returns only from this helper, not from the test.
void Register(REFCLSID clsid, const std::u16string& server) {
  WCHAR text[39];
  // 39 units are two braces, 32 hex digits, four hyphens and the terminating NUL.
  ASSERT_EQ(StringFromGUID2(clsid, text, 39), 39);
  std::u16string key = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
  HKEY hkey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey, nullptr),
            ERROR_SUCCESS);
  // The REG_SZ size counts the terminating NUL: a 10-unit path is stored as 22 bytes. The result
  // of this call is not checked.
  RegSetValueExW(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>((server.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(hkey);
}

// Joins the test DLL directory with the name and turns it into a Windows path with
// zel::prefix::ToWindows.
std::u16string TestDll(const char* name) {
  return zel::prefix::ToWindows(std::string(ZEL_TEST_DLL_DIR) + "/" + name);
}

// The server's Read writes its count of live objects; live starts at -1 so a Read that writes
// nothing shows up as a wrong count.
long LiveObjects(ISequentialStream* object) {
  long live = -1;
  EXPECT_EQ(object->Read(&live, sizeof live, nullptr), S_OK);
  return live;
}

// Before each test three classes are registered; CLSID_Unregistered is never given a key.
class Activation : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    Register(CLSID_TestObject, TestDll("ComServer.dll"));
    Register(CLSID_NotAServer, TestDll("PlainDll.dll"));
    Register(CLSID_MissingFile, u"C:\\Nowhere\\Gone.dll");
  }
};

// The count here goes 1, 2, then stays 2 after RPC_E_CHANGED_MODE, so a failed call with the other
// model adds nothing and two CoUninitialize calls end COM on this thread.
TEST_F(Activation, InitialisationIsCountedPerThreadAndKeepsItsModel) {
  ISequentialStream* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISequentialStream,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  // Another thread starts without COM, and may choose the other model.
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  CoUninitialize();  // one of two: still initialised
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISequentialStream,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  // The second CoUninitialize takes the count from 1 to 0, so the next creation must fail again.
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISequentialStream,
                             reinterpret_cast<void**>(&object)),
            CO_E_NOTINITIALIZED);
  // With COM uninitialised here, E_INVALIDARG is the answer to the flags value alone.
  EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
}

TEST_F(Activation, InProcessServerAndItsErrors) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // Both the in-process context and the "server" contexts (21) reach the DLL.
  for (DWORD context : {DWORD(CLSCTX_INPROC_SERVER), DWORD(CLSCTX_SERVER)}) {
    ISequentialStream* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, context, IID_ISequentialStream,
                               reinterpret_cast<void**>(&object)),
              S_OK)
        << context;
    // Every object of the previous round was released, so each round sees exactly one live object.
    EXPECT_EQ(LiveObjects(object), 1);
    // One object has one IUnknown.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    // The server's QueryInterface hands out the same this pointer for IUnknown and
    // ISequentialStream, which is what makes a and b equal.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    // References go 1 after new, 2 after the factory's QueryInterface, 1 after its Release, 3
    // after a and b, back to 1, then 0 here, which deletes the object.
    EXPECT_EQ(object->Release(), 0u);
  }
  // IStream fails because the server answers only IUnknown and ISequentialStream; the local server
  // context fails because only InprocServer32 is registered; PlainDll.dll exports no
  // DllGetClassObject; the missing file cannot be loaded; and any non-null outer is refused by the
  // factory, which only compares it with null.
  struct Case {
    REFCLSID clsid;
    DWORD context;
    REFIID iid;
    IUnknown* outer;
    HRESULT expected;
  } cases[] = {
      {CLSID_TestObject, CLSCTX_INPROC_SERVER, IID_IStream, nullptr, E_NOINTERFACE},
      {CLSID_TestObject, CLSCTX_LOCAL_SERVER, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
      {CLSID_Unregistered, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
      {CLSID_NotAServer, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr, CO_E_ERRORINDLL},
      {CLSID_MissingFile, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {CLSID_TestObject, CLSCTX_INPROC_SERVER, IID_ISequentialStream, reinterpret_cast<IUnknown*>(8),
       CLASS_E_NOAGGREGATION},
  };
  for (const Case& c : cases) {
    // Preset to a non-null value so that each failure is seen to clear the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  // The server stays loaded while an object lives, and goes when none does.
  ISequentialStream* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_ISequentialStream,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  // CoFreeUnusedLibraries asks DllCanUnloadNow, which answers S_FALSE while the server's object
  // count is above zero, so the module stays loaded.
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(u"ComServer.dll"), nullptr);
  object->Release();
  CoFreeUnusedLibraries();
  // With the last object released the count is 0, DllCanUnloadNow gives S_OK and the module handle
  // is gone.
  EXPECT_EQ(GetModuleHandleW(u"ComServer.dll"), nullptr);
  CoUninitialize();
}

TEST_F(Activation, Ole32ExportsItsFunctions) {
  HMODULE ole32 = LoadLibraryW(u"ole32.dll");
  ASSERT_NE(ole32, nullptr);
  // The exported address must equal the one this test links to, so both names resolve to one
  // function.
  EXPECT_EQ(GetProcAddress(ole32, "CoCreateInstance"), reinterpret_cast<FARPROC>(&CoCreateInstance));
  using IsEqual = BOOL(WINAPI*)(REFGUID, REFGUID);
  auto isEqual = reinterpret_cast<IsEqual>(GetProcAddress(ole32, "IsEqualGUID"));
  ASSERT_NE(isEqual, nullptr);
  EXPECT_TRUE(isEqual(CLSID_TestObject, CLSID_TestObject));
  EXPECT_FALSE(isEqual(CLSID_TestObject, CLSID_Unregistered));
  FreeLibrary(ole32);
}

using GuidText = zel::testing::PrefixTest;  // program ids are looked up in the registry

TEST_F(GuidText, RoundTripAndBadTexts) {
  WCHAR text[39];
  ASSERT_EQ(StringFromGUID2(CLSID_TestObject, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  // 38 units leave no room for the NUL, so the call writes nothing and returns 0.
  EXPECT_EQ(StringFromGUID2(CLSID_TestObject, text, 38), 0);
  CLSID parsed{};
  // Lower-case hex digits parse to the same class id.
  ASSERT_EQ(CLSIDFromString(u"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", &parsed), S_OK);
  EXPECT_TRUE(IsEqualGUID(parsed, CLSID_TestObject));
  // The bad texts are one digit short, one digit extra, without braces, with a non-hex digit, with
  // a blank for a hyphen, and an unregistered program id; parsed held CLSID_TestObject before the
  // first one, so the GUID_NULL check shows each failure clears it.
  for (const char16_t* bad : {u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F}", u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F00}",
                              u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG}",
                              u"{0F1E2D3C 4B5A-6978-8796-A5B4C3D2E1F0}", u"No.Such.ProgId"}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << zel::ToUtf8(bad);
    EXPECT_TRUE(IsEqualGUID(parsed, GUID_NULL));
  }
  LPOLESTR allocated = nullptr;
  // StringFromCLSID gives the same 38-character text in task memory, which the caller frees with
  // CoTaskMemFree.
  ASSERT_EQ(StringFromCLSID(CLSID_TestObject, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), std::u16string(text));
  CoTaskMemFree(allocated);
}

}  // namespace
