// Image lists: pictures cut from bitmaps keep their pixels, with the colour key or the mask
// made transparent, and the desktop's tools get them side by side as base64 ARGB.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comctl32/imagelist.h"
#include "gdi32/objects.h"
#include "win/commctrl.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// A bitmap of the given pixels (top row first).
HBITMAP MakeBitmap(int width, int height, const std::vector<COLORREF>& pixels) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::vector<BYTE> dib(sizeof info + pixels.size() * 4);
  std::memcpy(dib.data(), &info, sizeof info);
  for (size_t i = 0; i < pixels.size(); ++i) {
    BYTE* p = dib.data() + sizeof info + i * 4;
    p[0] = GetBValue(pixels[i]);
    p[1] = GetGValue(pixels[i]);
    p[2] = GetRValue(pixels[i]);
  }
  return zel::gdi::CreateBitmapFromDib(dib, false, 0, 0);
}

uint32_t PixelOf(HIMAGELIST list, size_t image, int x, int y) {
  auto copy = zel::comctl::SnapshotImageList(list);
  return copy->images.at(image).at(static_cast<size_t>(y) * copy->cx + x);
}

TEST(ImageListTest, ColourKeyAndMaskBecomeTransparent) {
  // Two 2x2 pictures: the left one's corner and the right one's opposite corner are keyed.
  HBITMAP bitmap = MakeBitmap(4, 2, {kKey, RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9),  //
                                     RGB(10, 11, 12), RGB(13, 14, 15), RGB(16, 17, 18), kKey});
  HIMAGELIST masked = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(ImageList_AddMasked(masked, bitmap, kKey), 0);
  EXPECT_EQ(ImageList_AddMasked(masked, bitmap, kKey), 2);  // the index of the first new one
  EXPECT_EQ(ImageList_GetImageCount(masked), 4);
  EXPECT_EQ(PixelOf(masked, 0, 0, 0), 0u);
  EXPECT_EQ(PixelOf(masked, 0, 1, 0), 0xFF010203u);
  EXPECT_EQ(PixelOf(masked, 1, 0, 0), 0xFF040506u);
  EXPECT_EQ(PixelOf(masked, 1, 1, 1), 0u);

  // Without ILC_MASK there is nothing to be transparent with: the key stays a colour.
  HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
  EXPECT_EQ(ImageList_AddMasked(plain, bitmap, kKey), 0);
  EXPECT_EQ(PixelOf(plain, 0, 0, 0), 0xFFFF00FFu);

  // A mask bitmap: its white pixels are see-through.
  HBITMAP mask = MakeBitmap(4, 2, {0, 0, 0, RGB(255, 255, 255), 0, 0, 0, 0});
  EXPECT_EQ(ImageList_Add(masked, bitmap, mask), 4);
  EXPECT_EQ(PixelOf(masked, 5, 1, 0), 0u);
  EXPECT_EQ(PixelOf(masked, 5, 0, 0), 0xFF040506u);

  // A bitmap narrower than one picture adds nothing.
  HBITMAP narrow = MakeBitmap(1, 2, {0, 0});
  EXPECT_EQ(ImageList_Add(masked, narrow, nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(masked), 6);

  EXPECT_TRUE(ImageList_Destroy(masked));
  EXPECT_TRUE(ImageList_Destroy(plain));
  for (HBITMAP b : {bitmap, mask, narrow}) DeleteObject(b);
}

TEST(ImageListTest, SetImageCountGrowsTransparentAndShrinks) {
  HIMAGELIST list = ImageList_Create(3, 2, ILC_COLOR32 | ILC_MASK, 0, 4);
  HBITMAP bitmap = MakeBitmap(3, 2, std::vector<COLORREF>(6, RGB(9, 9, 9)));
  ASSERT_EQ(ImageList_Add(list, bitmap, nullptr), 0);
  EXPECT_TRUE(ImageList_SetImageCount(list, 3));
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_EQ(PixelOf(list, 0, 2, 1), 0xFF090909u);
  EXPECT_EQ(PixelOf(list, 2, 2, 1), 0u);
  EXPECT_TRUE(ImageList_SetImageCount(list, 1));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_EQ(PixelOf(list, 0, 0, 0), 0xFF090909u);

  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 3);
  EXPECT_EQ(cy, 2);

  // A destroyed list is refused, as is a size that is not positive.
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_FALSE(ImageList_SetImageCount(list, 2));
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
  DeleteObject(bitmap);
}

TEST(ImageListTest, JsonHasImagesSideBySideAsArgb) {
  EXPECT_EQ(zel::comctl::ImageListJson(nullptr), "null");
  // Two 1x2 pictures: the rows are (image 0, image 1) top first.
  HIMAGELIST list = ImageList_Create(1, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
  HBITMAP bitmap = MakeBitmap(2, 2, {RGB(1, 2, 3), kKey, RGB(4, 5, 6), RGB(7, 8, 9)});
  ASSERT_EQ(ImageList_AddMasked(list, bitmap, kKey), 0);
  const unsigned char argb[] = {0xFF, 1, 2, 3, 0, 0, 0, 0, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9};
  EXPECT_EQ(zel::comctl::ImageListJson(list),
            "{\"cx\":1,\"cy\":2,\"count\":2,\"argb\":\"" + zel::Base64(argb) + "\"}");
  ImageList_Destroy(list);
  DeleteObject(bitmap);
}

TEST(ImageListTest, Base64PadsAsTheStandardSays) {
  const std::pair<const char*, const char*> kCases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (auto [in, out] : kCases)
    EXPECT_EQ(zel::Base64({reinterpret_cast<const unsigned char*>(in), std::strlen(in)}), out) << in;
}

}  // namespace
