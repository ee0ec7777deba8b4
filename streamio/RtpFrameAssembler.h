// Reassembles the video RTP packets of an RTSP session into H.264 or H.265
// NAL units and access units with Annex B start codes. Parameter sets and
// SEI come back one by one (in place, in the caller's packet); slices are
// collected until the marker bit. Nothing is returned before the first SPS
// (H.264) or VPS (H.265), nor before the first IDR picture after a reset; a
// gap in the sequence numbers resets the assembler.
//
// The RTP head is read with its CSRC list, extension and padding; a packet
// whose head or padding claims more bytes than it has is dropped with a log
// line. Aggregation packets (H.264 STAP-A, H.265 AP) are unpacked.
//
// One thread at a time (the session's receive thread); the returned bytes
// stay valid until the next call.
#pragma once

#include <cstdint>
#include <vector>

namespace streamio {

class CRtpFrameAssembler {
public:
    CRtpFrameAssembler();
    ~CRtpFrameAssembler();
    CRtpFrameAssembler(const CRtpFrameAssembler&) = delete;
    CRtpFrameAssembler& operator=(const CRtpFrameAssembler&) = delete;

    void Init(uint8_t payloadType);
    void Reset();
    // One RTP packet (writable: a parameter set gets its start code written
    // over the 4 bytes before its payload). Returns a NAL unit or an access
    // unit with start codes and its length, or null. `rtpStamp` is the RTP
    // timestamp; `stamp` the words at bytes 4-7 and 8-11 read little-endian.
    const uint8_t* Input(uint8_t* packet, uint16_t length, int* nalLength, uint32_t* rtpStamp, uint32_t stamp[2]);
    void Free();

    void SetH265(int on) { m_nH265 = on ? 1 : 0; }
    int IsH265() const { return m_nH265; }
    uint16_t LastSequence() const { return m_wLastSeq; }

    // The payload of an RTP packet after its head, CSRC list and extension
    // and before its padding; false (and a log line) when the packet is too
    // short for what its head claims.
    static bool PayloadOf(const uint8_t* packet, int length, int* offset, int* payloadLength);

private:
    bool Grow(int need);
    void Append(const uint8_t* data, int length);
    bool IsParamType(int type) const;
    // A picture a decoder can start at: H.264 IDR (5); H.265 IRAP (16-21:
    // BLA, IDR with and without leading pictures, CRA).
    bool IsIdr(int type) const { return m_nH265 ? (type >= 16 && type <= 21) : type == 5; }

    uint16_t m_wHead01 = 0;
    uint16_t m_wSeq = 0;
    uint32_t m_dwStamp = 0;
    uint32_t m_dwSsrc = 0;
    uint8_t* m_pBuf = nullptr;
    int m_nCap = 0;
    int m_nLen = 0;
    bool m_bStarted = false;
    bool m_bIdrWait = true;
    bool m_bAssembling = false;
    bool m_bBoundary = false;
    uint16_t m_wLastSeq = 1234;
    uint8_t m_byPayloadType = 96;
    int m_nH265 = 0;
    std::vector<uint8_t> m_agg;  // an aggregation packet's parameter sets with start codes
};

}  // namespace streamio
