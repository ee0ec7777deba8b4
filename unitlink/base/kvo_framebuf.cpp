/*
 * Queues frames by splitting each into a head, kept in a circular list of nodes, and a payload,
 * kept in a byte ring that may wrap at its end. Writing and reading advance both structures in
 * step, so a payload is found purely by position and no node stores an offset. Initialize has to
 * succeed before frames are accepted. Some public methods call others while holding m_Mutex, so
 * that mutex has to be recursive.
 */
#include "kvo_framebuf.h"

#include <cstring>
#include <new>
#include <vector>

CKvoFrameBuf::~CKvoFrameBuf() {
    Free();
    delete[] m_pScratch;
    m_pScratch = nullptr;
}

bool CKvoFrameBuf::Initialize(uint32_t count, uint32_t bytes) {
    CKvoAutoLock lock(m_Mutex);
    Free();
    // The sum is made in 64 bits: a count of 0xFFFFFFFF plus one would wrap to 0 in 32 bits and
    // ask for an empty node array.
    if (uint64_t(count) + 1 > (uint64_t(0xFFFFFFFFu) / sizeof(Node))) {
        KVO_WRN("CKvoFrameBuf::Initialize() new FrameList Failed");
        return false;
    }
    m_pData = new (std::nothrow) uint8_t[bytes ? bytes : 1];
    if (!m_pData) {
        KVO_WRN("CKvoFrameBuf::Initialize() new m_pBufferData Failed");
        return false;
    }
    m_pNodes = new (std::nothrow) Node[count + 1];
    if (!m_pNodes) {
        KVO_WRN("CKvoFrameBuf::Initialize() new FrameList Failed");
        delete[] m_pData;
        m_pData = nullptr;
        return false;
    }
    // One node more than the frame limit is linked, e.g. count 2 gives 0 -> 1 -> 2 -> 0, so the
    // read and write nodes meet only when no frame is held.
    for (uint32_t i = 0; i <= count; ++i) {
        memset(&m_pNodes[i].head, 0, sizeof(tagKvoFrameHead));
        m_pNodes[i].next = &m_pNodes[(i + 1) % (count + 1)];
    }
    m_size = bytes;
    m_count = count;
    m_read = m_write = 0;
    m_free = bytes;
    m_frames = 0;
    m_newest = 0;
    m_pReadNode = m_pWriteNode = &m_pNodes[0];
    return true;
}

void CKvoFrameBuf::Free() {
    CKvoAutoLock lock(m_Mutex);
    delete[] m_pData;
    delete[] m_pNodes;
    m_pData = nullptr;
    m_pNodes = nullptr;
    m_pReadNode = m_pWriteNode = nullptr;
    m_size = m_read = m_write = m_free = 0;
    m_count = 0;
    m_frames = 0;
    m_newest = 0;
}

void CKvoFrameBuf::Reset() {
    CKvoAutoLock lock(m_Mutex);
    m_read = m_write = 0;
    m_free = m_size;
    m_frames = 0;
    if (m_pNodes) m_pReadNode = m_pWriteNode = &m_pNodes[0];
}

void CKvoFrameBuf::CopyIn(const void *src, uint32_t len) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    // The caller must have checked m_free. With m_size 10, m_write 8 and len 5, two bytes go to
    // the end, three to the start, and m_write becomes 3.
    uint32_t first = m_size - m_write;
    if (first > len) first = len;
    if (s) {
        memcpy(m_pData + m_write, s, first);
        if (len > first) memcpy(m_pData, s + first, len - first);
    }
    m_write = (m_write + len) % (m_size ? m_size : 1);
    m_free -= len;
}

void CKvoFrameBuf::CopyOut(void *dst, uint32_t len) {
    uint8_t *d = static_cast<uint8_t *>(dst);
    uint32_t first = m_size - m_read;
    if (first > len) first = len;
    // A null destination skips the copy but still consumes the bytes, which keeps the ring in step
    // with the node list.
    if (d) {
        memcpy(d, m_pData + m_read, first);
        if (len > first) memcpy(d + first, m_pData, len - first);
    }
    m_read = (m_read + len) % (m_size ? m_size : 1);
    m_free += len;
}

