// CKvoFrameBuf: a bounded FIFO of variable-length frames, each with a 32-byte
// head, held in one preallocated byte ring (no allocation after Initialize
// except the scratch buffer of KeepLastOfKind / RemoveKinds).
#pragma once

#include <cstdint>
#include <functional>

#include "kvo_base.h"

#pragma pack(push, 1)
struct tagKvoFrameHead {
    int32_t nKind;
    int32_t nLength;
    uint64_t u64Time;
    uint8_t user[16];
};
#pragma pack(pop)
static_assert(sizeof(tagKvoFrameHead) == 32);

class CKvoFrameBuf {
public:
    CKvoFrameBuf() = default;
    virtual ~CKvoFrameBuf();
    CKvoFrameBuf(const CKvoFrameBuf &) = delete;
    CKvoFrameBuf &operator=(const CKvoFrameBuf &) = delete;

    bool Initialize(uint32_t count, uint32_t bytes);
    void Free();
    void Reset();
    bool WriteFrame(const tagKvoFrameHead &head, const void *data);
    bool ReadFrame(tagKvoFrameHead &head, void *data);
    // size in: the buffer's size; out: the frame's length (also when too small).
    bool ReadFrameSized(tagKvoFrameHead &head, void *buf, int &size);
    int GetFrameCount();
    uint32_t GetFreeSize();
    uint32_t GetDataSize();
    uint64_t GetBufferTime();
    void KeepLastOfKind(int kind, int keep);
    // Drops every held frame whose kind the predicate accepts; keeps the order
    // of the others.  Returns the number dropped.
    int RemoveIf(const std::function<bool(const tagKvoFrameHead &)> &drop);

private:
    struct Node {
        tagKvoFrameHead head;
        Node *next;
    };
    void CopyIn(const void *src, uint32_t len);
    void CopyOut(void *dst, uint32_t len);
    bool GrowScratch(uint32_t len);

    CKvoMutex m_Mutex;
    uint8_t *m_pData = nullptr;
    uint32_t m_size = 0, m_read = 0, m_write = 0, m_free = 0;
    Node *m_pNodes = nullptr;
    Node *m_pReadNode = nullptr, *m_pWriteNode = nullptr;
    uint32_t m_count = 0;
    int m_frames = 0;
    uint64_t m_newest = 0;
    uint8_t *m_pScratch = nullptr;
    uint32_t m_scratchSize = 0;
};
