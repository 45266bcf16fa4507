// The real store behind a thin layer that can make one of its calls fail, or end the
// process (SIGKILL) at a step, once armed; and that lets a test look in at each
// OpenMessage. The layer hands out its own folders and streams and gives the store back
// its own objects where the store needs them.
#pragma once

#include <signal.h>

#include <functional>

#include "win/msoeapi.h"

namespace zel::storetest {

// A plan holds one of these, so each run injects a single kind of fault. Props, Open, Create,
// Commit, Delete and Move fail with E_FAIL, and Read fails with STG_E_READFAULT.
enum class Fault {
  None,
  Props,   // GetMessageProps fails
  Open,    // OpenMessage fails
  Read,    // a stream's reads after its first fail
  Create,  // CreateStream fails
  Write,   // a write stores half and says so
  Commit,  // CommitStream fails
  Delete,  // DeleteMessages fails
  Move,    // CopyMoveMessages fails
  KillAfterRead,    // the process dies at the first CreateStream: the text was read and edited
  KillAfterCommit,  // ... right after a commit succeeded
  KillAfterDelete,  // ... right after a delete succeeded
};

// Shared by pointer with every layer object made from one namespace, so setting armed after the
// store's setup turns faults on for all of them at once. The plan must outlive those objects.
struct FaultPlan {
  Fault fault = Fault::None;
  bool armed = false;
  std::function<void()> onOpen;  // runs in each OpenMessage
  // False until armed, so the store's own setup through the layer runs without faults.
  bool Is(Fault f) const { return armed && fault == f; }
  // SIGKILL ends the process on the spot, and no destructor, flush or return runs. That leaves the
  // store mid-edit for the parent test to inspect.
  void KillIf(Fault f) const {
    if (Is(f)) raise(SIGKILL);
  }
};

// Passes a call to the store's object unchanged and returns its result.
#define FORWARD(call) \
  { return inner_->call; }

// What each layer object shares: the store's object it stands for (one reference, released
// with the layer object) and the plan.
template <class I>
class Layer : public I {
 public:
  // Takes over one reference to inner rather than adding one, and the destructor gives it back.
  Layer(I* inner, const FaultPlan* plan) : inner_(inner), plan_(plan) {}
  virtual ~Layer() { inner_->Release(); }
  I* inner() const { return inner_; }
  // Counts the layer's own references apart from inner's. It starts at 1 for the creator, and the
  // last Release deletes the layer and so releases inner.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }

 protected:
  I* inner_;
  const FaultPlan* plan_;

 private:
  ULONG refs_ = 1;
};

class FaultyStream final : public Layer<IStream> {
 public:
  FaultyStream(IStream* inner, const FaultPlan* plan) : Layer(inner, plan) {}
  // Hands back this stream, with a reference added, whatever interface is asked, without asking
  // inner.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = this;
    AddRef();
    (void)riid;
    return S_OK;
  }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // reads_ counts every call, armed or not, so the first Read always reaches inner. Armed with
    // Read, call 1 passes and calls 2, 3 and on return STG_E_READFAULT with nothing read.
    if (reads_++ > 0 && plan_->Is(Fault::Read)) return STG_E_READFAULT;
    return inner_->Read(pv, cb, pcbRead);
  }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    // Only cb changes. Inner writes and reports that half, so with 101 bytes asked, pcbWritten
    // says 50 and the caller sees the short write.
    if (plan_->Is(Fault::Write)) cb /= 2;
    return inner_->Write(pv, cb, pcbWritten);
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override FORWARD(Seek(move, origin, pos));
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override FORWARD(SetSize(size));
  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
      FORWARD(CopyTo(to, cb, read, written));
  STDMETHODIMP Commit(DWORD flags) override FORWARD(Commit(flags));
  STDMETHODIMP Revert() override FORWARD(Revert());
  STDMETHODIMP LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override FORWARD(LockRegion(o, cb, t));
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override FORWARD(UnlockRegion(o, cb, t));
  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override FORWARD(Stat(stat, flags));
  STDMETHODIMP Clone(IStream** clone) override FORWARD(Clone(clone));

 private:
  int reads_ = 0;
};

