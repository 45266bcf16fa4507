// The prefix: the simulated Windows machine on disk. Drive C: is <prefix>/drive_c and
// Z: is the host's root. Platform modules, stand-ins and tools use these; system code
// never does (it sees Windows paths only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel::prefix {

// $ZEL_PREFIX, else ${XDG_DATA_HOME:-$HOME/.local/share}/zel/prefix; no trailing slash.
// Read on every call, so a test may point a process at a prefix of its own.
// The reference stays valid on this thread until the next call.
const std::string& Root();

// Creates the prefix's skeleton (drive_c with its standard folders, the machine
// configuration, the product's registry settings) when missing. Idempotent: what is
// there already is kept.
void Ensure();

// Maps a Windows path ("C:\Program Files\x", "Z:\tmp", forward or back slashes) to a host
// path. Every existing component is matched case-insensitively, as Windows does; the
// components that do not exist are kept as written. nullopt: not an absolute drive path,
// or an unknown drive.
std::optional<std::string> ToHost(std::u16string_view windowsPath);

// The host path of a Windows path spelt exactly as given, without looking at the disk: the
// answer of ToHost whenever the path exists as spelt. A caller that finds nothing there
// asks ToHost, which matches the names ignoring case. nullopt as for ToHost.
std::optional<std::string> ToHostAsSpelt(std::u16string_view windowsPath);
// Maps a host path to its Windows form: under drive_c it is "C:\...", elsewhere "Z:\...".
std::u16string ToWindows(std::string_view hostPath);

// A value of the machine configuration (<prefix>/machine.ini, section [Machine]):
// Version (e.g. "5.1.2600"), Platform ("NT" or "Windows"), ACP, OEMCP, LCID, User,
// ScreenWidth, ScreenHeight.
std::string MachineValue(std::string_view key, std::string_view fallback);

// A folder of the prefix for the platform's own bookkeeping (locks, pending renames,
// the debug channel); created on demand. Not visible as a Windows path.
std::string StateDir();

// A short, stable tag of this prefix for names of shared objects (shared memory).
std::string Tag();

}  // namespace zel::prefix
