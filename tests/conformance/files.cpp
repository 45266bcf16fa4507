// Files: the profile struct encoding, CreateFileW's dispositions and share modes, and
// MoveFileExW's errors.
#include <cstring>
#include <string>

#include "conformance.h"

using conformance::TempPath;
using conformance::WideString;

namespace {

// Returns the whole file as bytes, or an empty string when it cannot be opened; the loop stops at
// the first failed ReadFile or at a zero-byte read, which is end of file.
std::string ReadAll(const WideString& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  std::string text;
  if (h == INVALID_HANDLE_VALUE) return text;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(h, buffer, sizeof buffer, &read, NULL) && read) text.append(buffer, read);
  CloseHandle(h);
  return text;
}

// Keeps only the low byte of each UTF-16 unit, so the ANSI path that the profile functions take
// matches the wide one only for ASCII characters.
std::string Narrow(const WideString& text) {
  std::string out;
  for (WCHAR c : text) out += static_cast<char>(c);
  return out;
}

// A CreateFileW call's outcome: "ok" or "ok+183" (the last error that a success leaves),
// or the error number; the handle is closed.
std::string Open(const WideString& path, DWORD access, DWORD share, DWORD disposition) {
  // Preset to a value that none of these calls produces, so a leftover ERROR_ALREADY_EXISTS from
  // an earlier call cannot pass for this call's.
  SetLastError(0xDEAD);
  HANDLE h = CreateFileW(path.c_str(), access, share, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD error = GetLastError();
  if (h == INVALID_HANDLE_VALUE) return std::to_string(error);
  CloseHandle(h);
  return error == ERROR_ALREADY_EXISTS ? "ok+183" : "ok";
}

void MakeFile(const WideString& path, const char* text) {
  // CREATE_ALWAYS empties an existing file, so afterwards the file holds exactly text; share mode
  // 0 means no other handle may be open on it meanwhile.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD written = 0;
  WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, NULL);
  CloseHandle(h);
}

}  // namespace

// WritePrivateProfileStructA writes the bytes in upper-case hex followed by their sum's low
// byte; GetPrivateProfileStructA takes back only the same size with a matching checksum.
CONFORMANCE_CHECK(profile_struct) {
  WideString path = TempPath("struct.ini");
  std::string ini = Narrow(path);
  // Worked checksum: 0x01 + 0xAB + 0x00 + 0xFF = 0x1AB, whose low byte is 0xAB, so the line should
  // read Level=01AB00FF followed by AB.
  const BYTE bytes[4] = {0x01, 0xAB, 0x00, 0xFF};
  check.Expect("write", WritePrivateProfileStructA("Log", "Level", const_cast<BYTE*>(bytes), 4, ini.c_str()), 1);
  std::string text = ReadAll(path);
  size_t line = text.find("Level=");
  // "Level=" plus eight hex digits plus two checksum digits is 16 characters; when the key is not
  // found, the whole file text is compared instead, so a failure shows what was written.
  check.ExpectText("line", line == std::string::npos ? text : text.substr(line, 16), "Level=01AB00FFAB");
  BYTE back[4] = {};
  check.Expect("read", GetPrivateProfileStructA("Log", "Level", back, 4, ini.c_str()), 1);
  check.Expect("bytes", back[0] == 1 && back[1] == 0xAB && back[2] == 0 && back[3] == 0xFF, 1);
  // The stored data holds four bytes, so asking for three must fail even though the checksum is
  // right.
  check.Expect("other-size", GetPrivateProfileStructA("Log", "Level", back, 3, ini.c_str()), 0);
  // The same hex bytes with checksum AA instead of AB, written as a plain string so that only the
  // sum is wrong.
  WritePrivateProfileStringA("Log", "Level", "01AB00FFAA", ini.c_str());
  check.Expect("bad-sum", GetPrivateProfileStructA("Log", "Level", back, 4, ini.c_str()), 0);
  DeleteFileW(path.c_str());
}

CONFORMANCE_CHECK(createfile_dispositions) {
  WideString path = TempPath("disp.txt");
  // Removes a file left by an earlier run so that the first two cases see a missing file.
  DeleteFileW(path.c_str());
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  check.ExpectText("open-existing-missing", Open(path, rw, 0, OPEN_EXISTING), "2");
  check.ExpectText("truncate-missing", Open(path, rw, 0, TRUNCATE_EXISTING), "2");
  check.ExpectText("create-new", Open(path, rw, 0, CREATE_NEW), "ok");
  // The previous case created the file, so CREATE_NEW now refuses it.
  check.ExpectText("create-new-again", Open(path, rw, 0, CREATE_NEW), "80");
  // CREATE_ALWAYS and OPEN_ALWAYS both succeed on an existing file and say so through the last
  // error, which Open reports as ok+183.
  check.ExpectText("create-always-existing", Open(path, rw, 0, CREATE_ALWAYS), "ok+183");
  check.ExpectText("open-always-existing", Open(path, rw, 0, OPEN_ALWAYS), "ok+183");
  // TRUNCATE_EXISTING on an existing file succeeds without leaving ERROR_ALREADY_EXISTS, so the
  // answer is plain ok.
  check.ExpectText("truncate-existing", Open(path, rw, 0, TRUNCATE_EXISTING), "ok");
  // Deleting before each of the two *_ALWAYS cases makes it create the file, which leaves no
  // ERROR_ALREADY_EXISTS.
  DeleteFileW(path.c_str());
  check.ExpectText("open-always-new", Open(path, rw, 0, OPEN_ALWAYS), "ok");
  DeleteFileW(path.c_str());
  check.ExpectText("create-always-new", Open(path, rw, 0, CREATE_ALWAYS), "ok");
  WideString nowhere = TempPath("no-such-folder\\file.txt");
  // The folder does not exist, so even CREATE_ALWAYS cannot make the file, and the error differs
  // from the missing-file cases above.
  check.ExpectText("missing-folder", Open(nowhere, rw, 0, CREATE_ALWAYS), "3");
  DeleteFileW(path.c_str());
}

