/*
 * Formats, parses, trims, compares and replaces text through templates on the character type, with
 * thin public overloads at the end. Formatting walks the format once and sends a conversion to the
 * quickest route that can take it: direct text, then AppendPlain, then AppendFixedImpl, and last a
 * rebuilt pattern given to snprintf by CFormat. A va_list cannot be rewound, so a route that
 * declines must do so before it reads the argument. AppendFormatAsciiImpl is a stricter sibling
 * that gives up and restores its output. CFormat and the float parse share one C locale object,
 * which keeps the decimal point a '.'.
 */
#include "platform/core/Text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <climits>
#include <cstddef>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include "platform/core/Codec.h"

namespace platform {
namespace {

// The locale is created on first use and kept for the rest of the process. C++ makes the
// initialisation of a local static thread-safe, so concurrent first calls get the same object.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Runs snprintf with the C locale of this thread, whatever the process locale is.
template <class... Args>
std::string CFormat(const char* pattern, Args... args) {
    // uselocale switches only the calling thread, so other threads keep their locale. The old one
    // has to be put back before returning, or later C library calls on this thread would format in
    // the C locale too.
    locale_t old = uselocale(CLocale());
    char small[128];
    // snprintf returns the full length even when the buffer was too small. Up to 127 characters
    // are therefore copied from the stack, and a longer text is printed a second time at its known
    // size. A negative result leaves the text empty.
    int n = std::snprintf(small, sizeof small, pattern, args...);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One extra place for the terminator snprintf writes; the second resize drops it again.
        out.resize(static_cast<size_t>(n) + 1);
        std::snprintf(out.data(), out.size(), pattern, args...);
        out.resize(static_cast<size_t>(n));
    }
    uselocale(old);
    return out;
}

template <class CharT>
void AppendAscii(std::basic_string<CharT>& out, const std::string& s) {
    // The step through unsigned char stops sign extension: widened directly, a negative char
    // holding 0xE9 would become 0xFFFFFFE9 instead of 0xE9.
    for (char c : s) out.push_back(static_cast<CharT>(static_cast<unsigned char>(c)));
}

// Pads with blanks up to `width`, counted in units of CharT. A width of -1 (none given) or one
// shorter than the text adds nothing, so text is never cut here.
template <class CharT>
void AppendPadded(std::basic_string<CharT>& out, const std::basic_string<CharT>& text, int width, bool left) {
    int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
    if (!left) out.append(static_cast<size_t>(pad), static_cast<CharT>(' '));
    out += text;
    if (left) out.append(static_cast<size_t>(pad), static_cast<CharT>(' '));
}

// The four ToOwn overloads bring a string argument to the width of the output. The second
// parameter is only a tag that selects the result type; its value is not used. Null is tested
// first, because a string cannot be built from a null pointer.
std::wstring ToOwn(const wchar_t* s, wchar_t) { return s ? std::wstring(s) : std::wstring(L"(null)"); }
std::wstring ToOwn(const char* s, wchar_t) { return s ? AnsiToWide(s) : std::wstring(L"(null)"); }
std::string ToOwn(const char* s, char) { return s ? std::string(s) : std::string("(null)"); }
std::string ToOwn(const wchar_t* s, char) { return s ? WideToAnsi(s) : std::string("(null)"); }

// Length prefixes as spelled in the format. Which of them share an argument type is decided in
// SignedArg and UnsignedArg, so a new prefix needs a case there as well as in the parser.
enum class Len { None, hh, h, l, ll, L, z, j, t, I32, I64, I, w };

// Appends [b, e) when every character is below 0x80; false (with `out` grown by
// some bytes) otherwise.
template <class T>
bool AppendNarrow(std::string& out, const T* b, const T* e) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(e - b));
    char* d = out.data() + at;
    unsigned seen = 0;
    for (; b < e; ++b, ++d) {
        const auto c = static_cast<std::make_unsigned_t<T>>(*b);
        // Collecting the bits of every character needs just one test after the loop: 'A' and 'b'
        // give 0x63 and pass, while a single 0xE9 leaves bit 0x80 set and fails.
        seen |= c;
        *d = static_cast<char>(c);
    }
    return seen < 0x80;
}

