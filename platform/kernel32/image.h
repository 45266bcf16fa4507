// Module files on disk: an ELF file is this platform's image format. Reads what the loader
// needs before mapping anything (is it a shared object?) and the resource section, which
// is never loaded into memory and so always comes from the file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/windows.h"
#include "zel/resources.h"

namespace zel {

enum class ImageKind { SharedObject, Executable, Other };

// A module's resources: the bytes of its ".zelrsrc" section, checked once when read.
class ResourceSection {
 public:
  // Move-only: entries_ points into bytes_, whose storage a move keeps.
  ResourceSection(ResourceSection&&) = default;
  ResourceSection& operator=(ResourceSection&&) = default;
  ResourceSection(const ResourceSection&) = delete;
  ResourceSection& operator=(const ResourceSection&) = delete;

  // Validates the header and every entry's bounds; nullopt when the bytes are malformed.
  static std::optional<ResourceSection> Parse(std::vector<BYTE> bytes);

  const resources::SectionEntry* Find(DWORD type, DWORD id) const;
  const resources::SectionEntry* FirstOfType(DWORD type) const;
  bool HasType(DWORD type) const { return FirstOfType(type) != nullptr; }
  std::span<const BYTE> Data(const resources::SectionEntry& entry) const {
    return std::span<const BYTE>(bytes_).subspan(entry.offset, entry.size);
  }
  // Whether the pointer is one of this section's entries (an HRSRC of this module).
  bool Owns(const void* entry) const;

 private:
  ResourceSection() = default;
  std::vector<BYTE> bytes_;
  std::span<const resources::SectionEntry> entries_;
};

struct Image {
  ImageKind kind = ImageKind::Other;
  std::optional<ResourceSection> resources;  // none: the file has no resource section
};

// Reads an ELF file's kind and resource section. nullopt with the last error set when the
// file cannot be read (the file error) or is not an ELF file of this machine, or its
// resource section is malformed (ERROR_BAD_EXE_FORMAT).
std::optional<Image> ReadImage(const std::string& hostPath);
// The same for an open file, read where it is.
std::optional<Image> ReadImage(int fd);
// The same for a file's bytes in memory.
std::optional<Image> ReadImage(std::span<const BYTE> file);

}  // namespace zel
