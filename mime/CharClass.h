// The byte classes that every parser of the MIME library tests: control, white space, the
// RFC 822 specials and the RFC 1521 tspecials. Bytes 0x80-0xFF belong to no class, so they
// count as ordinary text everywhere.
#pragma once

#include "win/windows.h"

#define DW_CC_CONTROL 0x01
#define DW_CC_SPACE 0x02
#define DW_CC_SPECIAL 0x04
#define DW_CC_TSPECIAL 0x08

extern const BYTE CharClass[256];

inline BOOL DwIsControl(char c) { return (CharClass[(BYTE)c] & DW_CC_CONTROL) != 0; }
inline BOOL DwIsSpace(char c) { return (CharClass[(BYTE)c] & DW_CC_SPACE) != 0; }
inline BOOL DwIsSpecial(char c) { return (CharClass[(BYTE)c] & DW_CC_SPECIAL) != 0; }
inline BOOL DwIsTspecial(char c) { return (CharClass[(BYTE)c] & DW_CC_TSPECIAL) != 0; }

// The single-byte lower-case mapping of the library: only 'A' to 'Z' change, so that no
// locale can make two different header names compare equal.
inline char DwToLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c; }

// Compares cb bytes of two texts through DwToLower; returns <0, 0 or >0 like memcmp.
int DwStrncasecmp(const char* pA, const char* pB, DWORD cb);
