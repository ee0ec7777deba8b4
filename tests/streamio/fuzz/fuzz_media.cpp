// Fuzz target over the two readers of media-server bytes: the JT/T 1078
// packet parser (live video and live audio) and the "@@@" session reader
// (the media answer, status frames, query and serial-port frames). The
// first input byte picks the reader and the piece size the bytes are fed in.
#include <cstdint>
#include <cstring>
#include <vector>

#include "streamio/MediaParseJT1078.h"
#include "streamio/QueryTransparent.h"
#include "streamio/SessConn.h"
#include "streamio/TransparentPort.h"

namespace {

using namespace streamio;

class FuzzParser : public CMediaParseRtp {
public:
    explicit FuzzParser(bool video) : m_video(video) {}
    void OnFrame(const char* f, int n, uint32_t, uint32_t, uint32_t, int) override {
        // Touch every byte handed out: the sanitizer sees a bad length.
        for (int i = 0; i < n; ++i) sum += static_cast<uint8_t>(f[i]);
    }
    bool IsRealAV() override { return m_video; }
    bool IsAudioListen() override { return !m_video; }
    uint64_t sum = 0;

private:
    bool m_video;
};

// A session that waits for its media answer, as after a connect.
class FuzzSession : public CSessConn {
public:
    FuzzSession() {
        InitParseBuffer(10240);
        m_bWaiting = 1;
    }
};

template <typename Owner>
void FeedSession(const uint8_t* d, size_t n, size_t piece) {
    Owner owner;
    auto* s = new FuzzSession;
    s->SetOwner(&owner);
    for (size_t off = 0; off < n; off += piece)
        s->OnRecvData(reinterpret_cast<const char*>(d) + off, static_cast<int>(std::min(piece, n - off)), 0, nullptr);
    s->SetOwner(nullptr);
    delete s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0] & 3;
    const size_t piece = data[1] ? data[1] : 65535;
    data += 2;
    size -= 2;
    if (mode <= 1) {
        FuzzParser p(mode == 0);
        for (size_t off = 0; off < size; off += piece)
            p.Parse(data + off, static_cast<int>(std::min(piece, size - off)));
    } else if (mode == 2) {
        FeedSession<CIOQueryTransparent>(data, size, piece);
    } else {
        FeedSession<CTransparentPort>(data, size, piece);
    }
    return 0;
}