class FaultyFolder final : public Layer<IStoreFolder> {
 public:
  FaultyFolder(IStoreFolder* inner, const FaultPlan* plan) : Layer(inner, plan) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override FORWARD(QueryInterface(riid, ppv));
  STDMETHODIMP GetFolderProps(DWORD r, LPFOLDERPROPS p) override FORWARD(GetFolderProps(r, p));
  STDMETHODIMP DeleteMessages(LPMESSAGEIDLIST list, DWORD r, IProgressNotify* progress) override {
    // Fails before inner is reached, so nothing is deleted.
    if (plan_->Is(Fault::Delete)) return E_FAIL;
    HRESULT hr = inner_->DeleteMessages(list, r, progress);
    // Dies after inner returns, whatever its result.
    plan_->KillIf(Fault::KillAfterDelete);
    return hr;
  }
  STDMETHODIMP SetLanguage(DWORD l, DWORD r, LPMESSAGEIDLIST list) override FORWARD(SetLanguage(l, r, list));
  STDMETHODIMP MarkMessagesAsRead(BOOL read, DWORD r, LPMESSAGEIDLIST list) override
      FORWARD(MarkMessagesAsRead(read, r, list));
  STDMETHODIMP SetFlags(LPMESSAGEIDLIST list, DWORD state, DWORD mask, LPDWORD flags) override
      FORWARD(SetFlags(list, state, mask, flags));
  STDMETHODIMP OpenMessage(MESSAGEID id, REFIID riid, LPVOID* ppv) override {
    // onOpen is not gated by armed. It runs at every open, before the fault check, including opens
    // that then fail.
    if (plan_->onOpen) plan_->onOpen();
    if (plan_->Is(Fault::Open)) return E_FAIL;
    IStream* stream = nullptr;
    // stream starts null, so when inner sets nothing no wrapper is made. Inner's result passes on
    // unchanged.
    HRESULT hr = inner_->OpenMessage(id, riid, reinterpret_cast<void**>(&stream));
    *ppv = stream ? new FaultyStream(stream, plan_) : nullptr;
    return hr;
  }
  STDMETHODIMP SaveMessage(REFIID riid, LPVOID pv, DWORD flags, LPMESSAGEID id) override
      FORWARD(SaveMessage(riid, pv, flags, id));
  STDMETHODIMP BatchLock(DWORD r, LPHBATCHLOCK lock) override FORWARD(BatchLock(r, lock));
  STDMETHODIMP BatchFlush(DWORD r, HBATCHLOCK lock) override FORWARD(BatchFlush(r, lock));
  STDMETHODIMP BatchUnlock(DWORD r, HBATCHLOCK lock) override FORWARD(BatchUnlock(r, lock));
  STDMETHODIMP CreateStream(HBATCHLOCK lock, DWORD r, IStream** ppStream, LPMESSAGEID id) override {
    // Runs before anything else, so the process dies with no stream created and the store
    // untouched by this call.
    plan_->KillIf(Fault::KillAfterRead);
    if (plan_->Is(Fault::Create)) return E_FAIL;
    IStream* stream = nullptr;
    HRESULT hr = inner_->CreateStream(lock, r, &stream, id);
    *ppStream = stream ? new FaultyStream(stream, plan_) : nullptr;
    return hr;
  }
  STDMETHODIMP CommitStream(HBATCHLOCK lock, DWORD flags, DWORD state, IStream* stream, MESSAGEID id,
                            IMimeMessage* message) override {
    if (plan_->Is(Fault::Commit)) return E_FAIL;
    // stream must be one this layer handed out from CreateStream. The cast and inner() give the
    // store back its own stream.
    HRESULT hr = inner_->CommitStream(lock, flags, state, static_cast<FaultyStream*>(stream)->inner(), id, message);
    // Only a successful commit kills, so the new copy is in the store when the process dies.
    if (SUCCEEDED(hr)) plan_->KillIf(Fault::KillAfterCommit);
    return hr;
  }
  STDMETHODIMP RegisterNotification(DWORD r, HWND hwnd) override FORWARD(RegisterNotification(r, hwnd));
  STDMETHODIMP UnregisterNotification(DWORD r, HWND hwnd) override FORWARD(UnregisterNotification(r, hwnd));
  STDMETHODIMP Compact(DWORD r) override FORWARD(Compact(r));
  STDMETHODIMP GetFirstMessage(DWORD flags, DWORD msgFlags, MESSAGEID first, LPMESSAGEPROPS props,
                               LPHENUMSTORE walk) override FORWARD(GetFirstMessage(flags, msgFlags, first, props, walk));
  STDMETHODIMP GetNextMessage(HENUMSTORE walk, DWORD flags, LPMESSAGEPROPS props) override
      FORWARD(GetNextMessage(walk, flags, props));
  STDMETHODIMP GetMessageClose(HENUMSTORE walk) override FORWARD(GetMessageClose(walk));
  STDMETHODIMP GetMessageProps(MESSAGEID id, DWORD flags, LPMESSAGEPROPS props) override {
    // Fails before inner, leaving props unfilled.
    if (plan_->Is(Fault::Props)) return E_FAIL;
    return inner_->GetMessageProps(id, flags, props);
  }
  STDMETHODIMP FreeMessageProps(LPMESSAGEPROPS props) override FORWARD(FreeMessageProps(props));
};

