// A media server for the media library's tests and benchmarks, on 127.0.0.1
// with an ephemeral port. It answers the address request with itself
// (through a FakeDirServer handler), takes "@@@" sessions (a 3/x media
// request, then "@@@" frames both ways) and JT/T 1078 stream sessions (an
// HTTP-style request line, then a stream of packets). By default it accepts
// every media request, answers transparent queries with one data frame and
// an end-of-data frame, echoes transparent serial data, and streams the
// configured JT/T 1078 bytes; handlers replace any of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/media/FakeDirServer.h"

namespace sim {

class FakeMediaServer;

// One accepted client connection.
struct MediaConn {
    int fd = -1;
    bool http = false;     // a JT/T 1078 request line
    bool rtsp = false;     // an RTSP request header block (the first request)
    std::string request;   // the request: 48-byte header and payload, or the request line
    FakeMediaServer* server = nullptr;
    // Writes the bytes, in pieces of `piece` bytes (0: at once), with `gapUs`
    // real microseconds between pieces. False when the peer is gone.
    bool Send(const std::string& bytes, size_t piece = 0, int gapUs = 0);
    // Reads exactly n bytes; false when the peer is gone or the server stops.
    bool Read(char* out, size_t n);
    uint32_t RequestKind() const;  // word 0 of the media request's payload (0 for a request line)
};

class FakeMediaServer {
public:
    using SessionHandler = std::function<void(MediaConn&)>;
    using FrameHandler = std::function<void(MediaConn&, const std::string& frame)>;

    FakeMediaServer();
    ~FakeMediaServer();
    FakeMediaServer(const FakeMediaServer&) = delete;
    FakeMediaServer& operator=(const FakeMediaServer&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return m_port; }

    // Runs after the request was read (replaces the default answer).
    void SetSessionHandler(SessionHandler h);
    // Runs for each "@@@" frame a client sends (replaces the default echo).
    void SetFrameHandler(FrameHandler h);
    // Bytes streamed to JT/T 1078 sessions by the default handler, in pieces.
    void SetStream(std::string bytes, size_t piece = 0, int gapUs = 0);
    // Frames the default handler sends to live video and audio sessions
    // ("@@@" request kinds 1 and 2) after accepting them, `gapUs` apart.
    void SetLiveFrames(std::vector<std::string> frames, int gapUs = 0);
    // Closes every client connection now (the clients see the peer go).
    void DropConnections();
    // Reply data of the default transparent-query answer.
    void SetQueryReply(std::string data);

    std::vector<std::string> Requests();
    bool WaitRequests(size_t n, uint32_t realMs);
    // "@@@" frames received from clients, in order.
    std::vector<std::string> Frames();
    bool WaitFrames(size_t n, uint32_t realMs);
    int Accepted() const { return m_accepted.load(); }
    // True once Stop began: session handlers that loop end then.
    bool Stopping() const { return m_stop.load(); }
    int OpenConnections() const { return m_open.load(); }

    // A directory handler that names this server: the 208-byte reply, or the
    // 432-byte form with the JT/T 1078 stream flag and path texts.
    FakeDirServer::Handler DirHandler(bool jt1078 = false, const char* path1 = "", int number = 2,
                                      const char* path2 = "");

    // The 3/2 reply with a record of our choosing: the texts at 132 and 164,
    // the LAN text and the second LAN text, the port.
    static std::string MakeAddrReply(uint16_t seq, const char* text132, const char* text164, const char* lan,
                                     const char* lan2, uint16_t port, bool extended = false, const char* path1 = "",
                                     int number = 2, const char* path2 = "", bool jt1078 = false);
    // The 48-byte media answer to a request header.
    static std::string MakeMediaReply(const std::string& request, uint8_t result);
    // A "@@@" frame of a type with content.
    static std::string MakeFrame(int type, const std::string& content);
    // A type-16 data frame: word 0, word 1, data.
    static std::string MakeDataFrame(uint32_t word0, uint32_t word1, const std::string& data);
    // Type of a "@@@" frame (bits 0-5 of byte 5).
    static int FrameType(const std::string& frame);

private:
    friend struct MediaConn;
    void AcceptLoop();
    void Serve(std::shared_ptr<MediaConn> c);
    void DefaultSession(MediaConn& c);
    void DefaultFrame(MediaConn& c, const std::string& frame);

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::list<std::thread> m_threads;
    std::vector<int> m_fds;
    SessionHandler m_session;
    FrameHandler m_frame;
    std::string m_stream;
    size_t m_streamPiece = 0;
    int m_streamGapUs = 0;
    std::string m_queryReply = "reply";
    std::vector<std::string> m_live;
    int m_liveGapUs = 0;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_frames;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};
};

// A JT/T 1078 packet (marker, header by data type, body; big-endian).
struct JTPacket {
    uint8_t version = 2;
    uint8_t payloadType = 98;
    uint8_t channel = 1;
    uint8_t dataType = 0;   // 0 I, 1 P, 2 B, 3 audio, 4 data
    uint8_t subPacket = 0;  // 0 whole, 1 first, 2 last, 3 middle
    uint64_t stampMs = 0;
    uint16_t sequence = 0;
};
std::string MakeJTPacket(const JTPacket& p, const std::string& body);
// Packets for one video frame: whole when it fits `maxBody`, else first,
// middle..., last.
std::string MakeJTFrame(JTPacket p, const std::string& frame, size_t maxBody = 950);

// An H.264 elementary stream (Annex B) from libx264 through libavcodec:
// `frames` pictures of width x height, one key frame at the start (SPS, PPS,
// SEI, IDR). Empty when the encoder is not available.
std::string EncodeH264Clip(int width, int height, int frames);
// Access units (Annex B, one per picture) from an encoder by name
// ("libx264", "libx265"), a key frame every `gop` pictures, parameter sets
// in front of each. Empty when the encoder is not available.
std::vector<std::string> EncodeVideoClip(const char* encoder, int width, int height, int frames, int gop);
// A JPEG picture of width x height from libavcodec's MJPEG encoder; empty
// when the encoder is not available.
std::string MakeJpegPicture(int width, int height);
// True for an access unit that holds a key picture (H.264 IDR, H.265 IRAP).
bool IsKeyAccessUnit(const std::string& au);

// One frame of a live stream as the media server sends it: a "@@@" frame of
// `type` (0 head, 1 key, 2 predicted, 4 audio, 25 data, 12 audio head)
// whose payload is the 16-byte media head {channel, 0, stamp low, stamp
// high} and the bytes.
std::string MakeLiveFrame(int type, int channel, uint64_t stamp, const std::string& bytes);
// The 284-byte media head: 0x40000001, video codec at 4, audio type at 8,
// resolution code at 100.
std::string MakeMediaHead(uint32_t videoCodec, uint32_t audioType, uint8_t resolution);
// A live stream of a clip for one channel: the head, then each access unit
// as a key or predicted frame, stamps 40000 us apart.
std::vector<std::string> MakeLiveStream(const std::vector<std::string>& aus, int channel, uint32_t videoCodec = 1);
// The NAL units of an Annex B stream, each with its 4-byte start code.
std::vector<std::string> SplitNalUnits(const std::string& annexB);

}  // namespace sim
