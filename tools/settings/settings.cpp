// zel-settings: reads and changes the product's settings tree (the store of the settings
// library ZELSet.dll) through the library's own node interface, so that what it shows is
// what the add-in reads.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SettingsNode.h"
#include "tool.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

// Also thrown as the UsageError text when a command or its argument count does not match.
constexpr const char* kUsage =
    "usage: zel-settings list | get NAME [--user] | set NAME VALUE [--user] [--number] | friends";

// Settings the product keeps as 8-bit text in the ANSI code page; other text is wide.
const char16_t* const kNarrowTextSettings[] = {u"UserSpamTag"};
// Settings the add-in reads as 32-bit numbers: a text "0" would read there as on.
const char16_t* const kNumberSettings[] = {u"OEPluginEnabled", u"UserAutoReportHamBody", u"UserAutoReportHamHeaders",
                                           u"UserAutoReportSpam", u"UserSpamLocation"};

// The deleter ends a Node with the node's own Close rather than delete; an empty Node runs no
// deleter.
struct CloseNode {
  void operator()(ISettingsNode* node) const { node->Close(); }
};
using Node = std::unique_ptr<ISettingsNode, CloseNode>;

std::string ErrorText(DWORD rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "not set";
    case ERROR_INVALID_PARAMETER: return "invalid name or value";
    case ERROR_SHARING_VIOLATION: return "the settings store is busy";
    case ERROR_FILE_INVALID: return "the settings store is damaged";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_CANTOPEN: return "the settings store cannot be opened";
    default: return "error " + std::to_string(rc);
  }
}

// Message as "what: text", for example "UserSpamTag: not set".
[[noreturn]] void Fail(const std::string& what, DWORD rc) { throw std::runtime_error(what + ": " + ErrorText(rc)); }

Node OpenRoot() {
  ISettingsNode* root = nullptr;
  // Any nonzero return code from the library is an error.
  if (DWORD rc = zel::zelset::OpenRoot(&root)) Fail("settings", rc);
  return Node(root);
}

Node OpenChild(ISettingsNode* parent, const std::u16string& name) {
  ISettingsNode* child = nullptr;
  if (DWORD rc = parent->OpenNode(name.c_str(), &child)) Fail(zel::ToUtf8(name), rc);
  return Node(child);
}

// The value's bytes and type, or false when it is not set.
bool ReadValue(ISettingsNode* node, const std::u16string& name, std::vector<BYTE>* data, DWORD* type) {
  // The first call passes a null buffer to learn the size, the vector is resized, and the value is
  // asked for again. For a 6-byte value: call 1 reports size 6, resize(6), and call 2 succeeds
  // with a non-empty buffer and stops. A success with size 0 means an empty value.
  for (;;) {
    DWORD size = static_cast<DWORD>(data->size());
    DWORD rc = node->GetValue(name.c_str(), data->empty() ? nullptr : data->data(), &size);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc == ERROR_SUCCESS && (!data->empty() || size == 0)) {
      data->resize(size);
      break;
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) Fail(zel::ToUtf8(name), rc);
    data->resize(size);  // the value changed size between the calls: ask again
  }
  // The type comes with the enumeration; a value's name is unique within its node.
  *type = ZELSET_TYPE_BINARY;
  // The type is found by enumerating the node's values and matching the name without case. When no
  // name matches, or the enumeration fails early, the value stays binary.
  for (DWORD i = 0;; ++i) {
    WCHAR found[256];
    DWORD length = 256, t = 0;
    if (node->EnumValue(i, found, &length, &t) != ERROR_SUCCESS) break;
    if (zel::EqualsNoCase(std::u16string_view(found, length), name)) {
      *type = t;
      break;
    }
  }
  return true;
}

