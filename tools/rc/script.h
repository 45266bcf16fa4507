// zel-rc's input: a resource script in a syntax close to Windows .rc files, and what it
// describes. The grammar (BEGIN/END may stand for braces, // and /* */ are comments):
//
//   #define NAME NUMBER            names usable wherever a number is
//   #include "defs.h"              reads the #define lines of a header (the rest is skipped)
//   #include <windows.h>           ignored
//   STRINGTABLE { ID, "text" ... }  (the comma is optional)
//   ID BITMAP "picture.bmp"         a 24- or 32-bit BMP file, relative to the script
//   ID BITMAP {                     a bitmap drawn in text, one row per string, 24-bit:
//     COLOR "." 0xFF00FF            each character of the rows names a colour (0xRRGGBB)
//     "..##.."
//   }
//   ID VERSIONINFO
//     FILEVERSION 5,0,1,2  PRODUCTVERSION 5,0,0,0
//     [FILEFLAGSMASK n] [FILEFLAGS n] [FILEOS n] [FILETYPE n] [FILESUBTYPE n]
//   {
//     BLOCK "StringFileInfo" { BLOCK "040904b0" { VALUE "FileVersion", "5.0.1.2" ... } }
//     BLOCK "VarFileInfo" { VALUE "Translation", 0x409, 1200 }
//   }
//
// Numbers are decimal or 0x hexadecimal (an L or U suffix is allowed) and may be joined
// with '|'. Strings are UTF-8, with \n \t \\ \" and "" for a quote; an L prefix is allowed.
// The common Win32 names (VS_VERSION_INFO, VS_FF_*, VOS_*, VFT_*) are predefined.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zel::rc {

struct TextBitmap {
  std::map<char, uint32_t> colors;  // 0xRRGGBB
  std::vector<std::string> rows;    // top row first
};

struct Bitmap {
  uint32_t id = 0;
  std::string file;       // host path of a .bmp file, or empty
  TextBitmap text;        // when file is empty
  std::string location;   // "script.rc:12", for messages
};

// One node of a version record: a BLOCK (children) or a VALUE (text or numbers).
struct VersionNode {
  std::u16string key;
  bool isBlock = false;
  std::optional<std::u16string> text;
  std::vector<uint16_t> words;
  std::vector<VersionNode> children;
};

struct Version {
  uint32_t id = 1;
  uint16_t fileVersion[4] = {};
  uint16_t productVersion[4] = {};
  uint32_t fileFlagsMask = 0x3F;
  uint32_t fileFlags = 0;
  uint32_t fileOS = 0x40004;  // VOS_NT_WINDOWS32
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  std::vector<VersionNode> blocks;
};

struct Script {
  std::map<uint32_t, std::u16string> strings;
  std::vector<Bitmap> bitmaps;
  std::optional<Version> version;
  std::vector<std::string> inputs;  // every file read (the script first), for a depfile
};

// Thrown with "file:line: message" for a script that cannot be compiled.
struct ScriptError {
  std::string message;
};

Script ParseScript(const std::string& path);

}  // namespace zel::rc
