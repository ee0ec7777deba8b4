/*
 * Encodes a short H.264 clip, packs it into interleaved RTP chunks behind a media head, and plays
 * it from a media server that a directory server points clients to. Start prepares the whole
 * script before either server runs.
 */
#include "sim/media/LiveMediaSim.h"

#include <algorithm>

namespace sim {

namespace {
constexpr int kFps = 25;
constexpr int kClipPictures = 50;
constexpr int kGop = 25;
}  // namespace

LiveMediaSim::LiveMediaSim() = default;
LiveMediaSim::~LiveMediaSim() { Stop(); }

bool LiveMediaSim::Start(double seconds, int width, int height) {
    const auto aus = EncodeVideoClip("libx264", width, height, kClipPictures, kGop);
    if (aus.empty()) return false;
    const int total = std::max(1, static_cast<int>(seconds * kFps));
    std::vector<std::string> chunks{Interleave(0, MakeRtpPacket(99, false, 1, 0, MakeMediaHead(1, 10, 2)))};
    RtpPacker packer;
    m_pictures = total;
    m_keys = 0;
    for (int i = 0; i < total; ++i) {
        // The 50-picture clip repeats; with a key picture every 25, each repeat starts on one.
        const std::string& au = aus[static_cast<size_t>(i % kClipPictures)];
        if (IsKeyAccessUnit(au)) ++m_keys;
        std::string chunk;
        for (const auto& p : packer.Pack(au, 1000000 + uint64_t(i) * 40000)) chunk += Interleave(2, p);
        chunks.push_back(std::move(chunk));
    }
    // The gap is 40000 microseconds, matching the stamp step above.
    m_script.SetStream(std::move(chunks), 1000000 / kFps);
    m_media.SetSessionHandler(m_script.Handler());
    if (!m_media.Start() || !m_dir.Start()) {
        Stop();
        return false;
    }
    // Set after the media server has started, because DirHandler copies its port.
    m_dir.SetHandler(m_media.DirHandler());
    return true;
}

void LiveMediaSim::Stop() {
    m_dir.Stop();
    m_media.Stop();
}

}  // namespace sim
