// The binary "@@" frames of media sessions: "@@", a 16-bit type and a 32-bit
// payload length (little endian), then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// ---------------------------------------------------------------- "@@" frames
namespace nvqs {

// Frame types of the live kinds.
enum : uint16_t {
    kFrameIFrameReq = 0x6002,
    kFrameAudioOn = 0x6004,
    kFrameKeepAlive = 0x6005,   // out: keep-alive; in: pan-tilt-zoom
    kFrameStreamType = 0x6007,
    kFrameAV = 0x6011,          // + frame type 0-3
    kFrameAVDesc = 0x6015,
    kFrameAVAll = 0x6031,       // + frame type 0-3
    kFrameFinished = 0x6105,
    kFrameAudioDesc = 0x6401,
    kFrameTalkEnd = 0x6404,
    kFrameAudio = 0x6411,
};

constexpr int kHeadSize = 8;
// Largest payload accepted from a media server.  Servers send control
// frames and talkback audio; anything larger is a broken or hostile peer.
constexpr uint32_t kMaxInPayload = 256 * 1024;

struct FrameView {
    uint16_t type;
    const uint8_t *payload;
    uint32_t length;
};

inline void PutU16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutHead(uint8_t *p, uint16_t type, uint32_t length) {
    p[0] = '@';
    p[1] = '@';
    PutU16(p + 2, type);
    PutU32(p + 4, length);
}

// Splits received bytes into "@@" frames and hands each complete one to `on`.
// Returns the bytes consumed: garbage before a marker, whole frames, and a
// marker whose payload length is over the cap (the peer is resynchronised at
// the next marker).  An incomplete frame is kept from its marker on; without
// a marker the last 8 bytes are kept.  A frame of 8 bytes with no payload is
// complete.
size_t ScanFrames(const uint8_t *data, size_t length, uint32_t maxPayload,
                  const std::function<void(const FrameView &)> &on);

// The 16-byte login reply: "@@", type, length, result, value.  Returns
// 1 accepted (consumed set), 0 more bytes needed, -1 refused or malformed.
int ParseLoginReply(const uint8_t *data, size_t length, size_t &consumed);

}  // namespace nvqs
