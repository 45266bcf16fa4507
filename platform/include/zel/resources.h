// The resource section of a module file: an ELF section named ".zelrsrc" that zel-rc
// writes and the build adds with objcopy (so `objcopy --update-section` can swap it).
// The section is not loaded into memory; the platform reads it from the file.
//
// Layout, all numbers little-endian:
//   SectionHeader   magic "ZELRSRC1", entry count, reserved (0)
//   SectionEntry    count entries, sorted by (type, id), one per resource
//   data            each resource's bytes at its offset from the section's start,
//                   4-byte aligned
// Types and ids are numbers (Win32's RT_ values; a string resource block's id is
// string id / 16 + 1). Every resource keeps Win32's own binary layout, so that
// LoadResource gives what a Windows program expects:
//   RT_STRING   16 strings, each a WORD length and that many UTF-16 units (no terminator)
//   RT_BITMAP   a packed DIB: BITMAPINFOHEADER, colour table if any, pixel rows
//   RT_VERSION  a VS_VERSIONINFO tree (VS_FIXEDFILEINFO, StringFileInfo, VarFileInfo)
#pragma once

#include <cstdint>

namespace zel::resources {

inline constexpr char kSectionName[] = ".zelrsrc";
inline constexpr char kMagic[8] = {'Z', 'E', 'L', 'R', 'S', 'R', 'C', '1'};

struct SectionHeader {
  char magic[8];
  uint32_t count;
  uint32_t reserved;
};

struct SectionEntry {
  uint32_t type;
  uint32_t id;
  uint32_t offset;  // from the start of the section
  uint32_t size;
};

static_assert(sizeof(SectionHeader) == 16 && sizeof(SectionEntry) == 16);

}  // namespace zel::resources