template <class ArgT>
bool AppendAsciiArg(std::string& out, const ArgT* s) {
    if (!s) {
        out += "(null)";
        return true;
    }
    const ArgT* e = s;
    while (*e) ++e;
    return AppendNarrow(out, s, e);
}

// Handles text, a '%', at most one length prefix and a conversion letter. Flags, widths and
// precisions have no branch of their own: in "%5d" the '5' is taken as the conversion and ends in
// the default case, which fails.
template <class CharT>
bool AppendFormatAsciiImpl(std::string& out, const CharT* fmt, va_list args) {
    if (!fmt) return true;
    const size_t start = out.size();
    const bool wideFormat = sizeof(CharT) != 1;
    // Cuts `out` back to its length on entry, which also removes the characters AppendNarrow has
    // already added for the piece that failed.
    auto fail = [&out, start] {
        out.resize(start);
        return false;
    };
    for (const CharT* p = fmt; *p;) {
        if (*p != '%') {
            const CharT* run = p;
            while (*p && *p != '%') ++p;
            if (!AppendNarrow(out, run, p)) return fail();
            continue;
        }
        ++p;
        Len len = Len::None;
        // The tests run left to right and stop at the first mismatch, so a format that ends early
        // is not read beyond its terminator.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = Len::I64; p += 3;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = Len::ll; p += 2;
        } else if (p[0] == 'l') {
            len = Len::l; p += 1;
        }
        // If the format ends after the '%' or its prefix, this is the terminator. The default case
        // then returns, before the loop could look at p, which now points past the end.
        const CharT conv = *p++;
        // 24 places are enough: the longest results, 18446744073709551615 and
        // -9223372036854775808, both take 20 characters.
        char digits[24];
        std::to_chars_result r{};
        switch (conv) {
        case '%':
            if (len != Len::None) return fail();
            out.push_back('%');
            continue;
        case 'd':
        case 'i': {
            long long v = len == Len::None ? va_arg(args, int)
                          : len == Len::l  ? va_arg(args, long)
                                           : va_arg(args, long long);
            r = std::to_chars(digits, digits + sizeof digits, v);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = len == Len::None ? va_arg(args, unsigned)
                                   : len == Len::l  ? va_arg(args, unsigned long)
                                                    : va_arg(args, unsigned long long);
            r = std::to_chars(digits, digits + sizeof digits, v, conv == 'u' ? 10 : 16);
            if (conv == 'X')
                for (char* d = digits; d < r.ptr; ++d)
                    if (*d >= 'a') *d = static_cast<char>(*d - 'a' + 'A');
            break;
        }
        case 's':
        case 'S': {
            if (len != Len::None) return fail();
            // Lower-case s follows the width of the format and upper-case S takes the opposite
            // one: %S is wide in a narrow format and narrow in a wide one.
            const bool wideArg = (conv == 's') == wideFormat;
            bool ok = wideArg ? AppendAsciiArg(out, va_arg(args, const wchar_t*))
                              : AppendAsciiArg(out, va_arg(args, const char*));
            if (!ok) return fail();
            continue;
        }
        case 'c':
        case 'C': {
            if (len != Len::None) return fail();
            const int v = va_arg(args, int);
            // A narrow character argument keeps its low byte, a wide one its value.
            const unsigned u = (conv == 'c') == wideFormat ? static_cast<unsigned>(v)
                                                           : static_cast<unsigned char>(v);
            // Zero is refused along with values from 0x80 up, so the general formatter decides
            // what a null character gives.
            if (u == 0 || u >= 0x80) return fail();
            out.push_back(static_cast<char>(u));
            continue;
        }
        default:
            return fail();
        }
        out.append(digits, r.ptr);
    }
    return true;
}

// Whether a %s/%S (or %c/%C) argument is wide: its own width unless h (narrow) or,
// in a narrow format, l/w (wide); the upper-case conversion flips it. `ownCase`
// is true for the lower-case conversion.
bool WideArg(bool ownCase, Len len, bool wideFormat) {
    const bool sized = len == Len::l || len == Len::w;
    // In a wide format %s and %lS are wide, %S and %hs narrow. In a narrow format %S and %ls are
    // wide, %s and %hS narrow.
    return wideFormat ? (ownCase ? len != Len::h : sized) : (ownCase ? sized : len != Len::h);
}

