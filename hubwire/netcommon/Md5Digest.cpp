/*
 * Computes an MD5 digest over data that arrives in pieces of any size. Update keeps a running
 * state, a 64-bit bit count and up to 63 bytes that do not yet fill a block; each full 64-byte
 * block goes through TransformState. Digest pads and finishes a copy of that state, which is why
 * Update may go on afterwards, and ToString turns the result into text. The finished flag marks
 * m_digest as current and is cleared by Update.
 */
#include "hubwire/netcommon/Md5Digest.h"

#include <cstring>
#include <fstream>

namespace netcommon {

namespace {

// n must be 1 to 31, as a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Indexed by step number, 16 entries to a round, so the order is part of the algorithm.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Reset(uint32_t state[4], uint32_t count[2]) {
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    count[0] = count[1] = 0;
}

}  // namespace

CMd5Digest::CMd5Digest() : m_buffer{}, m_digest{}, m_finished(0) { Reset(m_state, m_count); }

CMd5Digest::CMd5Digest(const std::string& text) : CMd5Digest() { Update(text.data(), text.size()); }

// The four rounds written out, so that every shift and constant is an immediate.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t);  \
    (a) = Rotl((a), (s));                 \
    (a) += (b)
// Takes the bits of y where x is 1 and those of z elsewhere, without needing the complement of x.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void CMd5Digest::TransformState(uint32_t state[4], const uint8_t block[64]) {
    // Copied and not cast, because Update passes pointers into the caller's data that may have any
    // alignment.
    uint32_t m[16];
    std::memcpy(m, block, 64);  // little-endian host: the words as RFC 1321 reads them
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The four variables change roles from step to step and are back in place after four, hence
    // the stride. MD5_STEP expands to several statements, so it needs braces under an if or a
    // loop.
    for (int i = 0; i < 16; i += 4) {
        MD5_STEP(MD5_F, a, b, c, d, m[i], kT[i], 7);
        MD5_STEP(MD5_F, d, a, b, c, m[i + 1], kT[i + 1], 12);
        MD5_STEP(MD5_F, c, d, a, b, m[i + 2], kT[i + 2], 17);
        MD5_STEP(MD5_F, b, c, d, a, m[i + 3], kT[i + 3], 22);
    }
    for (int i = 16; i < 32; i += 4) {
        // Each later round reads the 16 words in its own order: i = 16 gives 81, 86, 91 and 96,
        // which modulo 16 are words 1, 6, 11 and 0.
        MD5_STEP(MD5_G, a, b, c, d, m[(5 * i + 1) & 15], kT[i], 5);
        MD5_STEP(MD5_G, d, a, b, c, m[(5 * i + 6) & 15], kT[i + 1], 9);
        MD5_STEP(MD5_G, c, d, a, b, m[(5 * i + 11) & 15], kT[i + 2], 14);
        MD5_STEP(MD5_G, b, c, d, a, m[(5 * i + 16) & 15], kT[i + 3], 20);
    }
    for (int i = 32; i < 48; i += 4) {
        MD5_STEP(MD5_H, a, b, c, d, m[(3 * i + 5) & 15], kT[i], 4);
        MD5_STEP(MD5_H, d, a, b, c, m[(3 * i + 8) & 15], kT[i + 1], 11);
        MD5_STEP(MD5_H, c, d, a, b, m[(3 * i + 11) & 15], kT[i + 2], 16);
        MD5_STEP(MD5_H, b, c, d, a, m[(3 * i + 14) & 15], kT[i + 3], 23);
    }
    for (int i = 48; i < 64; i += 4) {
        MD5_STEP(MD5_I, a, b, c, d, m[(7 * i) & 15], kT[i], 6);
        MD5_STEP(MD5_I, d, a, b, c, m[(7 * i + 7) & 15], kT[i + 1], 10);
        MD5_STEP(MD5_I, c, d, a, b, m[(7 * i + 14) & 15], kT[i + 2], 15);
        MD5_STEP(MD5_I, b, c, d, a, m[(7 * i + 21) & 15], kT[i + 3], 21);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void CMd5Digest::Transform(const uint8_t block[64]) { TransformState(m_state, block); }

void CMd5Digest::Update(const void* data, size_t count) {
    m_finished = 0;
    if (!data || count == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    // The bytes waiting in m_buffer are not stored separately: they are the byte count modulo 64.
    size_t index = (m_count[0] >> 3) & 0x3F;
    uint64_t bits = (static_cast<uint64_t>(m_count[1]) << 32 | m_count[0]) + (static_cast<uint64_t>(count) << 3);
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);
    size_t room = 64 - index;
    size_t i = 0;
    // With 60 bytes waiting and 100 new ones, 4 complete the buffer, the next 64 are transformed
    // straight from the input, and the last 32 are kept for later.
    if (count >= room) {
        std::memcpy(m_buffer + index, p, room);
        Transform(m_buffer);
        for (i = room; i + 63 < count; i += 64) Transform(p + i);
        index = 0;
    }
    std::memcpy(m_buffer + index, p + i, count - i);
}

void CMd5Digest::UpdateStream(std::istream& in) {
    if (!in) return;
    char piece[1024];
    while (in) {
        in.read(piece, sizeof(piece));
        // The last, short read sets the fail state but still delivers bytes, so gcount decides and
        // not the stream.
        std::streamsize got = in.gcount();
        if (got > 0) Update(piece, static_cast<size_t>(got));
        if (got <= 0) break;
    }
    if (auto* file = dynamic_cast<std::ifstream*>(&in)) file->close();
}

bool CMd5Digest::UpdateFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    UpdateStream(in);
    return true;
}

// The pointer leads into this object, and its bytes change when a digest is computed after a
// further Update.
const uint8_t* CMd5Digest::Digest() {
    if (m_finished) return m_digest;
    // Work on copies so that the running state and count stay as they are.
    uint32_t state[4] = {m_state[0], m_state[1], m_state[2], m_state[3]};
    uint8_t block[128] = {};
    size_t index = (m_count[0] >> 3) & 0x3F;
    std::memcpy(block, m_buffer, index);
    block[index] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the data: 55 waiting bytes fill one
    // block exactly (55 + 1 + 8 = 64), while 56 need a second. The zeroed block supplies the
    // padding between.
    size_t total = index < 56 ? 64 : 128;
    for (int i = 0; i < 4; ++i) block[total - 8 + i] = static_cast<uint8_t>(m_count[0] >> (8 * i));
    for (int i = 0; i < 4; ++i) block[total - 4 + i] = static_cast<uint8_t>(m_count[1] >> (8 * i));
    TransformState(state, block);
    if (total == 128) TransformState(state, block + 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_digest[i * 4 + j] = static_cast<uint8_t>(state[i] >> (8 * j));
    m_finished = 1;
    return m_digest;
}

std::string CMd5Digest::ToString() {
    static const char hex[] = "0123456789abcdef";
    const uint8_t* d = Digest();
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = hex[d[i] >> 4];
        out[i * 2 + 1] = hex[d[i] & 15];
    }
    return out;
}

}  // namespace netcommon
