/*
 * Converts text between UTF-8, UTF-16, wide strings and a configurable ANSI code page. Wide
 * strings hold one whole code point per element and are the middle form for most conversions. The
 * Unicode forms are converted by hand here, while other encodings go through iconv descriptors
 * that each thread caches for itself, so the shared state is the code page name behind its mutex.
 * Bad input never fails a conversion: it becomes U+FFFD, or "?" when encoding through iconv. An
 * encoding iconv cannot open is treated as UTF-8.
 */
#include "platform/core/Codec.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Guards g_ansi, which any thread may read or replace.
std::mutex g_ansiMutex;
std::string g_ansi = "GBK";

// Picks the shortest form by range and does not check c, so callers replace surrogates and values
// above 0x10FFFF first. Example: U+20AC takes the three-byte branch, where 0x20AC >> 12 is 2 and
// gives E2, the middle six bits are 0x02 and give 82, and the low six are 0x2C and give AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
size_t DecodeUtf8At(std::string_view s, size_t i, char32_t* out) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    // The lead byte settles the length, its own payload bits and the smallest value that needs
    // this length. C0 and C1 are left out because they could only start overlong forms of ASCII,
    // and bytes above F4 would pass 0x10FFFF.
    size_t len;
    char32_t cp;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2; cp = c & 0x1F; min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3; cp = c & 0x0F; min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4; cp = c & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below inside s.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 decodes to 0, below min
    // 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
// The unsigned cast makes a negative wchar_t count as non-ASCII where the type is signed.
bool IsAscii(std::wstring_view s) {
    for (wchar_t c : s)
        if (static_cast<uint32_t>(c) >= 0x80) return false;
    return true;
}

// One iconv descriptor per thread and direction, reopened when the name changes.
class Converter {
public:
    // iconv_open reports failure as (iconv_t)-1, so ok() must be checked before Run is called.
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts, replacing a bad input unit of `unit` bytes with `replacement`.
    std::string Run(const char* in, size_t inLen, size_t unit, const std::string& replacement) {
        std::string out;
        // A first guess that is never zero, so doubling always gains room. Ten ASCII bytes going
        // to UTF-32 need 40 bytes but get 36; iconv then reports E2BIG and the buffer grows to 72.
        out.resize(inLen * 2 + 16);
        size_t used = 0;
        // The descriptor is reused between calls, so it is put back to its initial state before
        // new input.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t srcLeft = inLen;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // iconv moves dst and lowers dstLeft even when it stops with an error, so what it
            // wrote so far is counted before the result is looked at.
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                // Growing may move the buffer. dst is therefore worked out again from used on each
                // pass, while src already stands at the first unconverted unit.
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: replace one unit and go on.
            size_t skip = unit < srcLeft ? unit : srcLeft;
            // With single bytes a bad lead byte is dropped alone and the next byte gets its own
            // chance; with UTF-32 input the unit is 4, which keeps src on character boundaries. A
            // shorter tail is skipped whole, so the loop always ends.
            src += skip;
            srcLeft -= skip;
            if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
            memcpy(out.data() + used, replacement.data(), replacement.size());
            used += replacement.size();
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush any shift state.
        for (;;) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            // With no input but an output buffer, iconv writes the bytes that return a stateful
            // encoding to its initial state; for other encodings this adds nothing.
            size_t r = iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

Converter* GetConverter(const std::string& to, const std::string& from) {
    // Being thread_local, the cache needs no lock, and no two threads share a descriptor's
    // conversion state. Entries stay until the thread ends, so the returned pointer must not be
    // handed to another thread.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> cache;
    auto key = std::make_pair(to, from);
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto conv = std::make_unique<Converter>(to.c_str(), from.c_str());
        // A failed open is not cached, so the next call with the same names tries again.
        if (!conv->ok()) return nullptr;
        it = cache.emplace(key, std::move(conv)).first;
    }
    return it->second.get();
}

std::wstring FromUtf32le(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 4);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // The top byte is widened to uint32_t before the shift, since shifting an int by 24 could
        // run into its sign bit.
        uint32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     (static_cast<unsigned char>(bytes[i + 2]) << 16) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

// Byte order is written out explicitly to match the "UTF-32LE" name given to iconv, whatever the
// host's order. Values are not checked here.
std::string ToUtf32le(std::wstring_view s) {
    std::string out;
    out.resize(s.size() * 4);
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(s[i]);
        out[i * 4] = static_cast<char>(c & 0xFF);
        out[i * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);
        out[i * 4 + 2] = static_cast<char>((c >> 16) & 0xFF);
        out[i * 4 + 3] = static_cast<char>((c >> 24) & 0xFF);
    }
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        size_t n = DecodeUtf8At(s, i, &c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view s) {
    std::wstring out;
    // Plain ASCII is widened as it stands, eight bytes at a time while a block is
    // all ASCII (no early exit, so the compiler vectorises the test and the copy);
    // from the first other byte on, each sequence is decoded on its own.
    size_t i = 0;
    // Sized for the case of all ASCII. Decoding never yields more characters than bytes, so the
    // later appends fit in this room.
    out.resize(s.size());
    wchar_t* p = out.data();
    for (; i + 8 <= s.size(); i += 8) {
        unsigned any = 0;
        for (size_t k = 0; k < 8; ++k) any |= static_cast<unsigned char>(s[i + k]);
        if (any >= 0x80) break;
        for (size_t k = 0; k < 8; ++k) p[i + k] = static_cast<wchar_t>(s[i + k]);
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
        p[i] = static_cast<wchar_t>(s[i]);
        ++i;
    }
    // Drops the unused tail so that decoded characters follow straight after the ASCII prefix.
    out.resize(i);
    while (i < s.size()) {
        char32_t c;
        size_t n = DecodeUtf8At(s, i, &c);
        if (n == 0) {
            out.push_back(L'\xFFFD');
            // Only one byte is skipped after a failure, so E4 BD 41 becomes U+FFFD, U+FFFD and
            // "A": the intact letter is not swallowed.
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
            i += n;
        }
    }
    return out;
}

void AppendWideAsUtf8(std::string& out, std::wstring_view s) {
    // Room for plain ASCII, growing as appends do (a reserve of the exact size
    // on every call would copy a long line again for each piece).
    const size_t at = out.size();
    // At least doubles the capacity: with 90 characters in a capacity of 100, adding 20 reserves
    // 200 rather than 110.
    if (out.capacity() < at + s.size()) out.reserve(std::max(2 * out.capacity(), at + s.size()));
    // Plain ASCII is written straight into the room; from the first other
    // character on, each is encoded on its own.
    out.resize(at + s.size());
    // Taken after the reserve and resize, which may move the text.
    char* p = out.data() + at;
    size_t i = 0;
    // Eight characters at a time while a block is all ASCII (the test of a whole
    // block and its copy have no early exit, so the compiler vectorises them).
    for (; i + 8 <= s.size(); i += 8) {
        uint32_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= static_cast<uint32_t>(s[i + k]);
        if (any >= 0x80) break;
        for (size_t k = 0; k < 8; ++k) p[k] = static_cast<char>(s[i + k]);
        p += 8;
    }
    while (i < s.size() && static_cast<uint32_t>(s[i]) < 0x80) *p++ = static_cast<char>(s[i++]);
    out.resize(at + i);
    for (; i < s.size(); ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        AppendUtf8(out, c);
    }
}

std::string WideToUtf8(std::wstring_view s) {
    std::string out;
    AppendWideAsUtf8(out, s);
    return out;
}

std::wstring Utf16ToWide(std::u16string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. A half without its partner falls to the next branch.
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(L'\xFFFD');
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t w : s) {
        char32_t c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // The 20 bits left are split in two: 0x1F600 becomes 0xF600, whose upper ten bits 0x3D
            // give D83D and lower ten 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring DecodeText(std::string_view s, const char* encoding) {
    if (IsAscii(s)) return std::wstring(s.begin(), s.end());
    Converter* conv = GetConverter("UTF-32LE", encoding ? encoding : "GBK");
    if (!conv) return Utf8ToWide(s);
    // The length is given because the bytes of U+FFFD in UTF-32LE include zeros, which would end a
    // plain C string early.
    static const std::string replacement("\xFD\xFF\x00\x00", 4);
    return FromUtf32le(conv->Run(s.data(), s.size(), 1, replacement));
}

std::string EncodeText(std::wstring_view s, const char* encoding) {
    if (IsAscii(s)) {
        std::string out(s.size(), '\0');
        for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i]);
        return out;
    }
    Converter* conv = GetConverter(encoding ? encoding : "GBK", "UTF-32LE");
    if (!conv) return WideToUtf8(s);
    std::string in = ToUtf32le(s);
    // A unit of 4 bytes is one wide character, so each one the target cannot express becomes a
    // single "?".
    return conv->Run(in.data(), in.size(), 4, "?");
}