// The next integer argument of a conversion of length `len`, widened.
// VaList: the type the caller's va_list parameter has (reads go through to it).
template <class VaList>
long long SignedArg(Len len, VaList& args) {
    switch (len) {
    // Arguments shorter than int are promoted to int in a variadic call, so they must be read as
    // int and narrowed afterwards: %hhd of 300 (0x12C) keeps 0x2C and gives 44.
    case Len::hh: return static_cast<signed char>(va_arg(args, int));
    case Len::h: return static_cast<short>(va_arg(args, int));
    case Len::l: return va_arg(args, long);
    case Len::ll: case Len::I64: case Len::j: return va_arg(args, long long);
    case Len::z: case Len::t: case Len::I: return va_arg(args, ptrdiff_t);
    // Takes no prefix and I32, and also prefixes with no integer meaning here, such as w and L.
    // All of these read a plain int.
    default: return va_arg(args, int);
    }
}
template <class VaList>
unsigned long long UnsignedArg(Len len, VaList& args) {
    switch (len) {
    case Len::hh: return static_cast<unsigned char>(va_arg(args, unsigned));
    case Len::h: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Len::l: return va_arg(args, unsigned long);
    case Len::ll: case Len::I64: case Len::j: return va_arg(args, unsigned long long);
    case Len::z: case Len::t: case Len::I: return va_arg(args, size_t);
    default: return va_arg(args, unsigned);
    }
}

// A conversion without precision whose flags are only '-' and '0': %d %i %u %x
// %X %o of any length and %s %S (without '0'), padded to the width. Returns
// false, with nothing read, for the other conversions.
// VaList: the type the caller's va_list parameter has (reads go through to it).
template <class CharT, class VaList>
bool AppendPlain(std::basic_string<CharT>& out, CharT conv, Len len, bool wideFormat, bool left, bool zero, int width,
                 VaList& args) {
    // Octal needs the most room: a 64-bit value takes up to 22 digits.
    char digits[32];
    std::to_chars_result r{};
    switch (conv) {
    case 'd':
    case 'i': {
        const long long v = SignedArg(len, args);
        r = std::to_chars(digits, digits + sizeof digits, v);
        break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        const unsigned long long v = UnsignedArg(len, args);
        r = std::to_chars(digits, digits + sizeof digits, v, conv == 'u' ? 10 : conv == 'o' ? 8 : 16);
        if (conv == 'X')
            for (char* d = digits; d < r.ptr; ++d)
                if (*d >= 'a') *d = static_cast<char>(*d - 'a' + 'A');
        break;
    }
    case 's':
    case 'S': {
        const bool wideArg = WideArg(conv == 's', len, wideFormat);
        // Must stay ahead of any va_arg: the caller goes on to its general path after false and
        // reads this same argument there.
        if (zero) return false;
        // Padding needs the length of the converted text, hence the temporary. Without a width,
        // the code below appends a string of the output's own width directly and builds a
        // temporary only when it must convert.
        if (width >= 0) {
            std::basic_string<CharT> text =
                wideArg ? ToOwn(va_arg(args, const wchar_t*), CharT()) : ToOwn(va_arg(args, const char*), CharT());
            AppendPadded(out, text, width, left);
            return true;
        }
        // The choice has to be made at compile time, since a std::string cannot append a wchar_t
        // string nor a std::wstring a char string.
        if constexpr (sizeof(CharT) == sizeof(wchar_t)) {
            if (wideArg) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                out += s ? s : L"(null)";
                return true;
            }
        } else {
            if (!wideArg) {
                const char* s = va_arg(args, const char*);
                out += s ? s : "(null)";
                return true;
            }
        }
        if (wideArg) out += ToOwn(va_arg(args, const wchar_t*), CharT());
        else out += ToOwn(va_arg(args, const char*), CharT());
        return true;
    }
    default:
        return false;
    }
    const int n = static_cast<int>(r.ptr - digits);
    // A width of -1 is never above n, so no separate test for a missing width is needed.
    const int pad = width > n ? width - n : 0;
    const char* d = digits;
    // Example: "%05d" of -42 has three characters and a pad of 2. The sign goes out first, then
    // "00", then "42", which gives "-0042".
    if (pad && !left && zero) {
        // Zeros go between the sign and the digits.
        if (*d == '-') out.push_back(static_cast<CharT>(*d++));
        out.append(static_cast<size_t>(pad), static_cast<CharT>('0'));
    } else if (pad && !left) {
        out.append(static_cast<size_t>(pad), static_cast<CharT>(' '));
    }
    for (; d < r.ptr; ++d) out.push_back(static_cast<CharT>(*d));
    if (pad && left) out.append(static_cast<size_t>(pad), static_cast<CharT>(' '));
    return true;
}

