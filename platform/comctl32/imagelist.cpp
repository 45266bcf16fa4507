// Image lists: pictures of one size cut from bitmaps, each with its own transparency (from
// a mask bitmap or a colour key), kept as 32-bit ARGB so that whoever draws them (a
// toolbar, a snapshot of the desktop) has the real pixels.
#include "comctl32/imagelist.h"

#include <mutex>
#include <unordered_map>

#include "gdi32/objects.h"
#include "zel/text.h"

namespace zel::comctl {
namespace {

// Each side of an image is at most 4096 pixels, and a list holds at most 65536 images; the image
// limit is checked both when pictures are added and when the count is set.
constexpr int kMaxSide = 4096;
constexpr size_t kMaxImages = 1 << 16;

// Every live list of the process, keyed by the numeric value of its handle. The lock guards the
// map and the lists' contents, so pixels are read or written only while it is held.
struct Lists {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<ImageList>> all;
  // Each new list takes the next value up, so the first handle is 0x1d0001 and later ones only
  // ever increase.
  uintptr_t next = 0x1d0000;
};

Lists& lists() {
  static Lists* l = new Lists;  // never destroyed: controls may ask during exit
  return *l;
}

// The list with the lists' lock taken into `guard`; null with ERROR_INVALID_HANDLE.
ImageList* Find(HIMAGELIST himl, std::unique_lock<std::mutex>& guard) {
  Lists& l = lists();
  guard = std::unique_lock(l.lock);
  auto it = l.all.find(reinterpret_cast<uintptr_t>(himl));
  if (it == l.all.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The pointer stays usable only while `guard` holds the lock; once it is released,
  // ImageList_Destroy may erase the list.
  return it->second.get();
}

// Repacks a COLORREF, laid out as 0x00BBGGRR, into 0xAARRGGBB: Argb(0xFF, RGB(0x12, 0x34, 0x56))
// gives 0xFF123456.
uint32_t Argb(uint8_t a, COLORREF rgb) {
  return uint32_t{a} << 24 | uint32_t{GetRValue(rgb)} << 16 | uint32_t{GetGValue(rgb)} << 8 | GetBValue(rgb);
}

// Cuts the bitmap into images of the list's size; `transparent(x, y, colour)` says which
// pixels (bitmap coordinates from the top-left) are see-through. -1 when nothing fits.
template <class Transparent>
int AddPictures(HIMAGELIST himl, HBITMAP image, Transparent transparent) {
  auto bitmap = zel::gdi::LookupBitmap(image);
  std::unique_lock<std::mutex> guard;
  ImageList* list = Find(himl, guard);
  if (!list) return -1;
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // Only whole images are cut. An 80-pixel-wide bitmap in a list of 16-pixel images gives 5, and a
  // 90-pixel one also gives 5, leaving out the last 10 columns; a bitmap narrower than one image
  // adds nothing.
  int count = bitmap->width / list->cx;
  if (count == 0 || list->images.size() + count > kMaxImages) return -1;
  int first = static_cast<int>(list->images.size());
  for (int n = 0; n < count; ++n) {
    // Each image starts all zero, so rows below a shorter bitmap's bottom stay transparent.
    std::vector<uint32_t> pixels(static_cast<size_t>(list->cx) * list->cy, 0);
    for (int y = 0; y < list->cy && y < bitmap->height; ++y)
      for (int x = 0; x < list->cx; ++x) {
        int bx = n * list->cx + x;
        COLORREF colour = bitmap->Pixel(bx, y);
        pixels[static_cast<size_t>(y) * list->cx + x] = transparent(bx, y, colour) ? 0 : Argb(0xFF, colour);
      }
    list->images.push_back(std::move(pixels));
  }
  return first;
}

}  // namespace

std::shared_ptr<const ImageList> SnapshotImageList(HIMAGELIST himl) {
  std::unique_lock<std::mutex> guard;
  // A null handle gives null without setting the last error. The copy is made under the lock, so
  // the caller can read it afterwards without holding it.
  ImageList* list = himl ? Find(himl, guard) : nullptr;
  return list ? std::make_shared<ImageList>(*list) : nullptr;
}

std::string ImageListJson(HIMAGELIST himl) {
  auto list = SnapshotImageList(himl);
  if (!list) return "null";
  size_t count = list->images.size();
  // All images lie side by side in one strip. With 3 images of 16x16, each row is 3*16*4 = 192
  // bytes and the strip is 192*16 = 3072 bytes; pixel (2, 0) of image 1 starts at byte (16 + 2) *
  // 4 = 72.
  size_t rowBytes = count * list->cx * 4;
  std::vector<unsigned char> bytes(rowBytes * list->cy);
  for (size_t n = 0; n < count; ++n)
    for (int y = 0; y < list->cy; ++y)
      for (int x = 0; x < list->cx; ++x) {
        uint32_t p = list->images[n][static_cast<size_t>(y) * list->cx + x];
        unsigned char* out = &bytes[y * rowBytes + (n * list->cx + x) * 4];
        out[0] = static_cast<unsigned char>(p >> 24);
        out[1] = static_cast<unsigned char>(p >> 16);
        out[2] = static_cast<unsigned char>(p >> 8);
        out[3] = static_cast<unsigned char>(p);
      }
  return "{\"cx\":" + std::to_string(list->cx) + ",\"cy\":" + std::to_string(list->cy) +
         ",\"count\":" + std::to_string(count) + ",\"argb\":\"" + Base64(bytes) + "\"}";
}

}  // namespace zel::comctl

using namespace zel::comctl;

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  Lists& l = lists();
  std::lock_guard guard(l.lock);
  uintptr_t handle = ++l.next;
  l.all.emplace(handle, std::move(list));
  return reinterpret_cast<HIMAGELIST>(handle);
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  std::unique_lock<std::mutex> guard;
  if (!Find(himl, guard)) return FALSE;
  // The erase happens while `guard` still holds the lock, so no other thread can find the list
  // between the check and the erase.
  lists().all.erase(reinterpret_cast<uintptr_t>(himl));
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  UINT flags;
  {
    std::unique_lock<std::mutex> guard;
    ImageList* list = Find(himl, guard);
    if (!list) return -1;
    // Only the flags are read here. The scope ends the lock before AddPictures locks again through
    // Find; std::mutex cannot be locked twice by one thread.
    flags = list->flags;
  }
  // A mask counts only for a list that keeps one: its white pixels are see-through.
  auto mask = (flags & ILC_MASK) && hbmMask ? zel::gdi::LookupBitmap(hbmMask) : nullptr;
  // A pixel is see-through wherever the mask has any non-black colour; outside the mask's bounds,
  // or with no mask, every pixel is opaque.
  return AddPictures(himl, hbmImage, [&](int x, int y, COLORREF) {
    return mask && x < mask->width && y < mask->height && (mask->Pixel(x, y) & 0xFFFFFF) != 0;
  });
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  bool masked;
  {
    std::unique_lock<std::mutex> guard;
    ImageList* list = Find(himl, guard);
    if (!list) return -1;
    masked = (list->flags & ILC_MASK) && crMask != CLR_NONE;
  }
  // Only the low 24 bits are compared. Without ILC_MASK, or with CLR_NONE, every pixel is added
  // opaque.
  return AddPictures(himl, hbmImage,
                     [&](int, int, COLORREF colour) { return masked && (colour & 0xFFFFFF) == (crMask & 0xFFFFFF); });
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
  std::unique_lock<std::mutex> guard;
  ImageList* list = Find(himl, guard);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount) {
  std::unique_lock<std::mutex> guard;
  ImageList* list = Find(himl, guard);
  if (!list) return FALSE;
  if (uNewCount > kMaxImages) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Growing appends blank, fully transparent images of the list's size; shrinking drops images
  // from the end.
  list->images.resize(uNewCount, std::vector<uint32_t>(static_cast<size_t>(list->cx) * list->cy, 0));
  return TRUE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  std::unique_lock<std::mutex> guard;
  ImageList* list = Find(himl, guard);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}
