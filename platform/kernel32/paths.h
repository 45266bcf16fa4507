// What the file functions share: turning a path argument into a host path, translating
// host errors into Win32 ones, and the "length or needed size" buffer convention.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/windows.h"

namespace zel {

struct ResolvedPath {
  std::u16string windows;  // the full Windows path, "." and ".." applied
  std::string host;        // its host path, existing components matched ignoring case
};

enum PathFlags : unsigned {
  kAllowWildcards = 1,  // the last component may hold '*' and '?' (directory searches)
  kAsSpelt = 2,         // the host path as spelt, without looking at the disk (see Respell)
};

// Resolves a path argument: an absolute drive path, a rooted path ("\x", on the current
// folder's drive) or a relative one. On failure sets the Win32 error (ERROR_PATH_NOT_FOUND
// for an empty path or an unknown drive, ERROR_INVALID_NAME for characters Windows refuses).
std::optional<ResolvedPath> ResolvePath(LPCWSTR path, unsigned flags = 0);

// For a path resolved with kAsSpelt that named nothing on the host: resolves it again,
// matching existing names ignoring case. True when that gives another host path, which
// the caller then tries; false when the path really is missing.
bool Respell(ResolvedPath& path);

// Whether a host errno says that a path names nothing.
bool NamesNothing(int error);

// The Win32 error for a host errno met while working on `host`.
DWORD ErrorFromErrno(int error, const std::string& host);

// ERROR_FILE_NOT_FOUND when the folder that would hold `host` exists, else
// ERROR_PATH_NOT_FOUND: the distinction Windows makes for a missing name.
DWORD NotFoundError(const std::string& host);

// Copies text with its terminator when it fits in `size` characters and returns its length;
// otherwise leaves the buffer alone and returns the size needed, terminator included.
DWORD CopyToBuffer(std::u16string_view text, LPWSTR buffer, DWORD size);

// The same for byte text.
DWORD CopyToBufferA(std::string_view text, LPSTR buffer, DWORD size);

// Conversions of the "A" functions' arguments and results through the ANSI code page.
std::u16string FromAnsi(LPCSTR text);
std::string ToAnsi(std::u16string_view text);

// The last component of a Windows or host path.
std::u16string_view LastComponent(std::u16string_view path);

}  // namespace zel
