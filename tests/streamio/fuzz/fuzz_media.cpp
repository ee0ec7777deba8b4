// Fuzz target over the readers of media-server bytes: the JT/T 1078 packet
// parser (live video and live audio), the "@@@" session reader (the media
// answer, status frames, query and serial-port frames), the RTSP session's
// reader (replies and interleaved RTP/RTCP) and the RTP frame assembler.
// The first input byte picks the reader and the piece size the bytes are
// fed in.
#include <cstdint>
#include <cstring>
#include <vector>

#include "streamio/MediaParseJT1078.h"
#include "streamio/QueryTransparent.h"
#include "streamio/RtpFrameAssembler.h"
#include "streamio/SessConn.h"
#include "streamio/SessRTSP.h"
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

// An RTSP session fed from the exchange (even first byte) or already
// streaming (odd), with an owner that touches every frame byte.
class FuzzRtspOwner : public CIOBase {
public:
    void OnMediaFrame(const char* f, int n, int, uint32_t, uint32_t) override {
        for (int i = 0; i < n; ++i) sum += static_cast<uint8_t>(f[i]);
    }
    uint64_t sum = 0;
};
class FuzzRtsp : public CSessRTSP {
public:
    explicit FuzzRtsp(bool streaming) { m_bStreaming = streaming ? 1 : 0; }
};

void FeedRtsp(const uint8_t* d, size_t n, size_t piece) {
    if (n < 1) return;
    FuzzRtspOwner owner;
    auto* s = new FuzzRtsp(d[0] & 1);
    s->SetOwner(&owner);
    for (size_t off = 1; off < n; off += piece)
        s->OnRecvData(reinterpret_cast<const char*>(d) + off, static_cast<int>(std::min(piece, n - off)), 0, nullptr);
    s->SetOwner(nullptr);
    delete s;
}

// Packets of (big-endian 16-bit length, bytes) into the assembler.
void FeedAssembler(const uint8_t* d, size_t n, bool h265) {
    CRtpFrameAssembler a;
    a.Init(96);
    a.SetH265(h265);
    uint64_t sum = 0;
    for (size_t off = 0; off + 2 <= n;) {
        size_t len = std::min<size_t>(size_t(d[off]) << 8 | d[off + 1], n - off - 2);
        std::vector<uint8_t> pkt(d + off + 2, d + off + 2 + len);
        off += 2 + len;
        int out = 0;
        uint32_t ts = 0, st[2];
        if (const uint8_t* au = a.Input(pkt.data(), static_cast<uint16_t>(pkt.size()), &out, &ts, st))
            for (int i = 0; i < out; ++i) sum += au[i];
    }
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0] & 7;
    const size_t piece = data[1] ? data[1] : 65535;
    data += 2;
    size -= 2;
    if (mode <= 1) {
        FuzzParser p(mode == 0);
        for (size_t off = 0; off < size; off += piece)
            p.Parse(data + off, static_cast<int>(std::min(piece, size - off)));
    } else if (mode == 2) {
        FeedSession<CIOQueryTransparent>(data, size, piece);
    } else if (mode == 3) {
        FeedSession<CTransparentPort>(data, size, piece);
    } else if (mode == 4 || mode == 5) {
        FeedRtsp(data, size, piece);
    } else {
        FeedAssembler(data, size, mode == 7);
    }
    return 0;
}