// Makes room for n more characters plus some slack, so that a text built piece
// by piece grows once or twice rather than at every piece; short results stay in
// the short-string buffer.
template <class CharT>
void Room(std::basic_string<CharT>& out, size_t n) {
    // Capacity is never below size, so the subtraction cannot wrap. The 24 spare places let a few
    // short pieces follow without another growth.
    if (out.capacity() - out.size() < n) out.reserve(out.size() + n + 24);
}

// "%.<precision>f" of v as printf prints it, for precisions up to 9 and values
// below 2^63 / 10^precision: the exact value times 10^precision, rounded to the
// nearest integer (a tie to the even one), in 128-bit integers. Returns the end of
// the digits, or null when v is outside that range (or not finite).
const char* FixedDigits(char* out, double v, int precision) {
    static const uint64_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (precision < 0 || precision > 9 || !std::isfinite(v)) return nullptr;
    const double a = std::fabs(v);
    // The bound is 2^63 divided by the scale. It keeps the scaled result within 64 bits, so the
    // narrowing casts to q below lose nothing.
    if (a >= 9.2233720368547758e18 / static_cast<double>(kPow10[precision])) return nullptr;
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // fabs has cleared the sign bit, so the shift leaves the 11 exponent bits alone.
    const int exponent = static_cast<int>(bits >> 52);
    // A normal double has an implied leading 1 that is not stored and is added here. With a zero
    // exponent field (zero and subnormals) there is no such bit, and the scale is that of exponent
    // 1.
    const uint64_t mantissa = exponent == 0 ? bits & ((1ull << 52) - 1) : (bits & ((1ull << 52) - 1)) | (1ull << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, which lets the mantissa be treated
    // as a whole number.
    const int shift = (exponent == 0 ? 1 : exponent) - 1075;  // a = mantissa * 2^shift
    // The mantissa is below 2^53 and the power of ten below 2^30, so the product stays under 2^83
    // and is exact in 128 bits.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPow10[precision];
    uint64_t q;
    if (shift >= 0) {
        q = static_cast<uint64_t>(scaled << shift);
    } else if (-shift >= 128) {
        q = 0;  // below 2^-45: rounds to zero
    } else {
        // s lies between 1 and 127 here, which keeps these shifts, and the one by s - 1, within
        // the width of the type.
        const int s = -shift;
        q = static_cast<uint64_t>(scaled >> s);
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << s) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
        // Ties go to the even neighbour. 0.125 with precision 2 scales to 12.5, and 12 is even, so
        // it prints 0.12; 0.375 scales to 37.5, and 37 is odd, so it prints 0.38.
        if (rest > half || (rest == half && (q & 1u))) ++q;
    }
    char* p = out;
    // Taken from v and not from the rounded result, so -0.001 with precision 2 prints "-0.00", as
    // printf does.
    if (std::signbit(v)) *p++ = '-';
    p = std::to_chars(p, p + 24, q / kPow10[precision]).ptr;
    if (precision > 0) {
        *p++ = '.';
        uint64_t fraction = q % kPow10[precision];
        // Filled from the right over the full precision, which keeps leading zeros: 1.05 with
        // precision 2 has q = 105, so the whole part is 1 and the fraction 5 is written as "05".
        for (int i = precision - 1; i >= 0; --i, fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
        p += precision;
    }
    return p;
}

// "%.<precision>f" (conv 'f' or 'F') of v: the shortest exact digits at that
// precision, as printf gives them.
template <class CharT>
void AppendFixedImpl(std::basic_string<CharT>& out, double v, int precision, char conv) {
    // Three routes from quick to general: 128-bit integers, then to_chars for finite values that
    // are too large or have more than 9 decimals, then snprintf. Precision must not be negative
    // here; callers turn a missing one into 6.
    if (char digits[48]; const char* end = FixedDigits(digits, v, precision)) {
        for (const char* d = digits; d < end; ++d) out.push_back(static_cast<CharT>(*d));
        return;
    }
    if (std::isfinite(v)) {
        // The largest double has 309 digits before the point, so 400 places hold it with a
        // moderate precision. If the text does not fit, to_chars reports an error and snprintf
        // prints it instead.
        char digits[400];
        const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision);
        if (r.ec == std::errc()) {
            for (const char* d = digits; d < r.ptr; ++d) out.push_back(static_cast<CharT>(*d));
            return;
        }
    }
    // Infinity and NaN arrive here as well. For them the letter matters: 'f' prints "inf" and 'F'
    // prints "INF".
    AppendAscii(out, CFormat(("%." + std::to_string(precision) + conv).c_str(), v));
}

