// The printf-style formatter (see zel/format.h), one template for both character widths.
#include "zel/format.h"

#include <cstdio>
#include <cstring>

namespace zel::fmt {
namespace {

// One conversion's flags, width and precision, parsed afresh for each '%'. The integer width
// starts at 32 bits (int and long); h makes it 16, hh 8, and ll, I64, z, t, j, q and L make it 64.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  int bits = 32;  // width of an integer conversion
  enum class Str { Own, Narrow, Wide } str = Str::Own;
};

// A zero or negative count appends nothing, so callers can pass width minus length as it is.
template <class Ch>
void Pad(std::basic_string<Ch>& out, int count, Ch fill) {
  if (count > 0) out.append(static_cast<size_t>(count), fill);
}

// Pads `body` to spec.width. Example: body "-42", width 6 and zero padding give "-00042"; body
// "0x1f" with width 8 gives "0x00001f".
template <class Ch>
void PutField(std::basic_string<Ch>& out, const Spec& spec, std::basic_string_view<Ch> body, bool zeroPad) {
  int pad = spec.width - static_cast<int>(body.size());
  if (spec.left) {
    out += body;
    Pad(out, pad, Ch(' '));
  } else if (zeroPad && pad > 0) {
    // Zeros go after the sign and the 0x prefix.
    size_t lead = 0;
    if (!body.empty() && (body[0] == Ch('-') || body[0] == Ch('+') || body[0] == Ch(' '))) lead = 1;
    if (body.size() >= lead + 2 && body[lead] == Ch('0') && (body[lead + 1] == Ch('x') || body[lead + 1] == Ch('X')))
      lead += 2;
    out.append(body.substr(0, lead));
    Pad(out, pad, Ch('0'));
    out.append(body.substr(lead));
  } else {
    Pad(out, pad, Ch(' '));
    out += body;
  }
}

// Keeps the low `bits` bits: with 16, 0x12345 becomes 0x2345.
uint64_t Truncate(uint64_t v, int bits) { return bits >= 64 ? v : (v & ((uint64_t{1} << bits) - 1)); }

// The xor-and-subtract pulls the top kept bit down as the sign. Example with 16 bits: 0xFFFF gives
// (0x7FFF - 0x8000) = -1, and 0x7FFF stays 32767.
int64_t SignExtend(uint64_t v, int bits) {
  if (bits >= 64) return static_cast<int64_t>(v);
  uint64_t m = uint64_t{1} << (bits - 1);
  v = Truncate(v, bits);
  return static_cast<int64_t>((v ^ m) - m);
}

// A double is cut toward zero; a pointer or string gives its address, so %d or %x of such an
// argument prints that number.
uint64_t RawBits(const Arg& a) {
  switch (a.kind) {
    case Arg::Kind::Signed: return static_cast<uint64_t>(a.i);
    case Arg::Kind::Unsigned: return a.u;
    case Arg::Kind::Double: return static_cast<uint64_t>(static_cast<int64_t>(a.d));
    case Arg::Kind::Pointer: return reinterpret_cast<uintptr_t>(a.p);
    case Arg::Kind::Narrow: return reinterpret_cast<uintptr_t>(a.s);
    case Arg::Kind::Wide: return reinterpret_cast<uintptr_t>(a.w);
  }
  return 0;
}

template <class Ch>
void FormatInteger(std::basic_string<Ch>& out, const Spec& spec, char conv, const Arg& a) {
  uint64_t bits = RawBits(a);
  bool negative = false;
  uint64_t magnitude;
  if (conv == 'd' || conv == 'i') {
    // Example: %hd of 70000 keeps 16 bits, 0x1170, and prints 4464; 0xFFFF under %hd prints -1.
    int64_t v = SignExtend(bits, spec.bits);
    negative = v < 0;
    // Negation in two's complement through unsigned, so INT64_MIN still gives its magnitude.
    magnitude = negative ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
    if (spec.bits < 64) magnitude = Truncate(magnitude, spec.bits);
  } else {
    magnitude = Truncate(bits, spec.bits);
  }
  unsigned base = (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : conv == 'o' ? 8 : 10;
  const char* digits = (conv == 'X' || conv == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[72];
  int n = 0;
  // Digits come out least significant first. A zero value yields none, so the default precision of
  // 1 supplies its single '0', while an explicit precision of 0 prints nothing for it.
  for (uint64_t v = magnitude; v; v /= base) tmp[n++] = digits[v % base];
  int precision = spec.precision < 0 ? 1 : spec.precision;
  int zeros = precision - n;
  // The # flag on %o makes sure the result starts with a 0.
  if (spec.alt && conv == 'o' && zeros <= 0) zeros = 1;
  // Sign, prefix, zeros and digits; on the stack unless a precision asks for many zeros.
  Ch small[128];
  std::basic_string<Ch> large;
  Ch* body = small;
  // 128 slots hold a sign, a prefix, up to 96 zeros and the at most 22 octal digits of 64 bits;
  // beyond that, the string is sized at zeros plus 80.
  if (zeros > 96) {
    large.resize(static_cast<size_t>(zeros) + 80);
    body = large.data();
  }
  size_t length = 0;
  if (negative) body[length++] = Ch('-');
  else if (spec.plus && (conv == 'd' || conv == 'i')) body[length++] = Ch('+');
  else if (spec.space && (conv == 'd' || conv == 'i')) body[length++] = Ch(' ');
  // The 0x prefix goes only on a nonzero %x or %X, so %p never gets one.
  if (spec.alt && magnitude != 0 && (conv == 'x' || conv == 'X')) {
    body[length++] = Ch('0');
    body[length++] = Ch(conv);
  }
  for (; zeros > 0; --zeros) body[length++] = Ch('0');
  while (n > 0) body[length++] = static_cast<Ch>(tmp[--n]);
  // The 0 flag is ignored when a precision is given, as C says.
  PutField(out, spec, std::basic_string_view<Ch>(body, length), spec.zero && !spec.left && spec.precision < 0);
}

template <class Ch>
void FormatFloat(std::basic_string<Ch>& out, const Spec& spec, char conv, const Arg& a) {
  // Integers convert to double; pointer and string arguments print as 0.
  double v = a.kind == Arg::Kind::Double ? a.d
             : a.kind == Arg::Kind::Signed ? static_cast<double>(a.i)
             : a.kind == Arg::Kind::Unsigned ? static_cast<double>(a.u) : 0.0;
  char f[32];
  int k = 0;
  // Rebuilds a C format from the parsed flags and hands the work to snprintf; for example, the
  // flags 0 and width 8 with precision 3 and 'f' give "%08.3f".
  f[k++] = '%';
  if (spec.left) f[k++] = '-';
  if (spec.plus) f[k++] = '+';
  if (spec.space) f[k++] = ' ';
  if (spec.alt) f[k++] = '#';
  if (spec.zero) f[k++] = '0';
  f[k] = 0;
  char fmtBuf[64];
  if (spec.precision >= 0)
    std::snprintf(fmtBuf, sizeof fmtBuf, "%s%d.%d%c", f, spec.width, spec.precision, conv);
  else
    std::snprintf(fmtBuf, sizeof fmtBuf, "%s%d%c", f, spec.width, conv);
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, fmtBuf, v);
  if (n < 0) return;
  // Bytes widen one by one. Output longer than 511 characters is cut at what fits in `buf`.
  for (int i = 0; i < n && i < static_cast<int>(sizeof buf) - 1; ++i) out += static_cast<Ch>(static_cast<unsigned char>(buf[i]));
}

template <class Ch>
void FormatString(std::basic_string<Ch>& out, const Spec& spec, const Arg& a) {
  // Without a width the text goes straight to the output.
  std::basic_string<Ch> field;
  // With a width, the text is gathered in `field` first so that PutField can pad it.
  std::basic_string<Ch>& body = spec.width > 0 ? field : out;
  size_t limit = spec.precision < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(spec.precision);
  auto take = [&](auto* text, size_t len) {
    // A null string prints "(null)", also cut to the precision.
    if (!text) {
      const char* null = "(null)";
      for (size_t i = 0; null[i] && i < limit; ++i) body += static_cast<Ch>(null[i]);
      return;
    }
    size_t n = 0;
    // Arg::npos means a terminated string: it stops at the terminator or at the precision,
    // whichever comes first.
    if (len == Arg::npos) {
      while (n < limit && text[n] != 0) ++n;
    } else {
      n = len < limit ? len : limit;
    }
    using From = std::remove_cv_t<std::remove_pointer_t<decltype(text)>>;
    if constexpr (std::is_same_v<From, Ch>) {
      body.append(text, n);
    } else {
      size_t at = body.size();
      body.resize(at + n);
      for (size_t i = 0; i < n; ++i) {
        auto c = text[i];
        if constexpr (sizeof(Ch) == 1 && sizeof(c) == 2) {
          body[at + i] = static_cast<Ch>(c < 0x100 ? c : '?');  // wide text in a byte format: the C locale's view
        } else {
          // A byte is widened through unsigned, so 0xE9 becomes U+00E9 rather than a sign-extended
          // value.
          body[at + i] = static_cast<Ch>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
        }
      }
    }
  };
  switch (a.kind) {
    case Arg::Kind::Narrow: take(a.s, a.len); break;
    case Arg::Kind::Wide: take(a.w, a.len); break;
    case Arg::Kind::Pointer:
      // A null pointer prints "(null)"; any other pointer prints nothing.
      if (a.p == nullptr) take(static_cast<const char*>(nullptr), 0);
      break;
    default: {
      // A number where text was expected: show the number rather than read memory.
      Spec num;
      FormatInteger(body, num, a.kind == Arg::Kind::Signed ? 'd' : 'u', a);
      break;
    }
  }
  // The 0 flag pads strings with zeros too, unless - is given.
  if (spec.width > 0) PutField(out, spec, std::basic_string_view<Ch>(field), spec.zero && !spec.left);
}

template <class Ch>
void FormatChar(std::basic_string<Ch>& out, const Spec& spec, const Arg& a) {
  // A number is cut to the character width: 0x141 under %c in a byte string gives 0x41.
  uint64_t code = RawBits(a);
  std::basic_string<Ch> body;
  if (a.kind == Arg::Kind::Narrow || a.kind == Arg::Kind::Wide) {
    // A string argument gives its first character, and an empty string gives an empty field that
    // is still padded.
    FormatString(body, Spec{}, a);  // a string for %c: its first character
    body = body.substr(0, 1);
  } else if constexpr (sizeof(Ch) == 1) {
    body += static_cast<Ch>(code & 0xFF);
  } else {
    body += static_cast<Ch>(code & 0xFFFF);
  }
  PutField(out, spec, std::basic_string_view<Ch>(body), false);
}

template <class Ch>
void AppendImpl(std::basic_string<Ch>& out, std::basic_string_view<Ch> format, Args args) {
  // Copies literal text, then parses each conversion as flags, width, precision, length and
  // letter, taking arguments in order. A missing argument acts as 0 (kMissing), or as a null
  // string for %s.
  size_t next = 0;
  auto nextArg = [&]() -> const Arg* { return next < args.size() ? &args[next++] : nullptr; };
  static const Arg kMissing(0);
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find(Ch('%'), i);
    if (pct == std::basic_string_view<Ch>::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    if (i >= format.size()) break;  // a lone trailing '%' prints nothing
    if (format[i] == Ch('%')) {
      out += Ch('%');
      ++i;
      continue;
    }
    Spec spec;
    for (; i < format.size(); ++i) {
      Ch c = format[i];
      if (c == Ch('-')) spec.left = true;
      else if (c == Ch('+')) spec.plus = true;
      else if (c == Ch(' ')) spec.space = true;
      else if (c == Ch('#')) spec.alt = true;
      else if (c == Ch('0')) spec.zero = true;
      else break;
    }
    auto readNumber = [&](int& into) {
      if (i < format.size() && format[i] == Ch('*')) {
        const Arg* a = nextArg();
        // '*' takes the next argument as a signed 32-bit number.
        into = static_cast<int>(SignExtend(a ? RawBits(*a) : 0, 32));
        ++i;
        return true;
      }
      bool any = false;
      into = 0;
      while (i < format.size() && format[i] >= Ch('0') && format[i] <= Ch('9')) {
        // Digits past about 100000 are still consumed but no longer added.
        if (into < 100000) into = into * 10 + (format[i] - Ch('0'));
        ++i;
        any = true;
      }
      return any;
    };
    readNumber(spec.width);
    // A negative width from '*' means left-justify with the positive width.
    if (spec.width < 0) {
      spec.left = true;
      spec.width = -spec.width;
    }
    if (i < format.size() && format[i] == Ch('.')) {
      ++i;
      readNumber(spec.precision);
      // A negative precision from '*' counts as no precision.
      if (spec.precision < 0) spec.precision = -1;
    }
    // Length modifiers, with Windows' sizes.
    while (i < format.size()) {
      Ch c = format[i];
      if (c == Ch('h')) {
        // h gives 16 bits and hh gives 8.
        spec.bits = spec.bits == 16 ? 8 : 16;
        spec.str = Spec::Str::Narrow;
        ++i;
      } else if (c == Ch('l')) {
        // A single l stays 32 bits, as long is on Windows; ll gives 64.
        spec.bits = spec.bits == 32 && i + 1 < format.size() && format[i + 1] == Ch('l') ? 64 : 32;
        if (spec.bits == 64) ++i;
        spec.str = Spec::Str::Wide;
        ++i;
      } else if (c == Ch('w')) {
        spec.str = Spec::Str::Wide;
        ++i;
      } else if (c == Ch('L') || c == Ch('q') || c == Ch('j')) {
        spec.bits = 64;
        ++i;
      } else if (c == Ch('z') || c == Ch('t')) {
        spec.bits = 64;
        ++i;
      } else if (c == Ch('I')) {
        ++i;
        if (i + 1 < format.size() && format[i] == Ch('6') && format[i + 1] == Ch('4')) {
          spec.bits = 64;
          i += 2;
        } else if (i + 1 < format.size() && format[i] == Ch('3') && format[i + 1] == Ch('2')) {
          spec.bits = 32;
          i += 2;
        } else {
          spec.bits = 64;
        }
      } else {
        break;
      }
    }
    // A conversion cut short by the end of the format prints nothing.
    if (i >= format.size()) break;
    // A non-ASCII conversion letter becomes '?', which the default case prints as "%?".
    char conv = static_cast<char>(format[i] < 0x80 ? format[i] : '?');
    ++i;
    switch (conv) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        const Arg* a = nextArg();
        FormatInteger(out, spec, conv, a ? *a : kMissing);
        break;
      }
      case 'p': {
        const Arg* a = nextArg();
        Spec p = spec;
        p.bits = 64;
        // %p prints 16 uppercase hex digits with leading zeros, such as 00000000DEADBEEF.
        p.precision = 16;
        FormatInteger(out, p, 'p', a ? *a : kMissing);
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
        const Arg* a = nextArg();
        FormatFloat(out, spec, conv, a ? *a : kMissing);
        break;
      }
      case 's': case 'S': case 'Z': {
        const Arg* a = nextArg();
        FormatString(out, spec, a ? *a : Arg(static_cast<const char*>(nullptr)));
        break;
      }
      case 'c': case 'C': {
        const Arg* a = nextArg();
        FormatChar(out, spec, a ? *a : kMissing);
        break;
      }
      case 'n':  // writes through a pointer: refused, consumes its argument
        nextArg();
        break;
      default:  // unknown conversion: shown as written
        out += Ch('%');
        out += static_cast<Ch>(conv);
        break;
    }
  }
}

}  // namespace

// Both widths share AppendImpl; only the character type differs.
void Append(std::u16string& out, std::u16string_view format, Args args) { AppendImpl(out, format, args); }
void Append(std::string& out, std::string_view format, Args args) { AppendImpl(out, format, args); }

}  // namespace zel::fmt
