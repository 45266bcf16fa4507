// ZelStore.dll: the mail client's message store as an in-process COM server for the class
// CLSID_StoreNamespace (registered in every prefix under HKCR\CLSID).
#include "Objects.h"
#include "zel/dllexport.h"

namespace zel::store {
namespace {

std::atomic<long> gLocks{0};

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory: its references keep the DLL as locks do.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++gLocks); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--gLocks); }

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* store = new StoreNamespace;
    HRESULT hr = store->QueryInterface(riid, ppvObject);
    store->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL fLock) override {
    fLock ? ++gLocks : --gLocks;
    return S_OK;
  }
};

Factory gFactory;

}  // namespace
}  // namespace zel::store

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

ZEL_DLLEXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_StoreNamespace)) return CLASS_E_CLASSNOTAVAILABLE;
  return zel::store::gFactory.QueryInterface(riid, ppv);
}

ZEL_DLLEXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return zel::store::gObjects == 0 && zel::store::gLocks == 0 ? S_OK : S_FALSE;
}
