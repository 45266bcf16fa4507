// COM on a thread, and objects of registered classes: CoInitializeEx / CoUninitialize,
// CoCreateInstance and CoGetClassObject through HKCR\CLSID\{clsid}\InprocServer32, and the
// in-process server DLLs they load (kept loaded until CoFreeUnusedLibraries finds them
// unused, as Windows keeps them).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ole32/ole32.h"
#include "win/objbase.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

// COM on this thread: how often it was initialised and in which model.
struct ThreadCom {
  DWORD count = 0;
  DWORD model = 0;
};
thread_local ThreadCom tCom;

constexpr DWORD kModelBits = COINIT_APARTMENTTHREADED;
constexpr DWORD kKnownCoInit = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

// The in-process servers this process has loaded, one module reference each.
struct Server {
  std::u16string path;
  HMODULE module;
};
std::mutex gServersLock;
std::vector<Server>& Servers() {
  static auto* servers = new std::vector<Server>;  // never destroyed: objects may outlive exit
  return *servers;
}

// The registered server file of a class: the default value of InprocServer32.
HRESULT ServerPath(REFCLSID clsid, std::u16string* path) {
  WCHAR text[39];
  StringFromGUID2(clsid, text, 39);
  auto value = zel::ole32::ClassesRootText(u"CLSID\\" + std::u16string(text) + u"\\InprocServer32");
  if (!value) return REGDB_E_CLASSNOTREG;
  *path = std::move(*value);
  return S_OK;
}

// The server DLL at a path, loaded once per process.
HRESULT LoadServer(const std::u16string& path, HMODULE* module) {
  std::lock_guard lock(gServersLock);
  for (const Server& s : Servers())
    if (zel::EqualsNoCase(s.path, path)) {
      *module = s.module;
      return S_OK;
    }
  HMODULE loaded = LoadLibraryW(path.c_str());
  if (!loaded) return HRESULT_FROM_WIN32(GetLastError());
  Servers().push_back({path, loaded});
  *module = loaded;
  return S_OK;
}

}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownCoInit)) return E_INVALIDARG;
  DWORD model = dwCoInit & kModelBits;
  if (tCom.count > 0) {
    if (tCom.model != model) return RPC_E_CHANGED_MODE;
    ++tCom.count;
    return S_FALSE;
  }
  tCom.count = 1;
  tCom.model = model;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  if (tCom.count > 0) --tCom.count;
}

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (tCom.count == 0) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::u16string path;
  if (HRESULT hr = ServerPath(rclsid, &path); FAILED(hr)) return hr;
  HMODULE module = nullptr;
  if (HRESULT hr = LoadServer(path, &module); FAILED(hr)) return hr;
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  return getClassObject(rclsid, riid, ppv);
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object may only ask for the inner object's own IUnknown.
  if (pUnkOuter && !IsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void WINAPI CoFreeUnusedLibraries() {
  std::lock_guard lock(gServersLock);
  std::erase_if(Servers(), [](const Server& s) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(s.module, "DllCanUnloadNow"));
    if (!canUnload || canUnload() != S_OK) return false;
    FreeLibrary(s.module);
    return true;
  });
}
