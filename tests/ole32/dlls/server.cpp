// A small in-process server for the COM tests: class {0F1E2D3C-...} makes objects that
// answer IUnknown and ISequentialStream (a read gives the count of
// live objects), so that the tests see what the DLL made and when it may go.
#include <atomic>

#include "win/objbase.h"
#include "zel/dllexport.h"

DEFINE_GUID(CLSID_TestObject, 0x0F1E2D3C, 0x4B5A, 0x6978, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0);

namespace {

// Counts live TestObjects across the module; the constructor and destructor change it atomically,
// and Read and DllCanUnloadNow only read it.
std::atomic<long> gObjects{0};

class TestObject final : public ISequentialStream {
 public:
  TestObject() { ++gObjects; }
  ~TestObject() { --gObjects; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream)) {
      *ppv = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  // The count is taken into a local before delete, so nothing touches the object after it is
  // freed.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --references_;
    if (!left) delete this;
    return left;
  }
  // The stream position is ignored: every call writes sizeof(long) bytes of the current count, and
  // a smaller buffer gets E_INVALIDARG before anything is written.
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    long live = gObjects;
    if (cb < sizeof live) return E_INVALIDARG;
    *static_cast<long*>(pv) = live;
    if (pcbRead) *pcbRead = sizeof live;
    return S_OK;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

 private:
  // Starts at 1 for whoever called new; CreateInstance gives that reference up after
  // QueryInterface has taken the caller's.
  std::atomic<ULONG> references_{1};
};

// One static instance serves every request; AddRef and Release return constants and never delete
// it, so its QueryInterface takes no reference.
class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // ppv is cleared first so every failure leaves null. After QueryInterface the object's count is
  // 2 on success and 1 on failure; the Release leaves one reference for the caller, or deletes the
  // object when the interface was refused.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new TestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  // LockServer counts nothing, so DllCanUnloadNow answers from live objects alone.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
} gFactory;

}  // namespace

// Only CLSID_TestObject is served; the factory's QueryInterface decides whether the requested
// interface is given.
ZEL_DLLEXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!IsEqualGUID(rclsid, CLSID_TestObject)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

ZEL_DLLEXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return gObjects == 0 ? S_OK : S_FALSE; }
