// The 8-byte "@@@" stream frame header and CAVParse, the reassembly buffer that
// cuts whole frames out of a TCP byte stream.
//
// Header (little-endian): "@@@", then at 3 either "dc" (short form) or bits
// 16-31 of the total length (long form), at 5 the frame type in bits 0-5 with
// 0x40 set in the short form (0x80 is read as short form too), at 6 bits 0-15
// of the total length. The total length counts the 8 header bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/Sync.h"

namespace netcommon {

#pragma pack(push, 1)
struct _tagAVPackHead {
    char mark[3];      // "@@@"
    uint8_t hi[2];     // "dc", or bits 16-31 of the length in the long form
    uint8_t type;      // bits 0-5 type, 0x40 short form
    uint16_t lenLow;   // bits 0-15 of the total length
};
#pragma pack(pop)
static_assert(sizeof(_tagAVPackHead) == 8);

constexpr int kAVPackHeadSize = 8;
// Type-16 data frame head: the 8-byte header, u32 at 8, u32 at 12.
constexpr int kAVDataHeadSize = 16;
// Largest frame the reassembly accepts. A header that declares more (or less
// than its own 8 bytes) is skipped and the search goes on behind it.
constexpr uint32_t kMaxAVPackLen = 8u * 1024u * 1024u;
// Growth step of the reassembly buffer.
constexpr int kAVParseGrowStep = 51200;

// Writes "@@@dc", type | 0x40 and the low 16 length bits; for 65536 and more
// the long form: bits 16-31 at 3-4 and the type without 0x40.
void FillAVPackHead(void* head, int type, uint32_t totalLength);
// FillAVPackHead and returns the total length (control frames use it).
int FillAVPackHeadLen(void* head, int type, uint32_t totalLength);
// Type-16 head for `contentLength` bytes: value12 at offset 12, value8 at 8.
// Returns contentLength + 16.
int FillAVDataHead(void* head, uint32_t contentLength, uint32_t value12, uint32_t value8);
// The total frame length the header declares.
uint32_t GetAVPackLen(const void* head);

// One complete frame inside a CAVParse buffer; `head` stays valid until the
// next InputData, MoveData or GetFrame.
struct _tagAVFrameInfo {
    uint8_t* head = nullptr;
    int32_t length = 0;  // total, header included
    int16_t type = 0;    // bits 0-5 of byte 5 as a signed 6-bit value
    int32_t offset = 0;  // offset of the frame's first byte in the buffer
};

// Receive step of an owner:
//   parse.InputData(bytes, n);
//   while (auto* f = parse.GetFrame()) { handle(f); parse.ReleaseFrame(f); }
//   parse.MoveData();
// Only InputData takes the lock; the frame loop runs on the same thread.
class CAVParse {
public:
    CAVParse();
    virtual ~CAVParse();
    CAVParse(const CAVParse&) = delete;
    CAVParse& operator=(const CAVParse&) = delete;

    // Replaces the buffer by one of `size` bytes (capacity 0 when that fails).
    void InitBuffer(int size);
    // Forgets the buffered bytes; the buffer stays.
    void Reset();
    // Appends under the lock (growth step 51200). Always 0; bytes that cannot be
    // stored are dropped and the stream resynchronises on the next "@@@".
    int InputData(const void* data, int length);
    // The next complete frame, or null.
    _tagAVFrameInfo* GetFrame();
    // Marks the frame consumed and clears the record.
    _tagAVFrameInfo* ReleaseFrame(_tagAVFrameInfo* frame);
    // Moves the unconsumed bytes to the buffer start.
    void MoveData();

    int Capacity() const { return m_capacity; }
    int Held() const { return m_held; }
    int Consumed() const { return m_consumed; }
    // Headers refused for a declared length below 8 or above the cap, and
    // received bytes dropped because the buffer could not hold them.
    uint64_t BadHeads() const { return m_badHeads; }
    uint64_t DroppedBytes() const { return m_dropped; }

    // First offset p >= from with p + 8 <= held where "@@@" starts, or -1.
    static int FindHead(const uint8_t* buffer, int from, int held);

private:
    void DropFront(int count);

    platform::RecursiveMutex m_lock;
    uint8_t* m_buffer = nullptr;
    int m_capacity = 0;
    int m_held = 0;
    int m_consumed = 0;
    _tagAVFrameInfo m_frame;
    uint64_t m_badHeads = 0;
    uint64_t m_dropped = 0;
};

}  // namespace netcommon
