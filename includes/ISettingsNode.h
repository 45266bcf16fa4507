// The interface of the product's settings library "ZELSet.dll": a tree of named nodes,
// each holding typed values. The slot order of the virtual operations is fixed, so the
// add-in can call a library it was not built with; do not reorder or insert operations.
#pragma once

#include "win/windows.h"

// Value types, passed as the last argument of SetValue and reported by EnumValue.
#define ZELSET_TYPE_BINARY 0
#define ZELSET_TYPE_NUMBER 1      // 32-bit number, 4 bytes
#define ZELSET_TYPE_WIDE_TEXT 2   // UTF-16 text, terminator included in the size
#define ZELSET_TYPE_TEXT 3        // 8-bit text in the ANSI code page, terminator included

class ISettingsNode {
 public:
  // Slot 0: the child node of that name, created when missing. 0 on success.
  virtual DWORD WINAPI OpenNode(LPCWSTR pszName, ISettingsNode** ppNode) = 0;
  // Slot 1: the name of the child node at dwIndex (in name order). *pcchName: in the
  // buffer's size in characters, out the name's length without terminator.
  // ERROR_NO_MORE_ITEMS past the last child, ERROR_MORE_DATA when the buffer is short.
  virtual DWORD WINAPI EnumNode(DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName) = 0;
  // Slot 2: the name and type of the value at dwIndex (in name order), as EnumNode.
  virtual DWORD WINAPI EnumValue(DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName, LPDWORD pdwType) = 0;
  // Slot 3: a value's bytes. *pcbData: in the buffer's size, out the value's size.
  // ERROR_FILE_NOT_FOUND when there is no such value; ERROR_MORE_DATA (buffer untouched)
  // when it does not fit; a null buffer asks for the size only.
  virtual DWORD WINAPI GetValue(LPCWSTR pszName, LPVOID pData, LPDWORD pcbData) = 0;
  // Slot 4: stores a value of the given ZELSET_TYPE_*, replacing one of the same name.
  virtual DWORD WINAPI SetValue(LPCWSTR pszName, LPCVOID pData, DWORD cbData, DWORD dwType) = 0;
  // Slot 5: removes a value; ERROR_FILE_NOT_FOUND when there is none.
  virtual DWORD WINAPI DeleteValue(LPCWSTR pszName) = 0;
  // Slot 6: releases the node; the pointer is invalid afterwards.
  virtual void WINAPI Close() = 0;

 protected:
  // Nodes are released with Close, never deleted through this interface; a virtual
  // destructor would take a slot.
  ~ISettingsNode() {}
};

// "GETSETTINGS": the root node of the settings tree; 0 on success.
typedef DWORD(WINAPI* LPGETZELSETTINGFUNC)(ISettingsNode** ppRoot);
