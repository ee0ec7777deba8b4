// The 48-byte header of the server's binary request/reply protocol.
//
// Every message starts with _tagNetPackHead; the payload follows directly.
// `length` is the TOTAL message length, the 48 header bytes included; callers
// of the fill helper pass payload length + 48.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netcommon {

#pragma pack(push, 1)
struct _tagNetPackHead {
    uint8_t mark;        // 0x23 '#'
    uint8_t version;     // 0x08
    uint16_t sequence;   // chosen by the sender; a reply carries the request's number
    uint8_t result;      // 0 in requests; in replies 0 = success, else the server's code
    uint8_t mainType;    // message family
    uint16_t subType;    // message within the family
    uint32_t length;     // total message length, header included
    char session[32];    // session id text, cut to 32 characters
    uint8_t sessionEnd;  // always 0
    uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(_tagNetPackHead) == 48);
static_assert(offsetof(_tagNetPackHead, sequence) == 2);
static_assert(offsetof(_tagNetPackHead, result) == 4);
static_assert(offsetof(_tagNetPackHead, mainType) == 5);
static_assert(offsetof(_tagNetPackHead, subType) == 6);
static_assert(offsetof(_tagNetPackHead, length) == 8);
static_assert(offsetof(_tagNetPackHead, session) == 12);
static_assert(offsetof(_tagNetPackHead, sessionEnd) == 44);

constexpr uint8_t kNetPackMark = 0x23;
constexpr uint8_t kNetPackVersion = 0x08;
constexpr int kNetPackHeadSize = 48;

// Largest total length accepted in a reply read over TCP (configuration and
// track downloads are the biggest replies). A header declaring more is refused
// before anything is allocated.
constexpr uint32_t kMaxNetPackTotal = 64u * 1024u * 1024u;

// Writes a request header: 0x23, 0x08, the sequence, result 0, the types, the
// total length, the session cut to 32 characters (empty for null), 0 at offset
// 44 and zero reserved bytes.
void FillNetPackHead(_tagNetPackHead* head, uint8_t mainType, uint16_t subType, uint32_t totalLength,
                     const char* session, uint16_t sequence);

// Mark, version and a length field equal to `totalLength`.
bool CheckNetPackLen(const _tagNetPackHead* head, uint32_t totalLength);
// Mark, version and the given types (result and sequence are not looked at).
bool CheckNetPackHead(const _tagNetPackHead* head, uint8_t mainType, uint16_t subType);
// The header's total length is one a reader may take: at least 48 and at most `cap`.
bool IsNetPackTotalSane(const _tagNetPackHead* head, uint32_t cap = kMaxNetPackTotal);

// True when the first two bytes are 0x23 0x08 (no other field is looked at).
bool IsNetPackHead(const void* data);

}  // namespace netcommon