std::wstring AnsiToWide(std::string_view s) {
    if (IsAscii(s)) return std::wstring(s.begin(), s.end());
    // The temporary name lives until the full expression ends, so the pointer stays valid
    // throughout DecodeText.
    return DecodeText(s, GetAnsiCodePage().c_str());
}

std::string WideToAnsi(std::wstring_view s) {
    // EncodeText returns on its own ASCII test before it reads the encoding, so null is enough and
    // the mutex is not taken.
    if (IsAscii(s)) return EncodeText(s, nullptr);
    return EncodeText(s, GetAnsiCodePage().c_str());
}

std::string Utf8ToAnsi(std::string_view s) {
    if (IsAscii(s)) return std::string(s);
    return WideToAnsi(Utf8ToWide(s));
}

std::string AnsiToUtf8(std::string_view s) {
    if (IsAscii(s)) return std::string(s);
    // Straight to UTF-8, a bad unit as U+FFFD: the bytes the road through wide
    // text gives, without the wide text.
    Converter* conv = GetConverter("UTF-8", GetAnsiCodePage());
    if (!conv) return WideToUtf8(AnsiToWide(s));
    return conv->Run(s.data(), s.size(), 1, "\xEF\xBF\xBD");
}

void SetAnsiCodePage(const char* iconvName) {
    std::lock_guard<std::mutex> lock(g_ansiMutex);
    // Null or empty restores the default. The name is not tested here. Converters are cached by
    // name, so later calls pick up a change without clearing anything.
    g_ansi = iconvName && *iconvName ? iconvName : "GBK";
}

// Returns a copy made under the lock, so a later SetAnsiCodePage cannot change the string a caller
// is using.
std::string GetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_ansiMutex);
    return g_ansi;
}

}  // namespace platform