// A second open must share every access that the first has, and the first must share
// the access that the second asks for.
CONFORMANCE_CHECK(createfile_sharing) {
  WideString path = TempPath("share.txt");
  MakeFile(path, "x");
  // Each case opens the file twice, access1/share1 first and access2/share2 through Open;
  // documented is Open's expected answer. For example, write-vs-read-only fails because the first
  // handle writes while the second shares only reading, and exclusive fails because the first
  // shares nothing.
  struct Case {
    const char* what;
    DWORD access1, share1, access2, share2;
    const char* documented;
  } cases[] = {
      {"read-read", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, "ok"},
      {"write-vs-read-only", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, "32"},
      {"write-shared", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "ok"},
      {"exclusive", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "32"},
      {"write-not-shared", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "32"},
      {"delete-shared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, DELETE, FILE_SHARE_READ, "ok"},
  };
  // The first handle stays open across the second open and is closed before the next case, so the
  // cases do not affect each other.
  for (const Case& c : cases) {
    HANDLE first = CreateFileW(path.c_str(), c.access1, c.share1, NULL, OPEN_EXISTING, 0, NULL);
    check.ExpectText(c.what, Open(path, c.access2, c.share2, OPEN_EXISTING), c.documented);
    CloseHandle(first);
  }
  DeleteFileW(path.c_str());
}

CONFORMANCE_CHECK(movefile_errors) {
  WideString from = TempPath("from.txt"), to = TempPath("to.txt");
  // Both paths are cleared so that the first move finds no source.
  DeleteFileW(from.c_str());
  DeleteFileW(to.c_str());
  // Turns MoveFileExW's result into 0 on success or the last error, widened to long long for
  // Expect.
  auto move = [&](DWORD flags) {
    SetLastError(0);
    return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0LL : static_cast<long long>(GetLastError());
  };
  check.Expect("missing-source", move(0), ERROR_FILE_NOT_FOUND);
  MakeFile(from, "new");
  MakeFile(to, "old");
  // Without MOVEFILE_REPLACE_EXISTING an existing target blocks the move.
  check.Expect("target-exists", move(0), ERROR_ALREADY_EXISTS);
  // This handle shares only reading, not deletion, so moving the source away while it is open
  // fails.
  HANDLE open = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  check.Expect("source-open-unshared", move(MOVEFILE_REPLACE_EXISTING), ERROR_SHARING_VIOLATION);
  CloseHandle(open);
  // With the handle closed, the same call now replaces the target; the next two checks confirm the
  // target holds the source's text and the source name is gone.
  check.Expect("replace", move(MOVEFILE_REPLACE_EXISTING), 0);
  check.ExpectText("moved-text", ReadAll(to), "new");
  check.Expect("source-gone", GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES, 1);
  WideString nowhere = TempPath("no-such-folder\\to.txt");
  // The source was moved away above, so it is made again for the missing-folder case.
  MakeFile(from, "x");
  SetLastError(0);
  check.Expect("missing-target-folder", MoveFileExW(from.c_str(), nowhere.c_str(), 0) ? 0 : GetLastError(),
               ERROR_PATH_NOT_FOUND);
  DeleteFileW(from.c_str());
  DeleteFileW(to.c_str());
}

namespace {

// The shared file of a parent process, and the open that its child tries.
WideString SharedPath(unsigned parent) {
  // Built like TempPath but from the given parent id rather than the current process id, so the
  // child, whose id differs, reaches the parent's file.
  WCHAR folder[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, folder);
  WideString path(folder, length);
  for (char c : "zelconf-" + std::to_string(parent) + "-shared.txt") path += static_cast<WCHAR>(c);
  return path;
}

// Indexed by value % 2: index 0 shares only reading, index 1 shares writing as well.
const DWORD kChildShares[2] = {FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE};

}  // namespace

// Opens the parent's file for reading with the share mode of case value % 2; the exit code
// is 0 on success, else the error.
CONFORMANCE_CHILD(open_shared_file) {
  // The value carries the parent's id times two plus the share index, so value / 2 gets the id
  // back; e.g. parent 1000 with index 1 sends 2001.
  WideString path = SharedPath(value / 2);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kChildShares[value % 2], NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}

// Share modes hold between processes as between two handles of one.
CONFORMANCE_CHECK(createfile_sharing_processes) {
  unsigned self = GetCurrentProcessId();
  WideString path = SharedPath(self);
  MakeFile(path, "x");
  // This handle writes and shares only reading, so a child that does not share writing is refused
  // while one that does is let in.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  check.Expect("child-read-only-share", conformance::RunChild("open_shared_file", self * 2), ERROR_SHARING_VIOLATION);
  check.Expect("child-shares-write", conformance::RunChild("open_shared_file", self * 2 + 1), 0);
  CloseHandle(writer);
  // With the writer closed nothing conflicts, so the read-only share that failed before now opens.
  check.Expect("after-close", conformance::RunChild("open_shared_file", self * 2), 0);
  DeleteFileW(path.c_str());
}
