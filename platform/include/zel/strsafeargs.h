// The argument list that the project's strsafe V functions take: a typed list instead of
// a va_list, so a mismatched conversion never reads past what was passed.
#pragma once

#include "format.h"

// The argument list of the V variants (a typed list instead of a va_list).
typedef zel::fmt::Args STRSAFE_ARGS;

// A variadic call's arguments packed into an STRSAFE_ARGS list, as va_start packs those of
// a C function: a function with printf-style arguments passes
// STRSAFE_ARGS(STRSAFE_ARG_LIST(args...)) on to its V form. The list lives to the end of
// the full expression that made it.
template <class... A>
class STRSAFE_ARG_LIST {
 public:
  explicit STRSAFE_ARG_LIST(const A&... args) : m_args{zel::fmt::Arg(args)..., zel::fmt::Arg(0)} {}
  operator STRSAFE_ARGS() const { return STRSAFE_ARGS(m_args, sizeof...(A)); }

 private:
  zel::fmt::Arg m_args[sizeof...(A) + 1];  // never empty, for a call without arguments
};