class FaultyNamespace final : public Layer<IStoreNamespace> {
 public:
  // Unlike the other layers, it adds its own reference. The creator can then release its pointer
  // to the real namespace, as the fault test does, while the layer keeps that namespace alive.
  FaultyNamespace(IStoreNamespace* inner, const FaultPlan* plan) : Layer(inner, plan) { inner_->AddRef(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override FORWARD(QueryInterface(riid, ppv));
  STDMETHODIMP Initialize(HWND owner, DWORD r) override FORWARD(Initialize(owner, r));
  STDMETHODIMP GetDirectory(LPSTR path, DWORD cch) override FORWARD(GetDirectory(path, cch));
  STDMETHODIMP OpenSpecialFolder(LONG type, DWORD r, IStoreFolder** folder) override {
    return Wrap(inner_->OpenSpecialFolder(type, r, folder), folder);
  }
  STDMETHODIMP OpenFolder(STOREFOLDERID id, DWORD r, IStoreFolder** folder) override {
    return Wrap(inner_->OpenFolder(id, r, folder), folder);
  }
  STDMETHODIMP CreateFolder(STOREFOLDERID parent, LPCSTR name, DWORD r, LPSTOREFOLDERID id) override
      FORWARD(CreateFolder(parent, name, r, id));
  STDMETHODIMP RenameFolder(STOREFOLDERID id, DWORD r, LPCSTR name) override FORWARD(RenameFolder(id, r, name));
  STDMETHODIMP MoveFolder(STOREFOLDERID id, STOREFOLDERID parent, DWORD r) override FORWARD(MoveFolder(id, parent, r));
  STDMETHODIMP DeleteFolder(STOREFOLDERID id, DWORD r) override FORWARD(DeleteFolder(id, r));
  STDMETHODIMP GetFolderProps(STOREFOLDERID id, DWORD r, LPFOLDERPROPS props) override
      FORWARD(GetFolderProps(id, r, props));
  STDMETHODIMP CopyMoveMessages(IStoreFolder* source, IStoreFolder* dest, LPMESSAGEIDLIST list, DWORD flags,
                                DWORD remove, IProgressNotify* progress) override {
    // Fails before inner, so no message moves.
    if (plan_->Is(Fault::Move)) return E_FAIL;
    // Both folders must be layer folders from this namespace. The store gets its own folders back
    // through inner().
    return inner_->CopyMoveMessages(static_cast<FaultyFolder*>(source)->inner(),
                                    static_cast<FaultyFolder*>(dest)->inner(), list, flags, remove, progress);
  }
  STDMETHODIMP RegisterNotification(DWORD r, HWND hwnd) override FORWARD(RegisterNotification(r, hwnd));
  STDMETHODIMP UnregisterNotification(DWORD r, HWND hwnd) override FORWARD(UnregisterNotification(r, hwnd));
  STDMETHODIMP CompactAll(DWORD r) override FORWARD(CompactAll(r));
  STDMETHODIMP GetFirstSubFolder(STOREFOLDERID id, LPFOLDERPROPS props, LPHENUMSTORE walk) override
      FORWARD(GetFirstSubFolder(id, props, walk));
  STDMETHODIMP GetNextSubFolder(HENUMSTORE walk, LPFOLDERPROPS props) override FORWARD(GetNextSubFolder(walk, props));
  STDMETHODIMP GetSubFolderClose(HENUMSTORE walk) override FORWARD(GetSubFolderClose(walk));

 private:
  HRESULT Wrap(HRESULT hr, IStoreFolder** folder) {
    // When inner returned a folder, the caller gets a layer that takes over that reference
    // instead. hr passes through unchanged.
    if (*folder) *folder = new FaultyFolder(*folder, plan_);
    return hr;
  }
};

#undef FORWARD

}  // namespace zel::storetest