// Arguments are taken strictly in the order of the format: a '*' width, a '*' precision, then the
// value. Reading one too many, too few or with the wrong type would shift the conversions that
// follow. `fmt` and the string arguments must not point into `out`, which may be reallocated while
// they are still being read.
template <class CharT>
void AppendFormatImpl(std::basic_string<CharT>& out, const CharT* fmt, va_list args) {
    if (!fmt) return;
    const bool wideFormat = sizeof(CharT) != 1;
    for (const CharT* p = fmt; *p;) {
        if (*p != '%') {
            const CharT* run = p;
            while (*p && *p != '%') ++p;
            Room(out, static_cast<size_t>(p - run));
            out.append(run, p);
            continue;
        }
        // Kept so that a conversion that is unknown or cut short can be copied to the output as it
        // was written.
        const CharT* patternStart = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        // The commonest conversions, a bare %s of the format's own width and a bare
        // %d, go straight to the text.
        if (*p == 's') {
            ++p;
            const CharT* s = va_arg(args, const CharT*);
            if (!s) {
                AppendAscii(out, "(null)");
                continue;
            }
            const size_t n = std::char_traits<CharT>::length(s);
            Room(out, n);
            out.append(s, n);
            continue;
        }
        if (*p == 'd') {
            ++p;
            // An int needs at most 11 characters, as in -2147483648.
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
            for (const char* d = digits; d < r.ptr; ++d) out.push_back(static_cast<CharT>(*d));
            continue;
        }
        std::string flags;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            // A negative '*' width means left alignment at its absolute value: "%*d" with -6 and
            // 42 prints 42 followed by four blanks.
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
            if (width > 100000) width = 100000;
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            // A '.' with no digits means precision 0, which differs from none at all (-1): "%.f"
            // of 2.5 prints "2", whereas "%f" prints "2.500000". A negative '*' precision counts
            // as not given.
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                if (precision < 0) precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
                if (precision > 100000) precision = 100000;
            }
        }
        Len len = Len::None;
        // Longer prefixes are tested before the shorter ones they begin with (I64 and I32 before
        // I, hh before h, ll before l); otherwise "%lld" would be read as l followed by a
        // conversion 'l'.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = Len::I64; p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            len = Len::I32; p += 3;
        } else if (p[0] == 'I') {
            len = Len::I; p += 1;
        } else if (p[0] == 'h' && p[1] == 'h') {
            len = Len::hh; p += 2;
        } else if (p[0] == 'h') {
            len = Len::h; p += 1;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = Len::ll; p += 2;
        } else if (p[0] == 'l') {
            len = Len::l; p += 1;
        } else if (p[0] == 'L') {
            len = Len::L; p += 1;
        } else if (p[0] == 'z') {
            len = Len::z; p += 1;
        } else if (p[0] == 'j') {
            len = Len::j; p += 1;
        } else if (p[0] == 't') {
            len = Len::t; p += 1;
        } else if (p[0] == 'w') {
            len = Len::w; p += 1;
        }
        // Looked at without stepping over it: if this is the terminator, p has to stay on it so
        // that the copy below ends before it.
        const CharT conv = *p;
        if (!conv) {
            // A lone '%' at the end: keep it as text.
            out.append(patternStart, p);
            break;
        }
        ++p;
        // The plain forms (no flags, width or precision) of the integer and string
        // conversions print what snprintf prints without building a pattern.
        if (precision < 0 && flags.find_first_not_of("-0") == std::string::npos) {
            // '-' cancels '0', as in printf, so "%-05d" pads with blanks on the right. The flags
            // '+', ' ' and '#' change the printed text itself and are left to snprintf.
            const bool left = flags.find('-') != std::string::npos;
            if (AppendPlain(out, conv, len, wideFormat, left, !left && flags.find('0') != std::string::npos, width,
                            args))
                continue;
        }
        // %f and %lf without width (a '0' flag means nothing then).
        if ((conv == 'f' || conv == 'F') && (len == Len::None || len == Len::l) && width < 0 &&
            flags.find_first_not_of('0') == std::string::npos) {
            AppendFixedImpl(out, va_arg(args, double), precision < 0 ? 6 : precision, static_cast<char>(conv));
            continue;
        }
        bool left = flags.find('-') != std::string::npos;
        // The pattern is rebuilt from the parsed parts, not copied: '*' values are already read
        // and integers already widened. "%+*hd" with 6 and 42 becomes "%+6lld" and prints three
        // blanks and "+42".
        std::string pattern = "%" + flags;
        if (width >= 0) pattern += std::to_string(width);
        if (precision >= 0) pattern += "." + std::to_string(precision);
        switch (conv) {
        case 'd':
        case 'i': {
            const long long v = SignedArg(len, args);
            AppendAscii(out, CFormat((pattern + "lld").c_str(), v));
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const unsigned long long v = UnsignedArg(len, args);
            AppendAscii(out, CFormat((pattern + "ll" + static_cast<char>(conv)).c_str(), v));
            break;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
            if (len == Len::L) {
                long double v = va_arg(args, long double);
                AppendAscii(out, CFormat((pattern + "L" + static_cast<char>(conv)).c_str(), v));
            } else {
                double v = va_arg(args, double);
                AppendAscii(out, CFormat((pattern + static_cast<char>(conv)).c_str(), v));
            }
            break;
        }
        case 'p': {
            void* v = va_arg(args, void*);
            // Printed as 16 upper-case hex digits with leading zeros and no 0x; flags, width and
            // precision have no effect.
            AppendAscii(out, CFormat("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v))));
            break;
        }
        // The pointer is still taken from the list, so the conversions after it read their own
        // arguments.
        case 'n':
            (void)va_arg(args, void*);  // never written
            break;
        case 'c':
        case 'C': {
            const bool wideArg = WideArg(conv == 'c', len, wideFormat);
            int v = va_arg(args, int);
            // The character is made a one-character string so that ToOwn can convert it between
            // widths. A zero character becomes an empty text, leaving only the padding.
            std::basic_string<CharT> one;
            if (wideArg) {
                wchar_t w[2] = {static_cast<wchar_t>(v), 0};
                one = ToOwn(static_cast<const wchar_t*>(w), CharT());
            } else {
                char c[2] = {static_cast<char>(v), 0};
                one = ToOwn(static_cast<const char*>(c), CharT());
            }
            AppendPadded(out, one, width, left);
            break;
        }
        case 's':
        case 'S': {
            const bool wideArg = WideArg(conv == 's', len, wideFormat);
            std::basic_string<CharT> text;
            if (wideArg) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                // With a precision the argument may lack a terminator within that many characters,
                // so the length search stops there. Null skips the cut and becomes "(null)" in
                // ToOwn.
                if (s && precision >= 0) {
                    std::wstring cut(s, wcsnlen(s, static_cast<size_t>(precision)));
                    text = ToOwn(cut.c_str(), CharT());
                } else {
                    text = ToOwn(s, CharT());
                }
            } else {
                const char* s = va_arg(args, const char*);
                // A narrow argument in a wide format is converted whole, because the precision
                // counts characters of the result; it is shortened just below.
                if (s && precision >= 0 && !wideFormat) {
                    text = ToOwn(std::string(s, strnlen(s, static_cast<size_t>(precision))).c_str(), CharT());
                } else {
                    text = ToOwn(s, CharT());
                }
            }
            // Conversion can change the number of units, so the limit is applied again to the
            // output text. "(null)" is cut too: "%.3s" of a null pointer gives "(nu".
            if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
            AppendPadded(out, text, width, left);
            break;
        }
        default:
            // Unknown conversion: shown as written, no argument taken.
            out.append(patternStart, p);
            break;
        }
    }
}

