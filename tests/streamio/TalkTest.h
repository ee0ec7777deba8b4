// Helpers of the talkback, broadcast and snapshot tests: the library on the
// scaled test clock with the media server's talk and snapshot peer, and a
// recorder of messages.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "TestIO.h"
#include "sim/media/TalkSnapPeer.h"

namespace streamio_test {

struct TalkFixture : LibFixture {
    sim::TalkSnapPeer peer;
    void SetUp() override {
        LibFixture::SetUp();
        ASSERT_TRUE(peer.Start());
        // Address requests of handles without a server of their own go to the peer.
        STREAMIO_SetDirSvr("127.0.0.1", peer.DirPort());
    }
    void TearDown() override {
        LibFixture::TearDown();
        peer.Stop();
    }
    // Frames of one type among `frames`.
    static std::vector<std::string> OfType(const std::vector<std::string>& frames, int type) {
        std::vector<std::string> out;
        for (const auto& f : frames)
            if (sim::FakeMediaServer::FrameType(f) == type) out.push_back(f);
        return out;
    }
};

struct Messages {
    std::mutex m;
    std::vector<int> codes;
    static int OnMsg(int code, void* user) {
        auto* self = static_cast<Messages*>(user);
        std::lock_guard<std::mutex> lk(self->m);
        self->codes.push_back(code);
        return 0;
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    bool Has(int code) {
        std::lock_guard<std::mutex> lk(m);
        for (int c : codes)
            if (c == code) return true;
        return false;
    }
};

inline uint32_t Word(const std::string& s, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= s.size()) memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace streamio_test
