// Win32's resource layouts: string blocks of 16 counted strings, packed DIBs (from BMP
// files or text pixels), and the VS_VERSIONINFO tree; then the section that holds them.
#include "encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "win/windows.h"
#include "zel/resources.h"

namespace zel::rc {
namespace {

using Bytes = std::vector<uint8_t>;

// The object's bytes are copied exactly as they lie in memory, so structures keep the host byte
// order and layout.
template <class T>
void Append(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// Text is written as UTF-16 code units, with a zero unit at the end only when terminate is set.
void AppendText(Bytes& out, const std::u16string& text, bool terminate) {
  for (char16_t c : text) Append(out, static_cast<uint16_t>(c));
  if (terminate) Append(out, uint16_t{0});
}

void Align4(Bytes& out) {
  while (out.size() % 4) out.push_back(0);
}

struct Resource {
  uint32_t type;
  uint32_t id;
  Bytes data;
};

// Strings 16 * (block - 1) to 16 * block - 1 form block number `block`; absent ones are empty.
std::vector<Resource> StringBlocks(const std::map<uint32_t, std::u16string>& strings) {
  std::map<uint32_t, std::array<const std::u16string*, 16>> blocks;
  for (const auto& [id, text] : strings) {
    blocks.try_emplace(id / 16 + 1).first->second[id % 16] = &text;  // new blocks start all null
  }
  std::vector<Resource> out;
  for (const auto& [number, block] : blocks) {
    Resource r{6, number, {}};  // RT_STRING
    for (const std::u16string* text : block) {
      Append(r.data, static_cast<uint16_t>(text ? text->size() : 0));
      if (text) AppendText(r.data, *text, false);
    }
    out.push_back(std::move(r));
  }
  return out;
}

[[noreturn]] void BadBitmap(const Bitmap& b, const std::string& why) {
  throw ScriptError{b.location + ": bitmap " + std::to_string(b.id) + ": " + why};
}

// A BMP file without its file header: the packed DIB that a bitmap resource holds.
Bytes DibFromFile(const Bitmap& b) {
  std::ifstream in(b.file, std::ios::binary);
  if (!in) BadBitmap(b, b.file + " cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string file = ss.str();
  BITMAPFILEHEADER fileHeader;
  BITMAPINFOHEADER info;
  if (file.size() < sizeof fileHeader + sizeof info) BadBitmap(b, b.file + " is not a BMP file");
  std::memcpy(&fileHeader, file.data(), sizeof fileHeader);
  std::memcpy(&info, file.data() + sizeof fileHeader, sizeof info);
  // The type field and the header size are both checked; a header longer than BITMAPINFOHEADER is
  // accepted and shortened below.
  if (fileHeader.bfType != 0x4D42 || info.biSize < sizeof info) BadBitmap(b, b.file + " is not a BMP file");
  if (info.biCompression != BI_RGB || (info.biBitCount != 24 && info.biBitCount != 32) || info.biPlanes != 1)
    BadBitmap(b, b.file + ": only uncompressed 24- and 32-bit BMP files are supported");
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biWidth > 16384 || info.biHeight > 16384 ||
      info.biHeight < -16384)
    BadBitmap(b, b.file + ": bad size");
  // Rows are padded to 32 bits: a width of 10 at 24 bits gives (240+31)/32*4 = 32 bytes.
  uint64_t stride = (static_cast<uint64_t>(info.biWidth) * info.biBitCount + 31) / 32 * 4;
  // A negative height marks a top-down image, so its absolute value counts the rows.
  uint64_t pixels = stride * static_cast<uint64_t>(info.biHeight < 0 ? -info.biHeight : info.biHeight);
  // The offset is checked against the file size first, so the subtraction after it cannot wrap.
  if (fileHeader.bfOffBits > file.size() || file.size() - fileHeader.bfOffBits < pixels)
    BadBitmap(b, b.file + " is cut short");
  // A newer, longer header becomes the plain one; the pixels follow it directly.
  info.biSize = sizeof info;
  info.biSizeImage = static_cast<DWORD>(pixels);
  // With the colour-count fields zeroed, no colour table is expected before the pixels, which
  // matches the bytes copied next.
  info.biClrUsed = info.biClrImportant = 0;
  Bytes dib;
  Append(dib, info);
  // Only the pixel rows are copied from bfOffBits on, so any extra header bytes and anything
  // before the bits are dropped.
  dib.insert(dib.end(), file.begin() + fileHeader.bfOffBits, file.begin() + fileHeader.bfOffBits + pixels);
  return dib;
}

Bytes DibFromText(const TextBitmap& text) {
  // At least one row is needed, and the first row sets the width.
  LONG width = static_cast<LONG>(text.rows[0].size());
  LONG height = static_cast<LONG>(text.rows.size());
  // A width of 5 gives 15 bytes, padded to 16.
  uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up, as bitmap resources usually are
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = stride * static_cast<uint32_t>(height);
  Bytes dib;
  Append(dib, info);
  // Rows are written from the last to the first, which makes the image bottom-up.
  for (auto row = text.rows.rbegin(); row != text.rows.rend(); ++row) {
    size_t start = dib.size();
    for (char c : *row) {
      // at() throws std::out_of_range for a character that has no colour.
      uint32_t rgb = text.colors.at(c);
      dib.push_back(static_cast<uint8_t>(rgb));        // blue
      dib.push_back(static_cast<uint8_t>(rgb >> 8));   // green
      dib.push_back(static_cast<uint8_t>(rgb >> 16));  // red
    }
    dib.resize(start + stride, 0);
  }
  return dib;
}

// One node of the version tree: a header (wLength, wValueLength, wType), its key, the
// value and the children, each starting on a 4-byte boundary. wLength covers the node up
// to the end of its last child; wValueLength counts characters for text, bytes otherwise.
Bytes VersionNodeBytes(const std::u16string& key, const Bytes& value, uint16_t valueLength, uint16_t type,
                       const std::vector<Bytes>& children) {
  Bytes out;
  // wLength starts at 0 and is filled in once the node's full size is known.
  Append(out, uint16_t{0});
  Append(out, valueLength);
  Append(out, type);
  AppendText(out, key, true);
  Align4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    Align4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  // wLength has only 16 bits, so the node with all its children must fit in 0xFFFF bytes.
  if (out.size() > 0xFFFF) throw ScriptError{"the version record is too large"};
  uint16_t length = static_cast<uint16_t>(out.size());
  std::memcpy(out.data(), &length, sizeof length);
  return out;
}

Bytes EncodeNode(const VersionNode& node) {
  std::vector<Bytes> children;
  // Children are encoded first, so each child's wLength is already set when the parent measures
  // itself.
  for (const VersionNode& child : node.children) children.push_back(EncodeNode(child));
  if (node.isBlock) return VersionNodeBytes(node.key, {}, 0, 1, children);
  Bytes value;
  if (node.text) {
    AppendText(value, *node.text, true);
    // For text, wValueLength counts characters including the terminator, so "1.0" gives 4; for
    // words it counts bytes, so two words give 4.
    return VersionNodeBytes(node.key, value, static_cast<uint16_t>(node.text->size() + 1), 1, children);
  }
  for (uint16_t w : node.words) Append(value, w);
  return VersionNodeBytes(node.key, value, static_cast<uint16_t>(value.size()), 0, children);
}

Bytes EncodeVersion(const Version& v) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = static_cast<DWORD>(v.fileVersion[0]) << 16 | v.fileVersion[1];
  fixed.dwFileVersionLS = static_cast<DWORD>(v.fileVersion[2]) << 16 | v.fileVersion[3];
  fixed.dwProductVersionMS = static_cast<DWORD>(v.productVersion[0]) << 16 | v.productVersion[1];
  fixed.dwProductVersionLS = static_cast<DWORD>(v.productVersion[2]) << 16 | v.productVersion[3];
  fixed.dwFileFlagsMask = v.fileFlagsMask;
  fixed.dwFileFlags = v.fileFlags;
  fixed.dwFileOS = v.fileOS;
  fixed.dwFileType = v.fileType;
  fixed.dwFileSubtype = v.fileSubtype;
  Bytes value;
  Append(value, fixed);
  std::vector<Bytes> children;
  for (const VersionNode& block : v.blocks) children.push_back(EncodeNode(block));
  return VersionNodeBytes(u"VS_VERSION_INFO", value, sizeof fixed, 0, children);
}

}  // namespace

std::vector<uint8_t> EncodeSection(const Script& script) {
  std::vector<Resource> all = StringBlocks(script.strings);
  for (const Bitmap& b : script.bitmaps)
    all.push_back({2, b.id, b.file.empty() ? DibFromText(b.text) : DibFromFile(b)});  // RT_BITMAP
  if (script.version) all.push_back({16, script.version->id, EncodeVersion(*script.version)});  // RT_VERSION
  // Resources are ordered by type (bitmaps 2, strings 6, version 16) and then by id.
  std::sort(all.begin(), all.end(), [](const Resource& a, const Resource& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  });

  resources::SectionHeader header{};
  std::memcpy(header.magic, resources::kMagic, sizeof header.magic);
  header.count = static_cast<uint32_t>(all.size());
  Bytes out;
  Append(out, header);
  // The data begins after the header and the entry table, and each offset is rounded up to 4;
  // offsets count from the start of the section.
  size_t offset = sizeof header + all.size() * sizeof(resources::SectionEntry);
  for (const Resource& r : all) {
    offset = (offset + 3) / 4 * 4;
    Append(out, resources::SectionEntry{r.type, r.id, static_cast<uint32_t>(offset), static_cast<uint32_t>(r.data.size())});
    offset += r.data.size();
  }
  for (const Resource& r : all) {
    // Because out starts at offset 0 and receives the same sizes, this padding puts each resource
    // at the offset recorded in its entry.
    Align4(out);
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}

}  // namespace zel::rc
