/*
 * Measures a text before copying it, stopping at max characters, and looks up host addresses
 * through a local so that failures leave the caller's value untouched.
 */
#include "streamio/TextCopy.h"

#include <cstring>

namespace streamio {

void CopyText(char* dst, const char* src, size_t max) {
    size_t n = 0;
    if (src)
        while (n < max && src[n]) ++n;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

bool ResolveHost(const char* text, uint32_t* out) {
    uint32_t a = 0;
    if (!text || !*text || netcommon::GetHostAddr(text, &a) != 0) return false;
    *out = a;
    return true;
}

}  // namespace streamio
