// Pieces of the common network library that the media library needs and that
// netcommon does not provide yet: the server address record, host address
// resolution and the wrap-safe tick test. They move to netcommon when it
// carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

namespace streamio {

// The 204-byte server address record of the directory server's replies.
#pragma pack(push, 1)
struct _tagSvrAddrInfo {
    uint32_t dwReserved0;
    char szLanAddr[64];  // LAN address text; a second text may follow its NUL
    uint8_t reserved68[64];
    char szAddr1[32];  // first address text
    char szAddr2[32];  // second address text (may be empty)
    uint8_t reserved196[2];
    uint16_t wPort;  // host byte order
    uint8_t reserved200[4];
};
#pragma pack(pop)
static_assert(sizeof(_tagSvrAddrInfo) == 204);
static_assert(offsetof(_tagSvrAddrInfo, szLanAddr) == 4);
static_assert(offsetof(_tagSvrAddrInfo, szAddr1) == 132);
static_assert(offsetof(_tagSvrAddrInfo, szAddr2) == 164);
static_assert(offsetof(_tagSvrAddrInfo, wPort) == 198);

// IPv4 address of a dotted or host-name text, network order. False when the
// text cannot be resolved (out is left alone). Dotted texts never block.
bool GetHostAddr(const char* text, uint32_t* out);

// True when the tick now minus *stored is at least interval ms; when the
// counter has wrapped below the stored tick, one less than the wrapped
// difference is used.
bool IsTickElapsed(const uint32_t* stored, uint32_t interval);

// Copies at most max characters of src into dst[max + 1], always terminated;
// a null src gives an empty text.
void CopyText(char* dst, const char* src, size_t max);

}  // namespace streamio
