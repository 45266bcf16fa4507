// What the message targets compare when they parse an assembled text again.
#pragma once

#include <string>

#include "DwMime.h"

namespace fuzz {

// The name and body of every field of a header block.
inline std::string FieldsOf(const DwHeaders& h) {
  std::string out;
  for (DWORD i = 0; i < h.NumFields(); ++i) {
    const DwField& f = *h.FieldAt(i);
    out.append(f.FieldNameStr().data(), f.FieldNameStr().length()).push_back('\0');
    out.append(f.FieldBodyStr().data(), f.FieldBodyStr().length()).push_back('\0');
  }
  return out;
}

// Whether a field of the block holds the lines of several fields (an LF that no SP or TAB
// follows before the end of its text): the text a parse keeps whole where it makes no more
// nodes. Another parse, of a longer text, may well make fields of those lines, so the fields
// of two such blocks are not compared.
inline bool KeepsFieldsAsText(const DwHeaders& h) {
  for (DWORD i = 0; i < h.NumFields(); ++i) {
    const DwString& t = h.FieldAt(i)->AsString();
    for (DWORD k = 0; k + 1 < t.length(); ++k) {
      if (t[k] == '\n' && t[k + 1] != ' ' && t[k + 1] != '\t') return true;
    }
  }
  return false;
}

}  // namespace fuzz
