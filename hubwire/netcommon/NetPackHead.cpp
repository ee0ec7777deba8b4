/*
 * Fills the fixed head that starts each binary message and tests a head already in memory. The
 * checks read fields directly, so a reader must hold all 48 bytes before calling them, or 2 bytes
 * for the mark-and-version test. Integers are stored in host byte order.
 */
#include "hubwire/netcommon/NetPackHead.h"

#include <cstring>

namespace netcommon {

void FillNetPackHead(_tagNetPackHead* head, uint8_t mainType, uint16_t subType, uint32_t totalLength,
                     const char* session, uint16_t sequence) {
    if (!head) return;
    std::memset(head, 0, sizeof(*head));
    head->mark = kNetPackMark;
    head->version = kNetPackVersion;
    head->sequence = sequence;
    head->result = 0;
    head->mainType = mainType;
    head->subType = subType;
    head->length = totalLength;
    if (session) {
        // strnlen stops at 32, so a longer session fills the field without a NUL and the zero
        // sessionEnd byte ends the text.
        size_t n = strnlen(session, sizeof(head->session));
        std::memcpy(head->session, session, n);
    }
    head->sessionEnd = 0;
}

bool CheckNetPackLen(const _tagNetPackHead* head, uint32_t totalLength) {
    return head && head->mark == kNetPackMark && head->version == kNetPackVersion && head->length == totalLength;
}

bool CheckNetPackHead(const _tagNetPackHead* head, uint8_t mainType, uint16_t subType) {
    return head && head->mark == kNetPackMark && head->version == kNetPackVersion && head->mainType == mainType &&
           head->subType == subType;
}

bool IsNetPackTotalSane(const _tagNetPackHead* head, uint32_t cap) {
    // The lower bound keeps a reader's length - 48 from going negative.
    return head && head->length >= static_cast<uint32_t>(kNetPackHeadSize) && head->length <= cap;
}

bool IsNetPackHead(const void* data) {
    if (!data) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    return p[0] == kNetPackMark && p[1] == kNetPackVersion;
}

}  // namespace netcommon
