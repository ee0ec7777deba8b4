/*
 * Queues frames in a fixed ring and provides small helpers for hex and Base64 text, header lines
 * and packet heads. The ring keeps frame heads in a circle of slots and their payloads end to end
 * in one byte array; Put and Get move both in step, so slots and bytes always come off in the
 * order they went in. Its public methods take m_lock, and Init must have succeeded before Put or
 * Get does anything but return 0. The helpers keep no state, and those that allocate leave the
 * buffer to the caller.
 */
#include "hubwire/netcommon/MediaText.h"

#include <cstring>
#include <new>

namespace netcommon {

CFrameRingBuffer::~CFrameRingBuffer() { Clear(); }

// The caller holds m_lock. Also serves Init when only one of the two allocations worked, since
// delete[] accepts null.
void CFrameRingBuffer::ClearLocked() {
    delete[] m_bytes;
    delete[] m_slots;
    m_bytes = nullptr;
    m_slots = nullptr;
    m_size = m_read = m_write = m_free = 0;
    m_last2 = m_last3 = 0;
    m_slotCount = m_queued = 0;
    m_readSlot = m_writeSlot = nullptr;
}

// Returns 1 in every case. After a bad size or a failed allocation the ring is empty, which shows
// only in Put and Get returning 0.
int CFrameRingBuffer::Init(int frameCount, int byteSize) {
    platform::ScopedLock guard(m_lock);
    ClearLocked();
    if (frameCount <= 0 || byteSize <= 0) return 1;
    m_bytes = new (std::nothrow) uint8_t[static_cast<size_t>(byteSize)];
    // One slot more than the frames allowed: for 3 frames there are 4 slots, so the write slot
    // never meets the read slot when the queue is full.
    m_slots = new (std::nothrow) Slot[static_cast<size_t>(frameCount) + 1];
    if (!m_bytes || !m_slots) {
        ClearLocked();
        return 1;
    }
    m_slotCount = frameCount + 1;
    for (int i = 0; i < m_slotCount; ++i) m_slots[i].next = &m_slots[(i + 1) % m_slotCount];
    m_size = byteSize;
    m_free = byteSize;
    m_readSlot = m_writeSlot = m_slots;
    return 1;
}

int CFrameRingBuffer::Clear() {
    platform::ScopedLock guard(m_lock);
    ClearLocked();
    return 1;
}

// Keeps the memory and the last two words; only the queue is emptied.
int CFrameRingBuffer::Reset() {
    platform::ScopedLock guard(m_lock);
    m_read = m_write = 0;
    m_queued = 0;
    m_free = m_size;
    m_readSlot = m_writeSlot = m_slots;
    return 1;
}

int CFrameRingBuffer::Count() {
    platform::ScopedLock guard(m_lock);
    return m_queued;
}

uint32_t CFrameRingBuffer::LastWord2() {
    platform::ScopedLock guard(m_lock);
    return m_last2;
}

uint32_t CFrameRingBuffer::LastWord3() {
    platform::ScopedLock guard(m_lock);
    return m_last3;
}

int CFrameRingBuffer::Put(const _tagFrameRingHead* head, const void* data) {
    if (!head) return 0;
    platform::ScopedLock guard(m_lock);
    if (!m_slots || m_queued >= m_slotCount - 1) return 0;
    // Compared as unsigned, so a length beyond the int range is refused here and the cast below
    // cannot turn negative. All refusals come before the first change, leaving the ring as it was.
    if (head->length > static_cast<uint32_t>(m_free)) return 0;
    if (head->length > 0 && !data) return 0;
    m_last2 = head->word2;
    m_last3 = head->word3;
    m_writeSlot->head = *head;
    int n = static_cast<int>(head->length);
    const auto* src = static_cast<const uint8_t*>(data);
    // A payload may wrap: with size 10, write position 8 and 5 bytes, 2 go to the end, 3 to the
    // start, and the position becomes 3.
    int first = n < m_size - m_write ? n : m_size - m_write;
    if (first > 0) std::memcpy(m_bytes + m_write, src, static_cast<size_t>(first));
    if (n > first) std::memcpy(m_bytes, src + first, static_cast<size_t>(n - first));
    m_write = (m_write + n) % m_size;
    m_free -= n;
    ++m_queued;
    m_writeSlot = m_writeSlot->next;
    return 1;
}

// Either pointer may be null; the frame is removed all the same, so a null data skips its payload.
// No size is passed, so data must have room for the whole frame.
int CFrameRingBuffer::Get(_tagFrameRingHead* head, void* data) {
    platform::ScopedLock guard(m_lock);
    if (!m_slots || m_queued == 0) return 0;
    const _tagFrameRingHead& h = m_readSlot->head;
    if (head) *head = h;
    int n = static_cast<int>(h.length);
    if (data) {
        auto* dst = static_cast<uint8_t*>(data);
        int first = n < m_size - m_read ? n : m_size - m_read;
        if (first > 0) std::memcpy(dst, m_bytes + m_read, static_cast<size_t>(first));
        if (n > first) std::memcpy(dst + first, m_bytes, static_cast<size_t>(n - first));
    }
    m_read = (m_read + n) % m_size;
    m_free += n;
    --m_queued;
    m_readSlot = m_readSlot->next;
    return 1;
}

int HexDump(char* text, int size, const void* data, int length) {
    if (!text || size <= 0) return 0;
    text[0] = 0;
    if (!data || length <= 0) return 0;
    int n = length;
    // Computed in 64 bits because three times a large length overflows int. A size of 10 gives (10
    // - 3) / 3 = 2 bytes, that is 6 characters and the NUL.
    if (static_cast<int64_t>(n) * 3 + 3 > size) n = (size - 3) / 3;
    if (n <= 0) return 0;
    static const char hex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    for (int i = 0; i < n; ++i) {
        text[i * 3] = hex[p[i] >> 4];
        text[i * 3 + 1] = hex[p[i] & 15];
        text[i * 3 + 2] = ' ';
    }
    text[n * 3] = 0;
    return n * 3;
}

// Only allocates room for the text and its NUL; nothing is copied. Release it with delete[].
char* NewTextBuffer(const char* text) {
    if (!text) return nullptr;
    return new (std::nothrow) char[std::strlen(text) + 1];
}

// The result is released with delete[]. A count of 0 gives an empty text, not null.
char* Base64Encode(const void* bytes, int count) {
    if (!bytes || count < 0) return nullptr;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each started group of 3 bytes gives 4 characters: 4 bytes make 8.
    size_t outLen = 4 * ((static_cast<size_t>(count) + 2) / 3);
    char* out = new (std::nothrow) char[outLen + 1];
    if (!out) return nullptr;
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t o = 0;
    int i = 0;
    for (; i + 2 < count; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out[o++] = alphabet[(v >> 18) & 63];
        out[o++] = alphabet[(v >> 12) & 63];
        out[o++] = alphabet[(v >> 6) & 63];
        out[o++] = alphabet[v & 63];
    }
    // One byte left over fills two digits, the second padded with zero bits: "M" becomes "TQ==".
    if (count - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        out[o++] = alphabet[(v >> 18) & 63];
        out[o++] = alphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (count - i == 2) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out[o++] = alphabet[(v >> 18) & 63];
        out[o++] = alphabet[(v >> 12) & 63];
        out[o++] = alphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    out[o] = 0;
    return out;
}

bool FindHeaderEnd(const char* buffer, int length, int* offset) {
    if (!buffer) return false;
    for (int i = 0; i + 3 < length; ++i) {
        if (buffer[i] == '\r' && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' && buffer[i + 3] == '\n') {
            // The offset is that of the first byte after the blank line; it is not written when
            // none is found.
            if (offset) *offset = i + 4;
            return true;
        }
    }
    return false;
}

// Accepts CRLF, a lone CR or a lone LF. Text that ends in a line break yields a pointer to its
// NUL, which is why FindHeaderField also tests *line.
const char* NextLine(const char* text) {
    if (!text) return nullptr;
    for (; *text; ++text) {
        if (*text == '\r') return text[1] == '\n' ? text + 2 : text + 1;
        if (*text == '\n') return text + 1;
    }
    return nullptr;
}

// Compares the start of each line, ignoring ASCII case, so the name should include its colon:
// "CSeq:" on "CSeq: 12" gives "12" with length 2.
int FindHeaderField(const char* text, const char* name, int nameLength, const char** value, int* valueLength) {
    if (!text || !name || nameLength <= 0) return 0;
    for (const char* line = text; line && *line; line = NextLine(line)) {
        int i = 0;
        for (; i < nameLength; ++i) {
            char a = line[i], b = name[i];
            if (!a || !b) break;
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
            if (a != b) break;
        }
        if (i != nameLength) continue;
        const char* v = line + nameLength;
        while (*v == ' ' || *v == '\t') ++v;
        const char* end = v;
        while (*end && *end != '\r' && *end != '\n') ++end;
        // Points into the caller's text and is not terminated there, so it is valid only with the
        // length and as long as that text.
        if (value) *value = v;
        if (valueLength) *valueLength = static_cast<int>(end - v);
        return 1;
    }
    return 0;
}

void FillRtpInterleavedHead(void* head, int channel, int length) {
    if (!head) return;
    auto* p = static_cast<uint8_t*>(head);
    p[0] = 0x24;
    p[1] = static_cast<uint8_t>(channel);
    // High byte first: 1400 is stored as 05 78. Only the low 16 bits are kept, so 65536 would read
    // as 0.
    p[2] = static_cast<uint8_t>((length >> 8) & 0xFF);
    p[3] = static_cast<uint8_t>(length & 0xFF);
}

void FillRtcpHead(void* head, int packetType, int length) {
    if (!head) return;
    auto* p = static_cast<uint8_t*>(head);
    // In RTCP terms this is version 2, no padding and a count of 1. The length is stored as given,
    // while the protocol counts 32-bit words less one: a 28-byte packet needs 6.
    p[0] = 0x81;
    p[1] = static_cast<uint8_t>(packetType);
    p[2] = static_cast<uint8_t>((length >> 8) & 0xFF);
    p[3] = static_cast<uint8_t>(length & 0xFF);
}

}  // namespace netcommon
