#include "host/ShownText.h"

#include <cstdint>
#include <cstring>

namespace fleethost {

namespace {

// The length of the valid UTF-8 sequence at text[at] that prints as it
// stands; 0 when the byte there must be escaped (*codePoint then holds the
// code point of a valid sequence that is escaped, or -1 for a byte that is
// not valid UTF-8).
size_t Printable(std::string_view text, size_t at, long* codePoint) {
    const uint8_t b = uint8_t(text[at]);
    *codePoint = -1;
    if (b < 0x80) {
        *codePoint = b;
        return b < 0x20 || b == 0x7f ? 0 : 1;
    }
    size_t length;
    uint32_t cp, min;
    if (b >= 0xc2 && b <= 0xdf) length = 2, cp = b & 0x1f, min = 0x80;
    else if (b >= 0xe0 && b <= 0xef) length = 3, cp = b & 0x0f, min = 0x800;
    else if (b >= 0xf0 && b <= 0xf4) length = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t c = uint8_t(text[at + i]);
        if ((c & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;  // overlong, too large, surrogate
    *codePoint = long(cp);
    const bool control = cp <= 0x9f;
    const bool bidi = cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    return control || bidi ? 0 : length;
}

// The first place from `at` where the text is not plain printable ASCII.
size_t SkipPlainAscii(std::string_view text, size_t at) {
    const char* p = text.data();
    const size_t n = text.size();
    for (; at + 8 <= n; at += 8) {
        uint64_t w;
        std::memcpy(&w, p + at, 8);
        // A byte at or above 0x80, below 0x20, or 0x7f in any lane stops the run.
        const uint64_t high = w & 0x8080808080808080ull;
        const uint64_t low = (w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull;
        const uint64_t del = ((w ^ 0x7f7f7f7f7f7f7f7full) - 0x0101010101010101ull) & ~(w ^ 0x7f7f7f7f7f7f7f7full) &
                             0x8080808080808080ull;
        if (high | low | del) break;
    }
    for (; at < n; ++at) {
        const uint8_t b = uint8_t(p[at]);
        if (b < 0x20 || b >= 0x7f) break;
    }
    return at;
}

}  // namespace

bool ShownAsIs(std::string_view text) {
    size_t at = 0;
    long cp;
    while ((at = SkipPlainAscii(text, at)) < text.size()) {
        const size_t length = Printable(text, at, &cp);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void AppendShown(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    size_t at = 0;
    while (at < text.size()) {
        const size_t plain = SkipPlainAscii(text, at);
        out.append(text, at, plain - at);
        at = plain;
        if (at == text.size()) break;
        long cp;
        const size_t length = Printable(text, at, &cp);
        if (length) {
            out.append(text, at, length);
            at += length;
        } else if (cp < 0x80) {  // a C0 control, DEL, or a byte that is not UTF-8
            const uint8_t b = uint8_t(text[at]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
            at += 1;
        } else {  // a C1 control or a bidirectional mark: a valid sequence, escaped whole
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
            at += cp < 0x800 ? 2 : 3;
        }
    }
}

std::string Shown(std::string_view text) {
    if (ShownAsIs(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    AppendShown(out, text);
    return out;
}

}  // namespace fleethost
