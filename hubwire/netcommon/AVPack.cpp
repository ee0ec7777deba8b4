/*
 * Writes and reads the 8-byte "@@@" frame header and cuts whole frames out of a byte stream that
 * arrives in arbitrary pieces. InputData appends at m_held, GetFrame searches from m_consumed and
 * returns a view into the buffer, ReleaseFrame advances m_consumed, and MoveData or GetFrame
 * slides the remaining bytes to the front. The counters keep 0 <= m_consumed <= m_held <=
 * m_capacity, and the memory moves rely on that order. A returned frame points into the buffer, so
 * it has to be handled and released before more data is fed in.
 */
#include "hubwire/netcommon/AVPack.h"

#include <cstring>
#include <new>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"

namespace netcommon {

namespace {
// Bytes the buffer may hold at most: two of the largest frames. Only reached
// when an owner feeds data without running its frame loop.
constexpr int64_t kMaxAVParseHeld = 2 * static_cast<int64_t>(kMaxAVPackLen);
}  // namespace

void FillAVPackHead(void* head, int type, uint32_t totalLength) {
    if (!head) return;
    auto* p = static_cast<uint8_t*>(head);
    p[0] = p[1] = p[2] = '@';
    p[3] = 'd';
    p[4] = 'c';
    // The mask keeps the low six bits, so a small negative type survives the trip: -1 becomes
    // 0x3F, is stored as 0x7F and comes back from GetFrame as -1.
    p[5] = static_cast<uint8_t>((type & 0x3F) | 0x40);
    p[6] = static_cast<uint8_t>(totalLength & 0xFF);
    p[7] = static_cast<uint8_t>((totalLength >> 8) & 0xFF);
    // The short form has only 16 length bits, so larger totals replace "dc" with the high half and
    // clear 0x40. A total of 70000 (0x11170) gives 0x70, 0x11 at 6-7 and 0x01, 0x00 at 3-4.
    if (totalLength >= 65536u) {
        p[3] = static_cast<uint8_t>((totalLength >> 16) & 0xFF);
        p[4] = static_cast<uint8_t>((totalLength >> 24) & 0xFF);
        p[5] = static_cast<uint8_t>(type & 0x3F);
    }
}

int FillAVPackHeadLen(void* head, int type, uint32_t totalLength) {
    FillAVPackHead(head, type, totalLength);
    return static_cast<int>(totalLength);
}

int FillAVDataHead(void* head, uint32_t contentLength, uint32_t value12, uint32_t value8) {
    if (!head) return 0;
    uint32_t total = contentLength + kAVDataHeadSize;
    FillAVPackHead(head, 16, total);
    auto* p = static_cast<uint8_t*>(head);
    // memcpy is used because the head may sit at any alignment; both values are stored in the
    // host's byte order.
    std::memcpy(p + 8, &value8, 4);
    std::memcpy(p + 12, &value12, 4);
    return static_cast<int>(total);
}

uint32_t GetAVPackLen(const void* head) {
    if (!head) return 0;
    const auto* p = static_cast<const uint8_t*>(head);
    uint32_t low = static_cast<uint32_t>(p[6]) | (static_cast<uint32_t>(p[7]) << 8);
    // In the short form bytes 3 and 4 hold the letters "dc"; taken as length bits they would add
    // 0x63640000 to the result.
    if (p[5] & 0xC0) return low;
    return low | (static_cast<uint32_t>(p[3]) << 16) | (static_cast<uint32_t>(p[4]) << 24);
}

CAVParse::CAVParse() = default;

CAVParse::~CAVParse() { delete[] m_buffer; }

void CAVParse::InitBuffer(int size) {
    platform::ScopedLock guard(m_lock);
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    if (size > 0) {
        m_buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (m_buffer) m_capacity = size;
    }
    // A smaller buffer cannot keep what was held.
    if (m_held > m_capacity) m_held = m_capacity;
    if (m_consumed > m_held) m_consumed = m_held;
}

// The bad-header and dropped-byte counters are left alone, so they count over the object's whole
// life. No lock is taken here.
void CAVParse::Reset() {
    m_held = 0;
    m_consumed = 0;
    m_frame = _tagAVFrameInfo{};
}

int CAVParse::InputData(const void* data, int length) {
    if (!data || length <= 0) return 0;
    platform::ScopedLock guard(m_lock);
    // The cap is tested first, in 64 bits, so an oversized chunk does not reach the allocation. A
    // refused chunk is dropped whole and m_held stays as it was.
    if (static_cast<int64_t>(m_held) + length > kMaxAVParseHeld ||
        !AppendToBuffer(data, length, m_buffer, m_capacity, m_held, kAVParseGrowStep)) {
        m_dropped += static_cast<uint64_t>(length);
        GetLogWriter().Log(2, "CAVParse[%p]::InputData %d bytes dropped (held %d)", static_cast<void*>(this), length,
                           m_held);
    }
    return 0;
}

int CAVParse::FindHead(const uint8_t* buffer, int from, int held) {
    if (!buffer || from < 0) return -1;
    for (int p = from; p + kAVPackHeadSize <= held; ++p) {
        // Only positions with a full header behind them are scanned: with held 20 and p 0 that is
        // 13 bytes, offsets 0 to 12. This also keeps the reads at p + 1 and p + 2 inside the held
        // bytes.
        const void* hit = std::memchr(buffer + p, '@', static_cast<size_t>(held - kAVPackHeadSize + 1 - p));
        if (!hit) return -1;
        p = static_cast<int>(static_cast<const uint8_t*>(hit) - buffer);
        if (buffer[p + 1] == '@' && buffer[p + 2] == '@') return p;
    }
    return -1;
}

// Resetting m_consumed to 0 is right only if count covers all consumed bytes. Both callers keep to
// that: GetFrame passes a p at or behind m_consumed, MoveData passes m_consumed itself.
void CAVParse::DropFront(int count) {
    if (count <= 0) return;
    if (count > m_held) count = m_held;
    std::memmove(m_buffer, m_buffer + count, static_cast<size_t>(m_held - count));
    m_held -= count;
    m_consumed = 0;
}

_tagAVFrameInfo* CAVParse::GetFrame() {
    for (;;) {
        if (!m_buffer || m_held - m_consumed < kAVPackHeadSize) return nullptr;
        int p = FindHead(m_buffer, m_consumed, m_held);
        if (p < 0) {
            // A header may begin in the last 7 bytes; keep only those.
            constexpr int keep = kAVPackHeadSize - 1;
            // At least 8 unconsumed bytes are held here, so the last 7 exist and none of them was
            // consumed already.
            std::memmove(m_buffer, m_buffer + m_held - keep, keep);
            m_held = keep;
            m_consumed = 0;
            return nullptr;
        }
        uint32_t length = GetAVPackLen(m_buffer + p);
        if (length < static_cast<uint32_t>(kAVPackHeadSize) || length > kMaxAVPackLen) {
            // Not a frame we can take: step over the mark and search again.
            ++m_badHeads;
            // True when the count is a power of two, so the log gets entries 1, 2, 4, 8 and so on
            // instead of one per bad header.
            if ((m_badHeads & (m_badHeads - 1)) == 0)
                GetLogWriter().Log(2, "CAVParse[%p]::GetFrame bad frame length %u at %d skipped (%llu so far)",
                                   static_cast<void*>(this), length, p,
                                   static_cast<unsigned long long>(m_badHeads));
            // The declared length cannot be used to skip ahead, so the search moves by one byte
            // and can still find a real header just behind the mark.
            m_consumed = p + 1;
            continue;
        }
        if (static_cast<int64_t>(p) + length <= m_held) {
            int t = m_buffer[p + 5] & 0x3F;
            // Sign-extends the 6-bit type: 0x3F becomes 63 - 64 = -1, while 0x10 stays 16.
            if (t & 0x20) t -= 64;
            m_frame.head = m_buffer + p;
            m_frame.length = static_cast<int32_t>(length);
            m_frame.type = static_cast<int16_t>(t);
            m_frame.offset = p;
            // m_consumed is not moved yet, so calling GetFrame again without ReleaseFrame returns
            // the same frame.
            return &m_frame;
        }
        // The frame is still incomplete. Its start moves to offset 0, and the next call finds the
        // same header again once more bytes have come in.
        DropFront(p);
        return nullptr;
    }
}

_tagAVFrameInfo* CAVParse::ReleaseFrame(_tagAVFrameInfo* frame) {
    if (!frame) return nullptr;
    int64_t end = static_cast<int64_t>(frame->offset) + frame->length;
    // An end outside the unconsumed range is ignored. Releasing the same record twice in a row is
    // harmless for this reason: its length is then 0, so the end falls below m_consumed.
    if (end >= m_consumed && end <= m_held) m_consumed = static_cast<int>(end);
    frame->head = nullptr;
    frame->length = 0;
    frame->type = 0;
    return frame;
}

void CAVParse::MoveData() {
    if (m_consumed != 0 && m_held > 0) DropFront(m_consumed);
}

}  // namespace netcommon
