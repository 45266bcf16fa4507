// Version records: GetFileVersionInfoSizeW and GetFileVersionInfoW read a file's RT_VERSION
// resource straight from the file (loaded or not, library or executable), and
// VerQueryValueW walks the VS_VERSIONINFO tree that the caller holds.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kernel32/image.h"
#include "kernel32/paths.h"
#include "version/version.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

// The file's version record, or nullopt with the last error set.
std::optional<std::vector<BYTE>> VersionRecord(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto resolved = zel::ResolvePath(path);
  if (!resolved) return std::nullopt;
  auto image = zel::ReadImage(resolved->host);
  if (!image) return std::nullopt;
  if (!image->resources) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  const zel::resources::SectionEntry* entry = image->resources->FirstOfType(16 /* RT_VERSION */);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  auto record = zel::VersionRecordOf(image->resources->Data(*entry));
  if (!record) SetLastError(ERROR_INVALID_DATA);
  return record;
}

// One node of a version tree within `limit` bytes of memory, every field bounds-checked:
// the caller's block may have been cut by a short GetFileVersionInfoW buffer.
struct Node {
  const BYTE* start = nullptr;
  size_t length = 0;  // wLength, within the limit
  std::u16string_view key;
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  WORD valueLength = 0;  // as stored: characters for text, bytes otherwise
  size_t childrenAt = 0;  // offset of the first child
};

size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

std::optional<Node> ReadNode(const BYTE* start, size_t limit) {
  WORD header[3];
  if (limit < sizeof header) return std::nullopt;
  std::memcpy(header, start, sizeof header);
  Node node;
  node.start = start;
  node.length = std::min<size_t>(header[0], limit);
  if (node.length < sizeof header) return std::nullopt;
  size_t at = sizeof header;
  size_t keyLength = 0;
  for (;; ++keyLength) {
    if (at + (keyLength + 1) * 2 > node.length) return std::nullopt;
    char16_t c;
    std::memcpy(&c, start + at + keyLength * 2, 2);
    if (c == 0) break;
  }
  node.key = std::u16string_view(reinterpret_cast<const char16_t*>(start + at), keyLength);
  at = Align4(at + (keyLength + 1) * 2);
  node.valueLength = header[1];
  node.valueBytes = header[2] == 1 ? size_t{header[1]} * 2 : header[1];
  if (at > node.length || node.valueBytes > node.length - at) {  // a value cut short
    node.valueBytes = at > node.length ? 0 : node.length - at;
    node.valueLength = static_cast<WORD>(header[2] == 1 ? node.valueBytes / 2 : node.valueBytes);
  }
  node.value = start + std::min(at, node.length);
  node.childrenAt = Align4(at + node.valueBytes);
  return node;
}

std::optional<Node> FindChild(const Node& parent, std::u16string_view key) {
  for (size_t at = parent.childrenAt; at < parent.length;) {
    auto child = ReadNode(parent.start + at, parent.length - at);
    if (!child) return std::nullopt;
    if (zel::EqualsNoCase(child->key, key)) return child;
    at = Align4(at + child->length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<BYTE>> zel::VersionRecordOf(std::span<const BYTE> resource) {
  WORD length;
  if (resource.size() < 3 * sizeof length) return std::nullopt;
  std::memcpy(&length, resource.data(), sizeof length);
  if (length < 3 * sizeof length || length > resource.size()) return std::nullopt;
  return std::vector<BYTE>(resource.begin(), resource.end());
}

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  auto record = VersionRecord(lptstrFilename);
  return record ? static_cast<DWORD>(record->size()) : 0;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto record = VersionRecord(lptstrFilename);
  if (!record) return FALSE;
  // A short buffer gets the start of the record, as on Windows.
  std::memcpy(lpData, record->data(), std::min<size_t>(dwLen, record->size()));
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (puLen) *puLen = 0;
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  WORD total;
  std::memcpy(&total, pBlock, sizeof total);
  auto node = ReadNode(static_cast<const BYTE*>(pBlock), total);
  if (!node) return FALSE;
  std::u16string_view path(lpSubBlock);
  while (!path.empty()) {
    size_t start = path.find_first_not_of(u'\\');
    if (start == std::u16string_view::npos) break;
    path.remove_prefix(start);
    size_t end = std::min(path.find(u'\\'), path.size());
    node = FindChild(*node, path.substr(0, end));
    if (!node) return FALSE;
    path.remove_prefix(end);
  }
  *lplpBuffer = const_cast<BYTE*>(node->value);
  if (puLen) *puLen = node->valueLength;
  return TRUE;
}
