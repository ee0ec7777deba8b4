/*
 * Turns address text into an IPv4 number, tests elapsed ticks and copies bounded text; the
 * functions share no state.
 */
#include "streamio/NetStandIn.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/core/Tick.h"

namespace streamio {

bool GetHostAddr(const char* text, uint32_t* out) {
    if (!text || !*text || !out) return false;
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) == 1) {
        *out = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    // The hints ask for AF_INET only, which makes the sockaddr_in cast below valid.
    if (getaddrinfo(text, nullptr, &hints, &res) != 0 || !res) return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

bool IsTickElapsed(const uint32_t* stored, uint32_t interval) {
    uint32_t now = platform::GetTickCount();
    // Stored 0xFFFFFFF0 and now 0x10 differ by 32 across the wrap, of which 31 counts.
    uint32_t diff = now >= *stored ? now - *stored : now - *stored - 1;
    return diff >= interval;
}

void CopyText(char* dst, const char* src, size_t max) {
    size_t n = 0;
    if (src)
        while (n < max && src[n]) ++n;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace streamio
