// Texts made by a converter that is run twice: once to count, once to fill.
#pragma once

#include <cstdlib>

#include "win/windows.h"

// fill(pOut, cchOut) converts into pOut, which holds cchOut units, and returns the number of
// units it wrote; called with null and 0 it only counts them. The result is a new text from
// malloc of count + 1 + cchSpare units (spare room for a converter that may write more than
// it counted), ended by a NUL behind what the second run wrote; null when the count is 0 or
// less or memory runs out.
template <class T, class Fill>
T* NewCountedText(Fill fill, size_t cchSpare = 0) {
  int cch = fill((T*)NULL, 0);
  if (cch <= 0) return NULL;
  size_t cchBuffer = (size_t)cch + 1 + cchSpare;
  T* pOut = (T*)malloc(cchBuffer * sizeof(T));
  if (pOut == NULL) return NULL;
  int cchFilled = fill(pOut, (int)cchBuffer);
  pOut[cchFilled > 0 && (size_t)cchFilled < cchBuffer ? cchFilled : 0] = 0;
  return pOut;
}
