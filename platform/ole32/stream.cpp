// IStream over a global memory block (CreateStreamOnHGlobal). The block grows as the
// stream is written; clones share the block and its size, each with its own position.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "win/objbase.h"
#include "win/windows.h"

namespace {

constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;  // a global block's size is 32-bit on Windows

// What every clone of a stream shares.
struct Block {
  // Serialises every clone's use of memory and size, and each stream's own position as well.
  std::mutex lock;
  HGLOBAL memory = nullptr;
  ULONGLONG size = 0;  // the stream's size; the block may be larger
  bool deleteOnRelease = false;
  // The last clone to go destroys the Block through the shared_ptr; the global block is freed only
  // if CreateStreamOnHGlobal was asked to.
  ~Block() {
    if (deleteOnRelease) GlobalFree(memory);
  }

  // Makes the block hold at least `bytes` bytes (zeroed beyond the stream's end).
  bool Reserve(ULONGLONG bytes) {
    // Growth at least doubles the block, capped at kMaxSize: with 100 bytes held and 150 needed,
    // the block becomes 200; with 0 held and 10 needed, 10.
    if (bytes > kMaxSize) return false;
    SIZE_T have = GlobalSize(memory);
    if (bytes <= have) return true;
    SIZE_T want = static_cast<SIZE_T>(std::min<ULONGLONG>(kMaxSize, std::max<ULONGLONG>(bytes, have * 2)));
    return GlobalReAlloc(memory, want, GMEM_MOVEABLE | GMEM_ZEROINIT) != nullptr;
  }
};

class HGlobalStream;

// The streams made here, so that GetHGlobalFromStream can tell them from other IStreams.
std::mutex gLiveLock;
// Heap-allocated and never destroyed, so streams released during exit can still unregister.
std::unordered_set<const IStream*>& Live() {
  static auto* live = new std::unordered_set<const IStream*>;
  return *live;
}

class HGlobalStream final : public IStream {
 public:
  // Registering here and unregistering in the destructor keeps Live equal to the set of streams
  // that exist.
  HGlobalStream(std::shared_ptr<Block> block, ULONGLONG position) : block_(std::move(block)), position_(position) {
    std::lock_guard lock(gLiveLock);
    Live().insert(this);
  }
  ~HGlobalStream() {
    std::lock_guard lock(gLiveLock);
    Live().erase(this);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) || IsEqualGUID(riid, IID_IStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  // The count is taken before the delete, so nothing is read from the object afterwards.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(block_->lock);
    // Clamped to what lies past the position: size 10, position 7, cb 5 gives 3. A position at or
    // past the end reads 0 bytes and still returns S_OK.
    ULONG n = position_ >= block_->size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, block_->size - position_));
    if (n > 0) {
      auto* data = static_cast<const BYTE*>(GlobalLock(block_->memory));
      if (!data) return STG_E_READFAULT;
      std::memcpy(pv, data + position_, n);
      GlobalUnlock(block_->memory);
      position_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::lock_guard lock(block_->lock);
    // Cannot overflow: the position is at most kMaxSize and cb fits in 32 bits; an end past
    // kMaxSize fails in Reserve as STG_E_MEDIUMFULL.
    ULONGLONG end = position_ + cb;
    if (!block_->Reserve(end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<BYTE*>(GlobalLock(block_->memory));
    if (!data) return STG_E_WRITEFAULT;
    // A position past the end leaves a gap of zero bytes.
    if (position_ > block_->size) std::memset(data + block_->size, 0, static_cast<size_t>(position_ - block_->size));
    std::memcpy(data + position_, pv, cb);
    GlobalUnlock(block_->memory);
    position_ = end;
    if (end > block_->size) block_->size = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  // Seeking past the end is allowed; a later Write fills the gap with zeros.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard lock(block_->lock);
    LONGLONG base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(block_->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    // A target outside 0..kMaxSize fails and leaves the position as it was.
    if (target < 0 || static_cast<ULONGLONG>(target) > kMaxSize) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }

  // Growing zeroes the bytes between the old and new size; shrinking only lowers size and keeps
  // the block as large as it was.
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard lock(block_->lock);
    if (!block_->Reserve(libNewSize.QuadPart)) return STG_E_MEDIUMFULL;
    if (libNewSize.QuadPart > block_->size) {
      auto* data = static_cast<BYTE*>(GlobalLock(block_->memory));
      if (!data) return STG_E_WRITEFAULT;
      std::memset(data + block_->size, 0, static_cast<size_t>(libNewSize.QuadPart - block_->size));
      GlobalUnlock(block_->memory);
    }
    block_->size = libNewSize.QuadPart;
    return S_OK;
  }

  // Goes through this stream's own Read in 8192-byte chunks, so the block's lock is not held while
  // the target's Write runs. The copy stops at the end of this stream or at the first failure;
  // pcbWritten counts what the target accepted.
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    BYTE chunk[8192];
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG got = 0;
      hr = Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof chunk)), &got);
      if (FAILED(hr) || got == 0) break;
      read += got;
      left -= got;
      ULONG put = 0;
      hr = pstm->Write(chunk, got, &put);
      written += put;
      if (FAILED(hr)) break;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return FAILED(hr) ? hr : S_OK;
  }

  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    // Only STATFLAG_NONAME and STATFLAG_NOOPEN are accepted.
    if (grfStatFlag & ~DWORD(STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    std::lock_guard lock(block_->lock);
    pstatstg->type = STGTY_STREAM;  // no name: pwcsName stays null
    pstatstg->cbSize.QuadPart = block_->size;
    pstatstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  // The clone shares the block and starts at this stream's position, read under the lock.
  STDMETHODIMP Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(block_->lock);
    *ppstm = new HGlobalStream(block_, position_);
    return S_OK;
  }

  HGLOBAL memory() const { return block_->memory; }

 private:
  std::shared_ptr<Block> block_;
  ULONGLONG position_;
  // The creator holds the first reference.
  std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  // A given block's whole GlobalSize becomes the stream's size; without one, the stream starts
  // empty over a zero-byte block.
  auto block = std::make_shared<Block>();
  if (hGlobal) {
    block->memory = hGlobal;
    block->size = GlobalSize(hGlobal);
  } else {
    block->memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!block->memory) return E_OUTOFMEMORY;
  }
  block->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new HGlobalStream(std::move(block), 0);
  return S_OK;
}

HRESULT WINAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  std::lock_guard lock(gLiveLock);
  // Checked before the cast, so an IStream from elsewhere is never treated as one of these.
  if (!Live().count(pstm)) return E_INVALIDARG;  // not a stream over a global block
  *phglobal = static_cast<HGlobalStream*>(pstm)->memory();
  return S_OK;
}
