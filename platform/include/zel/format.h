// The project's one printf-style formatter, for wide and byte formats alike. Arguments
// travel as typed values, so a mismatched conversion never reads past what was passed.
// Conversions follow the Windows C runtime: "%s" is a string of the format's own width,
// "%S" one of the other width, "%hs" always bytes, "%ls"/"%ws" always wide; "l" is 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zel::fmt {

struct Arg {
  enum class Kind : uint8_t { Signed, Unsigned, Double, Narrow, Wide, Pointer };
  Kind kind;
  size_t len = npos;  // string length, or npos for a zero-terminated string
  union {
    int64_t i;
    uint64_t u;
    double d;
    const char* s;
    const char16_t* w;
    const void* p;
  };
  static constexpr size_t npos = static_cast<size_t>(-1);

  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  Arg(T v) {  // NOLINT: implicit by design
    using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    if constexpr (std::is_signed_v<U>) {
      kind = Kind::Signed;
      i = static_cast<int64_t>(v);
    } else {
      kind = Kind::Unsigned;
      u = static_cast<uint64_t>(v);
    }
  }
  Arg(double v) : kind(Kind::Double), d(v) {}
  Arg(float v) : kind(Kind::Double), d(v) {}
  Arg(const char* v) : kind(Kind::Narrow), s(v) {}
  Arg(char* v) : kind(Kind::Narrow), s(v) {}
  Arg(const char16_t* v) : kind(Kind::Wide), w(v) {}
  Arg(char16_t* v) : kind(Kind::Wide), w(v) {}
#ifdef _WIN32
  // Windows' wchar_t holds the same UTF-16 units as char16_t.
  Arg(const wchar_t* v) : kind(Kind::Wide), w(reinterpret_cast<const char16_t*>(v)) {}
  Arg(wchar_t* v) : kind(Kind::Wide), w(reinterpret_cast<const char16_t*>(v)) {}
#endif
  Arg(std::string_view v) : kind(Kind::Narrow), len(v.size()), s(v.data()) {}
  Arg(const std::string& v) : kind(Kind::Narrow), len(v.size()), s(v.data()) {}
  Arg(std::u16string_view v) : kind(Kind::Wide), len(v.size()), w(v.data()) {}
  Arg(const std::u16string& v) : kind(Kind::Wide), len(v.size()), w(v.data()) {}
  Arg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t> &&
             !std::is_same_v<std::remove_cv_t<T>, wchar_t>)
  Arg(T* v) : kind(Kind::Pointer), p(v) {}
};

using Args = std::span<const Arg>;

// Appends the formatted text to out.
void Append(std::u16string& out, std::u16string_view format, Args args);
void Append(std::string& out, std::string_view format, Args args);

template <class... A>
std::u16string Format(std::u16string_view format, const A&... args) {
  const Arg packed[sizeof...(A) + 1] = {Arg(args)..., Arg(0)};
  std::u16string out;
  Append(out, format, Args(packed, sizeof...(A)));
  return out;
}

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  const Arg packed[sizeof...(A) + 1] = {Arg(args)..., Arg(0)};
  std::string out;
  Append(out, format, Args(packed, sizeof...(A)));
  return out;
}

}  // namespace zel::fmt
