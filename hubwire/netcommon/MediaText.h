// Small helpers of the media sessions: the talkback frame ring, the hex dump
// of log lines, and the text and head writers of the RTSP session.
#pragma once

#include <cstdint>

#include "platform/core/Sync.h"

namespace netcommon {

// Header of one frame in a CFrameRingBuffer. Words 0, 2 and 3 belong to the
// user of the ring; `length` is the frame's byte count.
struct _tagFrameRingHead {
    uint32_t word0 = 0;
    uint32_t length = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// A locked ring of frames: headers in a circular list of count + 1 slots, the
// bytes in one byte ring that wraps at its end.
class CFrameRingBuffer {
public:
    CFrameRingBuffer() = default;
    ~CFrameRingBuffer();
    CFrameRingBuffer(const CFrameRingBuffer&) = delete;
    CFrameRingBuffer& operator=(const CFrameRingBuffer&) = delete;

    // Room for `frameCount` frames over `byteSize` bytes; everything cleared
    // again when an allocation fails. Returns 1.
    int Init(int frameCount, int byteSize);
    int Clear();
    int Reset();
    int Count();
    // 0 (nothing stored) when the ring already holds frameCount frames or the
    // free bytes are fewer than head->length.
    int Put(const _tagFrameRingHead* head, const void* data);
    // 0 when empty. `data` null skips the bytes (drops the oldest frame).
    // `data` must have room for the frame's length.
    int Get(_tagFrameRingHead* head, void* data);

    uint32_t LastWord2();
    uint32_t LastWord3();

private:
    struct Slot {
        _tagFrameRingHead head;
        Slot* next = nullptr;
    };
    void ClearLocked();

    uint8_t* m_bytes = nullptr;
    int m_size = 0;
    int m_read = 0;
    int m_write = 0;
    int m_free = 0;
    uint32_t m_last2 = 0;
    uint32_t m_last3 = 0;
    int m_slotCount = 0;
    Slot* m_slots = nullptr;
    int m_queued = 0;
    Slot* m_readSlot = nullptr;
    Slot* m_writeSlot = nullptr;
    platform::RecursiveMutex m_lock;
};

// "%02X " per byte and a NUL; when 3 x length + 3 does not fit, only
// (size - 3) / 3 bytes. Returns the characters written.
int HexDump(char* text, int size, const void* data, int length);

// Uninitialised buffer of strlen(text) + 1 bytes (array new), null for null.
char* NewTextBuffer(const char* text);
// New NUL-terminated Base64 text (RFC 4648, "=" padding; array new), null for
// null bytes or a negative count.
char* Base64Encode(const void* bytes, int count);
// True when the buffer holds CR LF CR LF; *offset is just after it.
bool FindHeaderEnd(const char* buffer, int length, int* offset);
// Start of the next line after CR LF, CR or LF; null when the text ends first.
const char* NextLine(const char* text);
// The first line starting with `name` (case-insensitive over nameLength):
// its value after blanks and tabs, up to CR, LF or the end. 1 found, else 0.
int FindHeaderField(const char* text, const char* name, int nameLength, const char** value, int* valueLength);
// "$", channel, big-endian u16 length (RTSP interleaved frame head).
void FillRtpInterleavedHead(void* head, int channel, int length);
// 0x81, packet type, big-endian u16 length (first word of an RTCP packet).
void FillRtcpHead(void* head, int packetType, int length);

}  // namespace netcommon