std::u16string SidOfUser(ISettingsNode* root) {
  std::vector<BYTE> data;
  DWORD type = 0;
  // The user's node is named by this wide-text value, which must hold at least one UTF-16 unit.
  if (!ReadValue(root, u"Current_User_SID", &data, &type) || type != ZELSET_TYPE_WIDE_TEXT || data.size() < 2)
    throw std::runtime_error("Current_User_SID: not set");
  std::u16string sid(data.size() / 2, u'\0');
  // Little-endian UTF-16: bytes 53 00 become u'S'. An odd trailing byte is dropped, and the text
  // ends at the first NUL.
  for (size_t i = 0; i < sid.size(); ++i) sid[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return sid.substr(0, sid.find(u'\0'));
}

std::string NarrowToUtf8(const std::vector<BYTE>& data) {
  std::string bytes(data.begin(), data.end());
  // Text stops at the first NUL; the bytes are decoded in the ANSI code page through UTF-16 into
  // UTF-8.
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return bytes;
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string wide(n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return zel::ToUtf8(wide);
}

std::string Format(DWORD type, const std::vector<BYTE>& data) {
  switch (type) {
    case ZELSET_TYPE_NUMBER:
      // Only exactly 4 bytes count as a number, read little-endian (01 00 00 00 gives "1"); other
      // sizes fall through to hex. The cast on data[3] keeps a high byte of 0x80 or more from
      // shifting into an int's sign bit.
      if (data.size() == 4) return std::to_string(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
      break;
    case ZELSET_TYPE_WIDE_TEXT: {
      std::u16string text(data.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      return zel::ToUtf8(text.substr(0, text.find(u'\0')));
    }
    case ZELSET_TYPE_TEXT: return NarrowToUtf8(data);
  }
  // Binary values, and any value of unknown type, print as uppercase hex with two digits per byte:
  // {0x0A, 0xFF} gives "0AFF", and no bytes give "".
  std::string hex;
  char digits[4];
  for (BYTE b : data) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    hex += digits;
  }
  return hex;
}

const char* TypeName(DWORD type) {
  switch (type) {
    case ZELSET_TYPE_NUMBER: return "number";
    case ZELSET_TYPE_WIDE_TEXT: return "text";
    case ZELSET_TYPE_TEXT: return "8-bit text";
    default: return "binary";
  }
}

// Prints a node's values first, then each child as "[name]", recursing with two more spaces of
// indent per level.
void List(ISettingsNode* node, int depth) {
  const std::string indent(depth * 2, ' ');
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256, type = 0;
    DWORD rc = node->EnumValue(i, name, &length, &type);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc) Fail("list", rc);
    std::u16string valueName(name, length);
    std::vector<BYTE> data;
    // ReadValue replaces type with the enumeration's own type for that name.
    if (!ReadValue(node, valueName, &data, &type)) continue;  // deleted meanwhile
    std::printf("%s%s = %s (%s)\n", indent.c_str(), zel::ToUtf8(valueName).c_str(), Format(type, data).c_str(),
                TypeName(type));
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    DWORD rc = node->EnumNode(i, name, &length);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc) Fail("list", rc);
    std::u16string childName(name, length);
    std::printf("%s[%s]\n", indent.c_str(), zel::ToUtf8(childName).c_str());
    // The temporary Node lives until the end of this statement, so each child is closed only after
    // its whole subtree has been printed.
    List(OpenChild(node, childName).get(), depth + 1);
  }
}

template <size_t N>
bool IsOneOf(const char16_t* const (&names)[N], const std::u16string& name) {
  // Name matching ignores case, so "oeplugindisabled"-style spellings of a listed name still
  // match.
  for (const char16_t* known : names)
    if (zel::EqualsNoCase(known, name)) return true;
  return false;
}

// The type a new value gets: a value that exists keeps its type, the product's own
// settings get theirs, other values are wide text.
DWORD TypeToWrite(ISettingsNode* node, const std::u16string& name) {
  std::vector<BYTE> data;
  DWORD type = 0;
  if (ReadValue(node, name, &data, &type)) return type;
  // The built-in lists apply only to values that are not yet set.
  if (IsOneOf(kNumberSettings, name)) return ZELSET_TYPE_NUMBER;
  if (IsOneOf(kNarrowTextSettings, name)) return ZELSET_TYPE_TEXT;
  return ZELSET_TYPE_WIDE_TEXT;
}

