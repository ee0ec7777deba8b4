// JT/T 1078 stream parsing: the packet header readers and CMediaParseRtp,
// which cuts a byte stream into packets, joins sub-packets into whole
// frames, groups H.264 NAL units into key and P frames, recognises the audio
// codec and hands every frame to its owner with a frame code.
//
// Packet (multi-byte fields big-endian): marker "01cd"; V/P/X/CC; M/PT;
// sequence u16; SIM card BCD[6]; channel; data type (bits 7-4) and
// sub-packet flag (bits 3-0); then by data type: time stamp u64 (types 0-3),
// interval since the last I frame u16 and interval since the last frame u16
// (video I, P and B frames), body length u16, body. The header after the
// marker is 26 bytes for video frames, 22 for audio and 14 for other data.
//
// Every length is checked before it is read: a header that is not complete
// waits for more bytes, a packet whose version is not 2 is skipped (the
// search resumes behind its marker), bytes before a marker are dropped, and
// every buffer has a fixed upper bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace streamio {

constexpr int kJT1078MarkerSize = 4;
constexpr int kJT1078MinHead = 12;  // bytes after the marker up to the data-type byte
constexpr int kJT1078MaxHead = 26;
constexpr int kJT1078MaxPacket = kJT1078MarkerSize + kJT1078MaxHead + 65535;
// Largest assembled video frame and key frame; a frame that would grow
// past it is dropped whole.
constexpr int kJT1078MaxFrame = 4 * 1024 * 1024;
constexpr int kJT1078StartBuffer = 30720;

// Frame codes handed to the owner.
constexpr uint32_t kFrameMediaHead = 1;
constexpr uint32_t kFrameListenRecord = 4;
constexpr uint32_t kFrameListenHead = 12;
constexpr uint32_t kFrameKey = 0x63643000;
constexpr uint32_t kFrameP = 0x63643100;
constexpr uint32_t kFrameAudio = 0x63643230;

constexpr int kMediaHeadSize = 284;
constexpr int kListenHeadSize = 512;

struct _tagJT1078PackInfo {
    uint16_t csrcCount;
    uint16_t extension;
    uint16_t padding;
    uint16_t version;
    uint16_t payloadType;
    uint16_t marker;
    uint16_t sequence;
    char sim[32];  // 12 digits
    uint8_t channel;
    uint8_t dataType;   // 0 I, 1 P, 2 B, 3 audio, 4 transparent data
    uint8_t subPacket;  // 0 whole, 1 first, 2 last, 3 middle
    uint64_t stamp;     // microseconds (the packet's milliseconds x 1000)
    uint16_t lastIInterval;
    uint16_t lastFrameInterval;
    uint16_t bodyLength;
};

// The first four bytes are the marker (fewer than 4 never match).
bool JT1078_IsMediaPackHead(const uint8_t* data, int length);
// Finds the next marker at or after *pos. True with *pos on it; false when
// fewer than 4 bytes follow *pos (unchanged) or none is found (*pos = length - 4).
bool JT1078_SearchMediaPackHead(const uint8_t* data, int length, int* pos);
// Header length for a data type (after the marker).
int JT1078_HeadLength(uint8_t dataType);
// Parses the header that follows the marker. Returns its length, or 0 when
// `length` bytes do not hold the whole header (nothing is read past them).
int JT1078_ParsePackHead(const uint8_t* data, int length, _tagJT1078PackInfo* info, bool bigEndian = true);

class CMediaParseRtp {
public:
    CMediaParseRtp();
    virtual ~CMediaParseRtp();
    CMediaParseRtp(const CMediaParseRtp&) = delete;
    CMediaParseRtp& operator=(const CMediaParseRtp&) = delete;

    virtual void OnFrame(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh, int reserved) = 0;
    virtual bool IsRealAV() = 0;
    virtual bool IsAudioListen() = 0;

    // Feeds received bytes.
    void Parse(const uint8_t* data, int length);
    // Parses the packets in data; returns the bytes consumed.
    int AnalyzeContent(const uint8_t* data, int length);
    void ParsePacket(const _tagJT1078PackInfo& info, const uint8_t* body, int length);
    // Back to the state of a new session.
    void ResetParser();

    // Counters for tests and diagnostics.
    int PacketBufferHeld() const { return m_nPacketHeld; }
    int PacketBufferCapacity() const { return static_cast<int>(m_packet.size()); }
    int VideoBufferCapacity() const { return static_cast<int>(m_video.size()); }
    int KeyBufferCapacity() const { return static_cast<int>(m_key.size()); }
    uint64_t SkippedPackets() const { return m_qwSkipped; }
    uint64_t DroppedFrames() const { return m_qwDroppedFrames; }
    uint32_t AudioType() const { return m_dwAudioType; }
    uint8_t ResolutionCode() const { return m_cResolution; }

protected:
    void DecideAudioType(const _tagJT1078PackInfo& info, const uint8_t* body, int length);
    // Audio data ready to deliver (with the device head); null when it cannot be held.
    const char* AudioData(const uint8_t* body, int length, int* outLength);
    void DeliverAudio(const _tagJT1078PackInfo& info, const uint8_t* body, int length);
    void DeliverListen(const _tagJT1078PackInfo& info, const uint8_t* body, int length);
    void DeliverVideo();
    void DeliverKey();
    bool AppendKey(const uint8_t* data, int length);
    void SendMediaHead(uint32_t audioType);
    void GenMediaHeadFromSPS(const uint8_t* frame, int length);

    std::vector<uint8_t> m_packet;
    int m_nPacketHeld = 0;
    uint8_t m_bAudioHeadSent = 0;
    uint8_t m_bListenHeadSent = 0;
    std::vector<uint8_t> m_record;
    std::vector<uint8_t> m_video;
    int m_nVideoHeld = 0;
    bool m_bVideoDropping = false;  // the rest of an oversized frame is skipped
    std::vector<uint8_t> m_key;
    int m_nKeyHeld = 0;
    uint32_t m_keyStamp[2] = {0, 0};
    uint32_t m_videoStamp[2] = {0, 0};
    uint32_t m_bMediaHeadSent = 0;
    bool m_bSpsTried = false;
    uint8_t m_cResolution = 2;
    std::vector<uint8_t> m_devAudio;
    uint8_t m_bDevAudioHead = 0;
    uint32_t m_dwAudioType = 0;
    uint64_t m_qwSkipped = 0;
    uint64_t m_qwDroppedFrames = 0;
};

// Resolution code of a picture size: 1 up to 25344 pixels ... 6 above 777600.
uint8_t ResolutionCodeOf(int width, int height);

}  // namespace streamio
