// The image lists' pixels, for the controls that show them and the desktop's tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/windows.h"
#include "win/commctrl.h"

namespace zel::comctl {

struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  // Each image's pixels, top row first, as 0xAARRGGBB (alpha 0: transparent).
  std::vector<std::vector<uint32_t>> images;
};

// A copy of the list as it is now, or null for a handle that is not a live list.
std::shared_ptr<const ImageList> SnapshotImageList(HIMAGELIST himl);

// The list as JSON: {"cx","cy","count","argb"} with the images side by side, 4 bytes per
// pixel A,R,G,B in base64; null for no list.
std::string ImageListJson(HIMAGELIST himl);

}  // namespace zel::comctl
