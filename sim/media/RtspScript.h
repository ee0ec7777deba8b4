// A scripted RTSP server for the media library's tests and benchmarks,
// plugged into FakeMediaServer as its session handler. It answers OPTIONS,
// DESCRIBE (an SDP with a video and an audio section), both SETUPs (with a
// Session header) and PLAY, then sends the configured interleaved packets;
// it keeps answering SET_PARAMETER and TEARDOWN and records every request
// and every "$" packet the client sends (sender-report echoes). Knobs make
// the replies wrong in the ways a broken server would.
//
// Threads: the handler runs on the FakeMediaServer's connection thread and
// streams from a thread of its own; every getter may be called from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/media/FakeMediaServer.h"

namespace sim {

// RTP over RTSP: the 12-byte head (version 2) with the 64-bit stamp stored
// little-endian in the timestamp and SSRC fields, as the platform's media
// servers do.
std::string MakeRtpPacket(uint8_t payloadType, bool marker, uint16_t seq, uint64_t stamp, const std::string& payload);
// "$", channel, big-endian length, packet.
std::string Interleave(int channel, const std::string& packet);

// Packs access units (Annex B) into RTP packets of payload type 96: a NAL
// unit that fits `maxPayload` goes as a single NAL unit packet, a larger one
// as fragmentation units (H.264 FU-A, H.265 type 49); with `aggregateParams`
// the parameter sets of a key frame travel in one aggregation packet (STAP-A
// or AP). The marker bit ends each access unit.
struct RtpPacker {
    bool h265 = false;
    size_t maxPayload = 1400;
    bool aggregateParams = false;
    uint16_t seq = 1;
    std::vector<std::string> Pack(const std::string& accessUnit, uint64_t stamp);
};
// The NAL units of an access unit without their start codes.
std::vector<std::string> NalPayloads(const std::string& annexB);

class RtspScript {
public:
    RtspScript();
    ~RtspScript();
    RtspScript(const RtspScript&) = delete;
    RtspScript& operator=(const RtspScript&) = delete;

    // Bytes written after the PLAY reply, one element at a time, `gapUs` apart.
    void SetStream(std::vector<std::string> chunks, int gapUs = 0);
    // The Session header of the SETUP replies (empty: no header).
    void SetSession(std::string value);
    void SetPlayStatus(int status);
    // Added to the CSeq of every reply (a server that numbers its replies wrong).
    void SetCSeqOffset(int offset);
    // The DESCRIBE reply's body; with `withLength` false no Content-Length.
    void SetDescribeBody(std::string sdp, bool withLength = true);
    // Writes the bytes to the client now (whole, under the write lock).
    bool SendNow(const std::string& bytes);

    FakeMediaServer::SessionHandler Handler();

    std::vector<std::string> Requests();
    bool WaitRequests(size_t n, uint32_t realMs);
    std::vector<std::string> ClientPackets();  // "$" packets from the client, head included
    bool WaitClientPackets(size_t n, uint32_t realMs);
    bool WaitStreamed(uint32_t realMs);  // the stream has been written out

    static std::string DefaultSdp();
    // A header field's value in a request ("" when absent).
    static std::string Header(const std::string& request, const char* name);

private:
    void Run(MediaConn& c);
    bool Reply(MediaConn& c, const std::string& request);
    bool Write(MediaConn& c, const std::string& bytes);

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::mutex m_writeLock;
    MediaConn* m_conn = nullptr;
    std::vector<std::string> m_chunks;
    int m_gapUs = 0;
    std::string m_session = "3F2A9C01;timeout=60";
    int m_playStatus = 200;
    int m_cseqOffset = 0;
    std::string m_sdp;
    bool m_sdpLength = true;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_clientPackets;
    bool m_streamed = false;
    bool m_streamStarted = false;
};

}  // namespace sim