bool CKvoFrameBuf::WriteFrame(const tagKvoFrameHead &head, const void *data) {
    CKvoAutoLock lock(m_Mutex);
    // A full ring refuses the new frame and never overwrites old ones. A zero-length frame uses up
    // a node but no bytes.
    if (!m_pNodes || uint32_t(m_frames) >= m_count || head.nLength < 0 ||
        m_free < uint32_t(head.nLength))
        return false;
    m_pWriteNode->head = head;
    m_newest = head.u64Time;
    if (head.nLength > 0) CopyIn(data, uint32_t(head.nLength));
    m_pWriteNode = m_pWriteNode->next;
    ++m_frames;
    return true;
}

bool CKvoFrameBuf::ReadFrame(tagKvoFrameHead &head, void *data) {
    CKvoAutoLock lock(m_Mutex);
    if (m_frames <= 0) return false;
    head = m_pReadNode->head;
    if (head.nLength > 0) CopyOut(data, uint32_t(head.nLength));
    m_pReadNode = m_pReadNode->next;
    --m_frames;
    return true;
}

bool CKvoFrameBuf::ReadFrameSized(tagKvoFrameHead &head, void *buf, int &size) {
    CKvoAutoLock lock(m_Mutex);
    if (m_frames <= 0) {
        size = 0;
        return false;
    }
    // Too small a buffer leaves the frame queued, so the caller can retry with the returned size.
    // A null buf bypasses this test and discards the frame.
    if (buf && size < m_pReadNode->head.nLength) {
        size = m_pReadNode->head.nLength;
        return false;
    }
    size = m_pReadNode->head.nLength;
    return ReadFrame(head, buf);
}

int CKvoFrameBuf::GetFrameCount() {
    CKvoAutoLock lock(m_Mutex);
    return m_frames;
}

uint32_t CKvoFrameBuf::GetFreeSize() {
    CKvoAutoLock lock(m_Mutex);
    return m_free;
}

uint32_t CKvoFrameBuf::GetDataSize() {
    CKvoAutoLock lock(m_Mutex);
    return m_size - m_free;
}

uint64_t CKvoFrameBuf::GetBufferTime() {
    CKvoAutoLock lock(m_Mutex);
    if (m_frames <= 0) return 0;
    return (m_newest - m_pReadNode->head.u64Time) / 1000;
}

bool CKvoFrameBuf::GrowScratch(uint32_t len) {
    if (m_scratchSize >= len) return true;
    uint64_t want = uint64_t(len) * 3 / 2;
    uint8_t *p = new (std::nothrow) uint8_t[want ? want : 1];
    if (!p) return false;
    // Old contents are not carried over; a failed allocation leaves the previous buffer usable.
    delete[] m_pScratch;
    m_pScratch = p;
    m_scratchSize = uint32_t(want);
    return true;
}

int CKvoFrameBuf::RemoveIf(const std::function<bool(const tagKvoFrameHead &)> &drop) {
    CKvoAutoLock lock(m_Mutex);
    // Frames are taken off in order into one scratch area and the kept ones
    // written back; the ring is never larger than its byte size.
    int n = m_frames;
    if (n <= 0) return 0;
    uint32_t used = m_size - m_free;
    // This must come before the first ReadFrame: failing here leaves the queue untouched.
    if (!GrowScratch(used ? used : 1)) return 0;
    std::vector<tagKvoFrameHead> heads;
    heads.reserve(size_t(n));
    uint32_t off = 0;
    for (int i = 0; i < n; ++i) {
        tagKvoFrameHead h;
        ReadFrame(h, m_pScratch + off);
        heads.push_back(h);
        off += uint32_t(h.nLength);
    }
    Reset();
    off = 0;
    int dropped = 0;
    for (const tagKvoFrameHead &h : heads) {
        if (drop(h))
            ++dropped;
        else
            WriteFrame(h, m_pScratch + off);
        // The offset moves past dropped payloads too, since the scratch area still holds all of
        // them back to back.
        off += uint32_t(h.nLength);
    }
    return dropped;
}

void CKvoFrameBuf::KeepLastOfKind(int kind, int keep) {
    CKvoAutoLock lock(m_Mutex);
    int total = 0;
    {
        Node *p = m_pReadNode;
        for (int i = 0; i < m_frames; ++i, p = p->next)
            if (p->head.nKind == kind) ++total;
    }
    int toDrop = total - (keep + 1);
    int seen = 0;
    // The count in seen works because RemoveIf asks about each frame once, oldest first.
    RemoveIf([&](const tagKvoFrameHead &h) {
        if (h.nKind != kind) return true;
        return seen++ < toDrop;
    });
}
