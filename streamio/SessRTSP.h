// The RTSP live session: a media-server session that asks for the live
// stream with OPTIONS, DESCRIBE, SETUP (audio track on interleaved channels
// 0-1, then video on 2-3) and PLAY, and then reads RTP and RTCP packets
// interleaved on the same TCP connection ("$", channel, 16-bit length).
// Video (channel 2) is reassembled by CRtpFrameAssembler into H.264 or H.265
// access units; parameter sets, SEI and IDR slices are grouped into key
// frames. Channel 0 carries audio (payload type 97), data (98) and the
// stream head (99). Sender reports on channel 3 are echoed; SET_PARAMETER
// carries the audio request and camera commands; TEARDOWN ends the stream.
//
// The URL's path is the Base64 of a text that holds the media session: it is
// a bearer credential and is never logged.
//
// Threads: OnRecvData on the socket pool's receive thread; SendMediaReq
// (the first request after a connection) on the task-pool thread whose
// connect step completed; SetParameter on the owner's active step; SendEnd
// on the thread that stops the owner. The request lock guards the pending
// map; everything else of the exchange belongs to the receive thread.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "streamio/RtpFrameAssembler.h"
#include "streamio/SdpAttr.h"
#include "streamio/SessConn.h"

namespace streamio {

// Frame codes handed to the owner.
constexpr uint32_t kRtspKeyFrame = 0x63643000;
constexpr uint32_t kRtspPFrame = 0x63643100;
constexpr uint32_t kRtspAudio = 0x63643230;
constexpr uint32_t kRtspData = 0x63643939;
constexpr uint32_t kRtspHead = 1;

class CSessRTSP : public CSessConn {
public:
    CSessRTSP();
    ~CSessRTSP() override;

    enum RequestKind { kOptions = 1, kDescribe, kSetup, kPlay, kSetParameter, kTeardown };

    struct Track {
        int rtpChannel = 0;
        int rtcpChannel = 1;
        _tagSdpMedia media{};
        std::string control;
    };

    void OnRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from) override;
    void OnSendComplete(const char* data, uint32_t value) override;
    // TEARDOWN; 1.
    int SendEnd() override;
    // The per-connection reset and the URL, then OPTIONS.
    int SendMediaReq() override;
    void OnBeforeOpen() override;
    // SET_PARAMETER with the line "name: value"; 1 when handed to the pool.
    int SetParameter(const char* name, const char* value);

    bool IsStreaming() const { return m_bStreaming != 0; }
    // For tests: the session id, the URL and the last CSeq.
    std::string SessionId() {
        CAutoLock lk(m_reqLock);
        return m_szSessionId;
    }
    std::string Url() {
        CAutoLock lk(m_reqLock);
        return m_szUrl;
    }
    const Track& AudioTrack() const { return m_audio; }
    const Track& VideoTrack() const { return m_video; }

    // The text of the URL's path before Base64 (the media session, 3, the
    // device number, channel, stream type, decoder flag, request flag, 0).
    static std::string BuildUrlText(const char* session, const char* devIdno, int channel, int streamType,
                                    int decoderFlag, int requestFlag);

protected:
    std::atomic<int> m_bStreaming{0};  // 0 during the exchange, 1 from the PLAY reply on

private:
    struct Pending {
        int kind;
        Track* track;
    };
    void ResetConnection();
    int SendRequest(int kind, Track* track, const char* extraLine);
    // Consumes complete replies from the front of the buffer; the bytes used.
    int ProcessReplies(const uint8_t* data, int length);
    int HandleRTPPacket(uint8_t* data, int length);
    void HandleReply(const char* head, int headLength, const char* body, int bodyLength);
    void ParseSdp(const char* body, int length);
    void HandlePlayResponse(int status);
    void OnVideoPacket(uint8_t* packet, int length);
    void OnAudioPacket(const uint8_t* packet, int length);
    void EchoSenderReport(const uint8_t* packet, int length);
    void OnAccessUnit(const uint8_t* data, int length, uint32_t stampLow, uint32_t stampHigh);
    void AppendPending(const uint8_t* data, int length, uint32_t stampLow, uint32_t stampHigh);
    void FlushPending();
    void Deliver(const uint8_t* data, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh);
    void ProcessBuffer();

    char m_szUrl[260] = {};
    int m_nCSeq = 0;
    char m_szSessionId[260] = {};
    CMutexLock m_reqLock;
    std::map<int, Pending> m_pending;
    std::vector<uint8_t> m_recv;
    int m_nRecvLen = 0;
    Track m_audio;
    Track m_video;
    CRtpFrameAssembler m_assembler;
    std::vector<uint8_t> m_key;
    int m_nKeyLen = 0;
    uint32_t m_keyStamp[2] = {0, 0};
    int m_bKeyWait = 1;
    uint32_t m_lastVideoStamp[2] = {0, 0};
    int m_bH265 = 0;
};

}  // namespace streamio