std::vector<BYTE> NarrowBytes(const std::u16string& text) {
  std::vector<BYTE> data;
  if (!text.empty()) {
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS together with the lossy flag refuses any character without an exact
    // mapping, instead of replacing it.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, &lossy);
    if (n <= 0 || lossy) throw UsageError{"the text cannot be written in the machine's code page"};
    data.resize(n);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<LPSTR>(data.data()), n, nullptr, nullptr);
  }
  // Always NUL-terminated; empty text becomes the single byte 0.
  data.push_back(0);
  return data;
}

std::vector<BYTE> WideBytes(const std::u16string& text) {
  std::vector<BYTE> data;
  // Little-endian UTF-16 followed by a two-byte NUL: "A" becomes 41 00 00 00.
  for (char16_t c : text) data.insert(data.end(), {BYTE(c), BYTE(c >> 8)});
  data.insert(data.end(), {0, 0});
  return data;
}

// The bytes of VALUE as a value of the given type; a UsageError when it cannot be one.
std::vector<BYTE> ValueBytes(DWORD type, const std::string& name, const std::string& value) {
  switch (type) {
    case ZELSET_TYPE_NUMBER: {
      // The parsed number keeps its low 32 bits and is stored little-endian.
      DWORD v = static_cast<DWORD>(zel::tool::ParseNumber(value, name));
      return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    }
    case ZELSET_TYPE_TEXT: return NarrowBytes(zel::ToUtf16(value));
    case ZELSET_TYPE_WIDE_TEXT: return WideBytes(zel::ToUtf16(value));
    default: return zel::tool::ParseHexBytes(value);  // as "get" shows a binary value
  }
}

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {}, {"user", "number"});
  const auto& pos = args.positional();
  if (pos.empty()) throw UsageError{kUsage};
  const std::string& command = pos[0];
  Node root = OpenRoot();
  // With --user, opens the child named by the current user's SID; otherwise returns an empty Node,
  // so the caller falls back to the root.
  auto target = [&]() { return args.flag("user") ? OpenChild(root.get(), SidOfUser(root.get())) : Node(); };

  if (command == "list" && pos.size() == 1) {
    List(root.get(), 0);
    return 0;
  }
  if (command == "get" && pos.size() == 2) {
    Node user = target();
    ISettingsNode* node = user ? user.get() : root.get();
    std::u16string name = zel::ToUtf16(pos[1]);
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadValue(node, name, &data, &type)) Fail(pos[1], ERROR_FILE_NOT_FOUND);
    std::printf("%s\n", Format(type, data).c_str());
    return 0;
  }
  if (command == "set" && pos.size() == 3) {
    Node user = target();
    ISettingsNode* node = user ? user.get() : root.get();
    std::u16string name = zel::ToUtf16(pos[1]);
    // --number forces the number type even over an existing value's own type.
    const DWORD type = args.flag("number") ? ZELSET_TYPE_NUMBER : TypeToWrite(node, name);
    std::vector<BYTE> data = ValueBytes(type, pos[1], pos[2]);
    // The whole byte vector is written, terminator included.
    if (DWORD rc = node->SetValue(name.c_str(), data.data(), static_cast<DWORD>(data.size()), type)) Fail(pos[1], rc);
    return 0;
  }
  if (command == "friends" && pos.size() == 1) {
    // friends always reads the current user's UserFriends node, with or without --user, and lists
    // only child node names.
    Node user = OpenChild(root.get(), SidOfUser(root.get()));
    Node friends = OpenChild(user.get(), u"UserFriends");
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD length = 256;
      DWORD rc = friends->EnumNode(i, name, &length);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc) Fail("friends", rc);
      std::printf("%s\n", zel::ToUtf8(std::u16string(name, length)).c_str());
    }
    return 0;
  }
  // Reached for an unknown command or a wrong argument count, such as "get" without NAME.
  throw UsageError{kUsage};
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-settings", kUsage, Body, argc, argv); }
