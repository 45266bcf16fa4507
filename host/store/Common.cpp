// What the store's objects share: enumeration handles, structure checks, code-page
// conversion, folder properties, text streams.
#include <algorithm>
#include <cstring>

#include "Objects.h"
#include "zel/text.h"

namespace zel::store {

std::atomic<long> gObjects{0};

// Each walk is a heap object whose address is the handle. Membership in open_ is what makes a
// handle valid, so a closed or unknown handle fails the lookup instead of being dereferenced.
HENUMSTORE Walks::Begin(std::vector<DWORD> ids) {
  auto* walk = new Walk{std::move(ids), 0};
  std::lock_guard guard(lock_);
  open_.insert(walk);
  return walk;
}

// Steps a plain id walk. It returns false once next reaches the end of ids or when the handle is
// not open. next only grows, so each id is given once.
bool Walks::Next(HENUMSTORE handle, DWORD* id) {
  std::lock_guard guard(lock_);
  auto it = open_.find(static_cast<Walk*>(handle));
  if (it == open_.end() || (*it)->next >= (*it)->ids.size()) return false;
  *id = (*it)->ids[(*it)->next++];
  return true;
}

namespace {

constexpr size_t kAhead = 64;                                 // messages read ahead at a time
constexpr DWORD kAheadTextUpTo = 64 * 1024;                   // texts read ahead up to this size
constexpr auto kAheadFor = std::chrono::milliseconds(100);  // what other processes change

}  // namespace

// Read-ahead rows are served only while two things hold: this Database's change count is the one
// taken before the batch was read, and the batch is at most kAheadFor old. The count sees only
// this process's writes, so the age limit is what bounds staleness from other processes.
bool Walks::AheadHolds(const Walk& walk, const Database& db) const {
  return walk.aheadChanges == db.changes() && std::chrono::steady_clock::now() - walk.aheadTaken <= kAheadFor;
}

// Gives the next row by reading up to kAhead of the remaining ids in one query and serving later
// calls from that batch. A stale or used-up batch is dropped and read again from walk.next.
// S_FALSE means the walk is over or the handle is not open.
HRESULT Walks::NextMessage(HENUMSTORE handle, Database& db, STOREFOLDERID folder, MessageRow* row) {
  std::lock_guard guard(lock_);
  auto it = open_.find(static_cast<Walk*>(handle));
  if (it == open_.end()) return S_FALSE;
  Walk& walk = **it;
  // The text kept from the previous row is dropped first, so TakeText can only hand out the text
  // of the row just given.
  walk.givenHasText = false;
  walk.givenText.clear();
  for (;;) {
    if (walk.aheadNext < walk.ahead.size() && AheadHolds(walk, db)) {
      *row = std::move(walk.ahead[walk.aheadNext++]);
      // The batch skips ids that are gone, so next moves past the given row's id rather than by
      // one; upper_bound needs ids in ascending order. Example: ids {3,5,8}, next 0, row 5 given:
      // next becomes 2.
      walk.next = std::upper_bound(walk.ids.begin() + walk.next, walk.ids.end(), row->id) - walk.ids.begin();
      walk.givenId = row->id;
      walk.givenHasText = row->hasText;
      // A read-ahead text is kept on the walk for TakeText rather than handed out in the row.
      walk.givenText = std::move(row->text);
      return S_OK;
    }
    walk.ahead.clear();
    walk.aheadNext = 0;
    if (walk.next >= walk.ids.size()) return S_FALSE;
    size_t count = std::min(kAhead, walk.ids.size() - walk.next);
    walk.aheadChanges = db.changes();  // taken first: a change while reading makes it stale
    walk.aheadTaken = std::chrono::steady_clock::now();
    HRESULT hr = db.Messages(folder, std::span(walk.ids.data() + walk.next, count), kAheadTextUpTo, &walk.ahead);
    if (FAILED(hr)) return hr;
    if (walk.ahead.empty()) walk.next += count;  // all gone since the walk began
  }
}

// Hands the read-ahead text of the row last given by any open walk to a caller asking for that
// message, at most once. A stale batch drops the text, and false sends the caller to the database.
bool Walks::TakeText(MESSAGEID id, const Database& db, std::string* text) {
  std::lock_guard guard(lock_);
  for (Walk* walk : open_) {
    if (!walk->givenHasText || walk->givenId != id) continue;
    walk->givenHasText = false;
    if (!AheadHolds(*walk, db)) return false;
    *text = std::move(walk->givenText);
    return true;
  }
  return false;
}

bool Walks::Close(HENUMSTORE handle) {
  std::lock_guard guard(lock_);
  auto it = open_.find(static_cast<Walk*>(handle));
  if (it == open_.end()) return false;
  delete *it;
  open_.erase(it);
  return true;
}

// cbSize may be this build's size or the 32-bit layout's. A zero count lets the id array be null.
bool ValidList(const MESSAGEIDLIST* list) {
  return list && (list->cbSize == sizeof(MESSAGEIDLIST) || list->cbSize == MESSAGEIDLIST_SIZE_32BIT) &&
         (list->cMsgs == 0 || list->prgdwMsgId);
}

bool ValidProps(const MESSAGEPROPS* props) {
  return props && (props->cbSize == sizeof(MESSAGEPROPS) || props->cbSize == MESSAGEPROPS_SIZE_32BIT);
}

HRESULT FillFolderProps(Database& db, STOREFOLDERID id, FOLDERPROPS* props) {
  if (!props || props->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
  FolderRow row;
  if (HRESULT hr = db.Folder(id, &row); FAILED(hr)) return hr;
  // The zeroing plus a copy of at most CCHMAX_FOLDER_NAME - 1 bytes keeps the last byte zero, so a
  // longer name is cut short and stays terminated.
  std::memset(props, 0, sizeof *props);
  props->cbSize = sizeof *props;
  props->dwFolderId = row.id;
  props->cSubFolders = static_cast<INT>(row.subfolders);
  props->sfType = static_cast<SPECIALFOLDER>(row.special);
  props->cUnread = row.unread;
  props->cMessage = row.messages;
  std::string name = Utf8ToAnsi(row.name);
  std::memcpy(props->szName, name.data(), std::min<size_t>(name.size(), CCHMAX_FOLDER_NAME - 1));
  return S_OK;
}

HRESULT TextStream(std::string_view text, IStream** stream) {
  if (text.size() > 0xFFFFFFFFull) return E_OUTOFMEMORY;
  // The text goes straight into the stream's block: one copy.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size());
  if (!memory) return E_OUTOFMEMORY;
  // Empty text leaves a zero-byte block that is never locked; the stream starts empty.
  if (!text.empty()) {
    void* data = GlobalLock(memory);
    if (!data) {
      GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    std::memcpy(data, text.data(), text.size());
    GlobalUnlock(memory);
  }
  // With TRUE the stream frees the block on its last Release; the block is freed here only when
  // creation fails.
  if (HRESULT hr = CreateStreamOnHGlobal(memory, TRUE, stream); FAILED(hr)) {
    GlobalFree(memory);
    return hr;
  }
  return S_OK;
}

// Copies the whole written stream into text once. Stat gives the size, a clone reads from the
// start, and committed_ makes later calls return false. A failed or short read leaves the stream
// uncommitted, so the copy can be tried again.
bool MessageStream::TakeForCommit(std::string* text) {
  std::lock_guard guard(lock_);
  if (committed_) return false;
  STATSTG stat{};
  if (FAILED(inner_->Stat(&stat, STATFLAG_NONAME))) return false;
  IStream* reader = nullptr;
  if (FAILED(inner_->Clone(&reader))) return false;  // reads without moving the writer's position
  text->assign(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER start{};
  ULONG got = 0;
  bool ok = SUCCEEDED(reader->Seek(start, STREAM_SEEK_SET, nullptr)) &&
            (text->empty() || (SUCCEEDED(reader->Read(text->data(), static_cast<ULONG>(text->size()), &got)) &&
                               got == text->size()));
  reader->Release();
  if (ok) committed_ = true;
  return ok;
}

// Every interface accepted, IID_ZelStoreStreamSelf included, is answered with the same IStream
// pointer. Code holding an IStream can thus learn whether it is one of these streams.
HRESULT MessageStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) || IsEqualGUID(riid, IID_IStream) ||
      IsEqualGUID(riid, IID_ZelStoreStreamSelf)) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace zel::store
