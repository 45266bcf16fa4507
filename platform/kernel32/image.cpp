// ELF module files: their kind (shared object or executable) and their resource section,
// read with bounds checks on every header field, since a module file is outside input.
#include "kernel32/image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel32/paths.h"

namespace zel {
namespace {

#if defined(__x86_64__)
// The only ELF machine ReadImageFrom accepts; a file built for any other architecture fails with
// ERROR_BAD_EXE_FORMAT.
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "unsupported host machine"
#endif

// Resource sections beyond this are refused rather than read into memory.
constexpr uint64_t kMaxResourceSection = 64u << 20;

// Where an image's bytes come from: the file, read a piece at a time, or bytes in memory.
// Read gives exactly `length` bytes at `offset`, or false when they lie beyond the end.
class File {
 public:
  // Owns the descriptor and closes it on destruction. If open fails, fd_ is negative, ok() is
  // false and size_ stays 0.
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)), owned_(true) { Measure(); }
  // A borrowed descriptor is never closed here. pread leaves the caller's file offset where it
  // was.
  explicit File(int borrowed) : fd_(borrowed), owned_(false) { Measure(); }
  ~File() {
    if (owned_ && fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  bool Read(uint64_t offset, void* out, uint64_t length) const {
    // Written as a subtraction so offset plus length cannot overflow. With size 100, offset 90 and
    // length 20, 20 > 10 is refused.
    if (offset > size_ || length > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (length > 0) {
      // Short reads continue from where they stopped and EINTR is retried. A zero read, such as a
      // file that shrank after Measure, fails the whole Read.
      ssize_t n = pread(fd_, p, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  // Only regular files get a size. A pipe or directory keeps size_ at 0, so every nonzero Read on
  // it is refused.
  void Measure() {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }

  int fd_;
  bool owned_;
  uint64_t size_ = 0;
};

// Gives the same size() and Read interface as File, so ReadImageFrom and KindOf work unchanged
// over bytes in memory.
class Bytes {
 public:
  explicit Bytes(std::span<const BYTE> bytes) : bytes_(bytes) {}
  uint64_t size() const { return bytes_.size(); }
  bool Read(uint64_t offset, void* out, uint64_t length) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length) std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::span<const BYTE> bytes_;
};

// Sets ERROR_BAD_EXE_FORMAT and yields an empty optional of whatever type the caller returns.
template <class T>
std::optional<T> BadImage() {
  SetLastError(ERROR_BAD_EXE_FORMAT);
  return std::nullopt;
}

template <class Source>
ImageKind KindOf(const Source& file, const Elf64_Ehdr& header) {
  if (header.e_type == ET_EXEC) return ImageKind::Executable;
  if (header.e_type != ET_DYN) return ImageKind::Other;
  // A position-independent executable is ET_DYN too; it asks for a program interpreter.
  if (header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phoff <= file.size()) {
    for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr ph;
      // The index is widened before multiplying, so 65535 entries cannot overflow the offset.
      if (!file.Read(header.e_phoff + uint64_t{i} * sizeof ph, &ph, sizeof ph)) break;
      if (ph.p_type == PT_INTERP) return ImageKind::Executable;
    }
  }
  return ImageKind::SharedObject;
}

}  // namespace

std::optional<ResourceSection> ResourceSection::Parse(std::vector<BYTE> bytes) {
  resources::SectionHeader header;
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.magic, resources::kMagic, sizeof header.magic) != 0) return std::nullopt;
  // Computed in 64 bits, so a count near its maximum cannot wrap around. The whole entry table
  // must fit inside the section.
  uint64_t table = sizeof header + uint64_t{header.count} * sizeof(resources::SectionEntry);
  if (table > bytes.size()) return std::nullopt;
  ResourceSection section;
  section.bytes_ = std::move(bytes);
  // The vector's storage is suitably aligned for the entries, which start at offset 16.
  section.entries_ = {reinterpret_cast<const resources::SectionEntry*>(section.bytes_.data() + sizeof header),
                      header.count};
  for (const auto& e : section.entries_)
    if (e.offset > section.bytes_.size() || e.size > section.bytes_.size() - e.offset) return std::nullopt;
  return section;
}

const resources::SectionEntry* ResourceSection::Find(DWORD type, DWORD id) const {
  for (const auto& e : entries_)
    if (e.type == type && e.id == id) return &e;
  return nullptr;
}

const resources::SectionEntry* ResourceSection::FirstOfType(DWORD type) const {
  for (const auto& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

// Compares addresses, so an entry pointer from another module's section, or any other pointer, is
// refused.
bool ResourceSection::Owns(const void* entry) const {
  for (const auto& e : entries_)
    if (&e == entry) return true;
  return false;
}

namespace {

template <class Source>
std::optional<Image> ReadImageFrom(const Source& file) {
  Elf64_Ehdr header;
  if (!file.Read(0, &header, sizeof header)) return BadImage<Image>();
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != kMachine)
    return BadImage<Image>();

  Image image;
  image.kind = KindOf(file, header);
  // A file with no usable section header table is still a valid image, just without resources.
  if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr)) return image;

  // Section 0 carries the real count and string-table index when they do not fit.
  Elf64_Shdr first;
  if (!file.Read(header.e_shoff, &first, sizeof first)) return BadImage<Image>();
  // Extended numbering: e_shnum 0 means the real count is in section 0's sh_size, and SHN_XINDEX
  // means the name-table index is in its sh_link.
  uint64_t count = header.e_shnum ? header.e_shnum : first.sh_size;
  uint64_t namesIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
  // Refuses a count larger than the number of headers the whole file could hold, before any loop
  // over them.
  if (count > file.size() / sizeof(Elf64_Shdr) || namesIndex >= count) return BadImage<Image>();
  auto sectionAt = [&](uint64_t i, Elf64_Shdr& out) {
    return file.Read(header.e_shoff + i * sizeof out, &out, sizeof out);
  };
  Elf64_Shdr names;
  if (!sectionAt(namesIndex, names)) return BadImage<Image>();

  constexpr size_t kNameLength = sizeof resources::kSectionName;  // with its terminator
  // Starts at 1 because section 0 is the reserved null section.
  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Shdr section;
    char name[kNameLength];
    if (!sectionAt(i, section)) return BadImage<Image>();
    // Skips a section whose name would run past the end of the string table.
    if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < kNameLength ||
        names.sh_offset > file.size())
      continue;
    // The comparison includes the terminator, so a longer name with the same prefix does not
    // match.
    if (!file.Read(names.sh_offset + section.sh_name, name, kNameLength)) continue;
    if (std::memcmp(name, resources::kSectionName, kNameLength) != 0) continue;
    // Bounded by the file before anything is allocated for it.
    if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxResourceSection || section.sh_offset > file.size() ||
        section.sh_size > file.size() - section.sh_offset)
      return BadImage<Image>();
    std::vector<BYTE> bytes(section.sh_size);
    if (!file.Read(section.sh_offset, bytes.data(), bytes.size())) return BadImage<Image>();
    image.resources = ResourceSection::Parse(std::move(bytes));
    if (!image.resources) return BadImage<Image>();
    // Only the first section with the resource name is used.
    break;
  }
  return image;
}

}  // namespace

std::optional<Image> ReadImage(const std::string& hostPath) {
  File file(hostPath);
  if (!file.ok()) {
    SetLastError(ErrorFromErrno(errno, hostPath));
    return std::nullopt;
  }
  return ReadImageFrom(file);
}

// The descriptor is borrowed: it stays open, and its offset is unchanged, after the read.
std::optional<Image> ReadImage(int fd) { return ReadImageFrom(File(fd)); }

std::optional<Image> ReadImage(std::span<const BYTE> file) { return ReadImageFrom(Bytes(file)); }

}  // namespace zel