// Takes the unit as a 32-bit value, so a negative char arrives as a very large number and never
// counts as blank.
bool IsBlank(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Builds the magnitude unsigned and applies sign and limits at the end. Parsing stops at the first
// non-digit: " -12abc" gives -12, and a text with no digits gives 0. `lo` must be negative and
// `hi` not.
template <class CharT>
int64_t ParseIntImpl(std::basic_string_view<CharT> s, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < s.size() && IsBlank(static_cast<uint32_t>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        unsigned d = static_cast<unsigned>(s[i] - '0');
        // Tested before multiplying, because an unsigned overflow would wrap unnoticed. Once set,
        // the flag stays set and the result becomes `lo` or `hi`.
        if (v > (ULLONG_MAX - d) / 10) overflow = true;
        else v = v * 10 + d;
    }
    if (neg) {
        // Computes the magnitude of `lo` without negating it directly, which would overflow for
        // the smallest value: INT_MIN gives 2147483647 + 1.
        if (overflow || v > static_cast<unsigned long long>(-(lo + 1)) + 1) return lo;
        // Subtracting 1 before the negation and again after it lets 2^63 become LLONG_MIN without
        // passing through a value int64_t cannot hold.
        return v == 0 ? 0 : -static_cast<int64_t>(v - 1) - 1;
    }
    if (overflow || v > static_cast<unsigned long long>(hi)) return hi;
    return static_cast<int64_t>(v);
}

template <class CharT>
double ParseDoubleImpl(std::basic_string_view<CharT> s) {
    // strtod needs a terminated string, which a view does not promise, so the text is copied. The
    // copy ends at the first null or non-ASCII unit; such a unit cannot belong to a number, and
    // what precedes it still counts.
    std::string ascii;
    ascii.reserve(s.size());
    for (CharT c : s) {
        uint32_t u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
        if (u == 0 || u >= 0x80) break;
        ascii.push_back(static_cast<char>(u));
    }
    return strtod_l(ascii.c_str(), nullptr, CLocale());
}

template <class CharT>
std::basic_string<CharT> TrimImpl(std::basic_string_view<CharT> s, bool leftSide, bool rightSide) {
    size_t b = 0, e = s.size();
    if (leftSide)
        while (b < e && IsBlank(static_cast<uint32_t>(s[b]))) ++b;
    // The right end stops at b, so a text made only of blanks gives an empty string.
    if (rightSide)
        while (e > b && IsBlank(static_cast<uint32_t>(s[e - 1]))) --e;
    return std::basic_string<CharT>(s.substr(b, e - b));
}

// Works on both ends, and `chars` is a set, not a prefix or suffix: trimming "xyaxb" with "xy"
// gives "axb". An empty set removes nothing.
template <class CharT>
std::basic_string<CharT> TrimChars(std::basic_string_view<CharT> s, std::basic_string_view<CharT> chars) {
    size_t b = 0, e = s.size();
    while (b < e && chars.find(s[b]) != std::basic_string_view<CharT>::npos) ++b;
    while (e > b && chars.find(s[e - 1]) != std::basic_string_view<CharT>::npos) --e;
    return std::basic_string<CharT>(s.substr(b, e - b));
}

template <class CharT>
uint32_t FoldAscii(CharT c) {
    // The unsigned step makes units from 0x80 up sort after ASCII even where char is signed.
    uint32_t u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

// Letters are folded to lower case, which also sets their place among other characters: '_' (0x5F)
// comes before 'A', compared as 0x61. If the common part is equal, the shorter text comes first,
// so "ab" against "ABC" gives -1.
template <class CharT>
int CompareNoCaseImpl(std::basic_string_view<CharT> a, std::basic_string_view<CharT> b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Only ASCII letters change, so bytes of multi-byte characters, all 0x80 or above in UTF-8, pass
// through intact.
template <class CharT>
std::basic_string<CharT> CaseAscii(std::basic_string_view<CharT> s, bool lower) {
    std::basic_string<CharT> out(s);
    for (auto& c : out) {
        if (lower && c >= 'A' && c <= 'Z') c = static_cast<CharT>(c + 32);
        if (!lower && c >= 'a' && c <= 'z') c = static_cast<CharT>(c - 32);
    }
    return out;
}

template <class CharT>
int ReplaceAllImpl(std::basic_string<CharT>& s, std::basic_string_view<CharT> from, std::basic_string_view<CharT> to) {
    // An empty `from` would match at every position without moving pos on, and the loop would not
    // end.
    if (from.empty()) return 0;
    int count = 0;
    std::basic_string<CharT> out;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::basic_string<CharT>::npos) break;
        // The search goes on in the source after each match, so inserted text is not searched
        // again: "a" to "aa" in "aba" gives "aabaa" and a count of 2. As `s` stays untouched until
        // the swap, `from` and `to` may be views into it.
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count) {
        out.append(s, pos, std::basic_string<CharT>::npos);
        s.swap(out);
    }
    return count;
}

}  // namespace

