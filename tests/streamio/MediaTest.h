// Helpers of the media-session tests: an IO object that records messages,
// "@@@" frames and media frames, and a fixture with the fake directory and
// media servers on loopback under the scaled test clock.
#pragma once

#include <cstring>
#include <string>

#include "TestIO.h"
#include "sim/media/FakeMediaServer.h"
#include "streamio/SessConn.h"
#include "streamio/SessRTP.h"

namespace streamio_test {

struct MediaFrame {
    int code;
    int length;
    uint64_t stamp;
    std::string bytes;
    bool operator==(const MediaFrame& o) const {
        return code == o.code && length == o.length && stamp == o.stamp && bytes == o.bytes;
    }
};

// An IO object with a real media session.
class RecIO : public CIOBase {
public:
    RecIO(uint32_t kind = 1, bool flag1 = false) {
        m_dwServerClass = 2;
        m_dwReqKind = kind;
        m_dwReqFlag1 = flag1;
    }
    ~RecIO() override { Stop(); }
    void SetAutoReconnect(bool on) { m_bAutoReconnect = on; }
    CSessConn* Session() const { return m_pSession; }
    void OnMessage(int code) override {
        {
            std::lock_guard<std::mutex> lk(m);
            codes.push_back(code);
            ticks.push_back(platform::GetTickCount());
        }
        CIOBase::OnMessage(code);
    }
    void OnRecvPack(const char* head, const char* content, int contentLength) override {
        std::lock_guard<std::mutex> lk(m);
        packs.emplace_back(head, static_cast<size_t>(contentLength) + 8);
        (void)content;
    }
    void OnMediaFrame(const char* frame, int length, int kind, uint32_t lo, uint32_t hi) override {
        std::lock_guard<std::mutex> lk(m);
        frames.push_back({kind, length, uint64_t(hi) << 32 | lo, std::string(frame, static_cast<size_t>(length))});
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    std::vector<uint32_t> Ticks() {
        std::lock_guard<std::mutex> lk(m);
        return ticks;
    }
    std::vector<std::string> Packs() {
        std::lock_guard<std::mutex> lk(m);
        return packs;
    }
    std::vector<MediaFrame> Frames() {
        std::lock_guard<std::mutex> lk(m);
        return frames;
    }
    bool WaitCodes(size_t n, int realMs = 5000) {
        return WaitFor([&] { return Codes().size() >= n; }, realMs);
    }

private:
    std::mutex m;
    std::vector<int> codes;
    std::vector<uint32_t> ticks;
    std::vector<std::string> packs;
    std::vector<MediaFrame> frames;
};

struct MediaFixture : LibFixture {
    sim::FakeMediaServer media;
    void SetUp() override {
        LibFixture::SetUp();
        ASSERT_TRUE(media.Start());
        dir.SetHandler(media.DirHandler());
    }
    void TearDown() override {
        LibFixture::TearDown();
        media.Stop();
    }
};

// Stops a media server when it goes out of scope: declared after a local
// session handler's state, it ends the server's threads before that state.
struct StopAtEnd {
    sim::FakeMediaServer& server;
    ~StopAtEnd() { server.Stop(); }
};

inline uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= s.size()) memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace streamio_test
