// The platform's media-server side for devices: a TCP listener on 127.0.0.1
// that accepts the "@@" session login of a device, answers it, records every
// "@@" frame the device sends, sends control frames, and can stop reading
// (backpressure) or close.  Its frame reader is its own, written apart from
// the kit's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink_sim.h"

namespace devsim {

struct MediaFrame {
    uint16_t type = 0;
    std::string payload;
    int64_t at = 0;
    int conn = 0;
};

struct MediaLogin {
    int conn = 0;
    std::string raw;     // the bytes after "@@": one text packet
    Packet packet;       // its fields
    int64_t at = 0;
};

std::string MediaFrameBytes(uint16_t type, const std::string &payload);
uint32_t LE32(const std::string &s, size_t at);

class MediaServerSim {
public:
    struct Options {
        bool answerLogin = true;
        uint32_t loginResult = 1;
        bool shortReply = false;   // answer with fewer than 16 bytes
        bool splitReply = false;   // the reply in two writes
        bool keepFrames = true;    // false: count frames and bytes only (benchmarks)
    };
    MediaServerSim();
    ~MediaServerSim();
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    void SetOptions(const Options &o);
    void SetClock(std::function<int64_t()> clock);

    // Stop reading every connection (the device's sends back up) or resume.
    void SetPaused(bool paused) { m_paused = paused; }
    void CloseAll();
    bool SendFrame(int conn, uint16_t type, const std::string &payload);
    bool SendRaw(int conn, const std::string &bytes);

    std::vector<MediaLogin> Logins();
    std::vector<MediaFrame> Frames(int conn = 0);   // 0: every connection
    size_t CountOf(uint16_t type, int conn = 0);
    int OpenConnections();
    int Connections();
    void Clear();
    bool WaitFor(const std::function<bool()> &pred, int timeoutMs);
    uint64_t BytesReceived() const { return m_bytes.load(); }
    uint64_t FramesCounted() const { return m_counted.load(); }

private:
    using Conn = SimConn;
    void AcceptLoop();
    void ReadLoop(Conn *c);
    bool WriteAll(int fd, const std::string &bytes);
    int64_t Now();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    Options m_opt;
    std::function<int64_t()> m_clock;
    std::vector<MediaLogin> m_logins;
    std::vector<MediaFrame> m_frames;
    std::vector<Conn *> m_conns;
    int m_next = 1;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_counted{0};
    std::thread m_accept;
    std::mutex m_sendMutex;
};

}  // namespace devsim
