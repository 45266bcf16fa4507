// The typed-list forms of StringCchVPrintfW/A on Windows, over the project's formatter:
// the output is always terminated, text that does not fit is cut and reported.
#include "win/strsafe.h"

#include <string>

namespace {

template <class Ch, class Out>
HRESULT FormatOut(Ch* dest, size_t cchDest, const Ch* format, STRSAFE_ARGS args) {
  if (!dest || cchDest == 0 || !format) {
    if (dest && cchDest) dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  Out out;
  using Unit = typename Out::value_type;
  zel::fmt::Append(out, reinterpret_cast<const Unit*>(format), args);
  size_t n = out.size() < cchDest ? out.size() : cchDest - 1;
  for (size_t i = 0; i < n; ++i) dest[i] = static_cast<Ch>(out[i]);
  dest[n] = 0;
  return n == out.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args) {
  return FormatOut<WCHAR, std::u16string>(pszDest, cchDest, pszFormat, args);
}

HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args) {
  return FormatOut<CHAR, std::string>(pszDest, cchDest, pszFormat, args);
}
