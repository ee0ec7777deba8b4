// Byte-level helpers of the simulator: the 48-byte message head of the server
// protocol, little-endian field access and a few socket helpers. The simulator
// keeps its own copy of the wire format on purpose: tests compare what the
// client libraries send against this independent reading of the bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fleetsim {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeadSize = 48;

struct Head {
    uint16_t sequence = 0;
    uint8_t result = 0;
    uint8_t mainType = 0;
    uint16_t subType = 0;
    uint32_t total = 0;
    std::string session;
};

// True when the bytes start with '#', 0x08 and hold at least 48 bytes.
bool ParseHead(const uint8_t* data, size_t size, Head* head);

// A whole message: head (total = 48 + payload) and payload.
Bytes MakeMessage(uint8_t mainType, uint16_t subType, uint16_t sequence, uint8_t result,
                  const std::string& session, const void* payload, size_t payloadSize);
inline Bytes MakeMessage(uint8_t mainType, uint16_t subType, uint16_t sequence, uint8_t result,
                         const std::string& session, const Bytes& payload) {
    return MakeMessage(mainType, subType, sequence, result, session, payload.data(), payload.size());
}

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
// Copies at most size - 1 bytes of text and zero-fills the rest of the field.
void PutText(uint8_t* p, size_t size, const std::string& text);
// The zero-terminated text of a field of `size` bytes.
std::string GetText(const uint8_t* p, size_t size);

// Sockets (IPv4). Each returns -1 on failure.
int OpenUdp(const std::string& address, uint16_t port);
int OpenTcpListener(const std::string& address, uint16_t port);
uint16_t LocalPort(int fd);
// Reads exactly `size` bytes unless the peer closes or `stop` is set; false then.
bool ReadExact(int fd, void* data, size_t size, const std::atomic<bool>* stop);
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace fleetsim