std::wstring FormatV(const wchar_t* fmt, va_list args) {
    // Reading from a copy leaves the caller's list where it was, so it can be used again after
    // this call.
    va_list copy;
    va_copy(copy, args);
    std::wstring r;
    AppendFormatImpl<wchar_t>(r, fmt, copy);
    va_end(copy);
    return r;
}

std::wstring Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::wstring r;
    AppendFormatImpl<wchar_t>(r, fmt, args);
    va_end(args);
    return r;
}

std::string FormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    std::string r;
    AppendFormatImpl<char>(r, fmt, copy);
    va_end(copy);
    return r;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string r;
    AppendFormatImpl<char>(r, fmt, args);
    va_end(args);
    return r;
}

void AppendFixed(std::wstring& out, double value, int precision) {
    // A negative precision stands for the default of 6, the same as "%f".
    AppendFixedImpl(out, value, precision < 0 ? 6 : precision, 'f');
}

void AppendFormat(std::wstring& out, const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AppendFormatImpl<wchar_t>(out, fmt, args);
    va_end(args);
}

bool AppendFormatAscii(std::string& out, const wchar_t* fmt, va_list args) {
    return AppendFormatAsciiImpl<wchar_t>(out, fmt, args);
}

bool AppendFormatAscii(std::string& out, const char* fmt, va_list args) {
    return AppendFormatAsciiImpl<char>(out, fmt, args);
}

// The int forms parse in 64 bits with the int range as limits, so the cast cannot lose anything:
// "3000000000" gives 2147483647.
int ParseInt(std::wstring_view s) { return static_cast<int>(ParseIntImpl(s, INT_MIN, INT_MAX)); }
int ParseInt(std::string_view s) { return static_cast<int>(ParseIntImpl(s, INT_MIN, INT_MAX)); }
int64_t ParseInt64(std::wstring_view s) { return ParseIntImpl(s, LLONG_MIN, LLONG_MAX); }
int64_t ParseInt64(std::string_view s) { return ParseIntImpl(s, LLONG_MIN, LLONG_MAX); }
double ParseDouble(std::wstring_view s) { return ParseDoubleImpl(s); }
double ParseDouble(std::string_view s) { return ParseDoubleImpl(s); }

std::wstring TrimLeft(std::wstring_view s) { return TrimImpl(s, true, false); }
std::wstring TrimRight(std::wstring_view s) { return TrimImpl(s, false, true); }
std::wstring Trim(std::wstring_view s) { return TrimImpl(s, true, true); }
std::wstring Trim(std::wstring_view s, std::wstring_view chars) { return TrimChars(s, chars); }
std::string TrimLeft(std::string_view s) { return TrimImpl(s, true, false); }
std::string TrimRight(std::string_view s) { return TrimImpl(s, false, true); }
std::string Trim(std::string_view s) { return TrimImpl(s, true, true); }
std::string Trim(std::string_view s, std::string_view chars) { return TrimChars(s, chars); }

int CompareNoCase(std::wstring_view a, std::wstring_view b) { return CompareNoCaseImpl(a, b); }
int CompareNoCase(std::string_view a, std::string_view b) { return CompareNoCaseImpl(a, b); }
std::wstring ToLowerAscii(std::wstring_view s) { return CaseAscii(s, true); }
std::string ToLowerAscii(std::string_view s) { return CaseAscii(s, true); }
std::wstring ToUpperAscii(std::wstring_view s) { return CaseAscii(s, false); }
std::string ToUpperAscii(std::string_view s) { return CaseAscii(s, false); }

int ReplaceAll(std::wstring& s, std::wstring_view from, std::wstring_view to) { return ReplaceAllImpl(s, from, to); }
int ReplaceAll(std::string& s, std::string_view from, std::string_view to) { return ReplaceAllImpl(s, from, to); }

}  // namespace platform
