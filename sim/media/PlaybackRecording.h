// What a simulated device's recording holds when its media server plays it
// back: the 120-byte recording head, then the recording's frames on a time
// base of its own (stamps in microseconds from a base stamp): a real H.264
// clip (libx264) looped over the recording's span, a key frame every `gop`
// pictures, and one GPS block a second as user data, in the layout the
// head's word at 52 names (18: layout A, else layout B). Made from a
// fleetsim::Recording, so the same recording gives the same bytes each time.
//
// Immutable once made; any thread may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/platform/Recordings.h"

namespace sim {

struct PlaybackClipOptions {
    int width = 176;
    int height = 144;
    int fps = 10;
    int gop = 20;
    int clipPictures = 40;  // pictures encoded once and looped
};

// Frame codes of the stream.
constexpr uint32_t kPbKeyFrame = 0x63643000;
constexpr uint32_t kPbVideoFrame = 0x63643100;
constexpr uint32_t kPbDataFrame = 0x63643939;
constexpr uint64_t kPbBaseStamp = 5000000;  // the devices' time base starts here, not at 1970
constexpr uint32_t kPbLayoutA = 18;

// An encoded clip, shared by the recordings made from it.
struct PlaybackClip {
    PlaybackClipOptions options;
    std::vector<std::string> pictures;  // access units, Annex B
};
// Empty pictures when libx264 is not available.
std::shared_ptr<const PlaybackClip> EncodePlaybackClip(const PlaybackClipOptions& options = {});

class PlaybackRecording {
public:
    struct Frame {
        uint32_t code;   // kPbKeyFrame, kPbVideoFrame or kPbDataFrame
        uint64_t stamp;  // microseconds, from kPbBaseStamp
        int picture;     // index into the clip, or -1 for a GPS block
        uint32_t second; // the GPS block's second of the recording
    };

    PlaybackRecording(const fleetsim::Recording& r, std::shared_ptr<const PlaybackClip> clip);

    const fleetsim::Recording& Record() const { return m_rec; }
    // The 120-byte recording head.
    const std::string& Head() const { return m_head; }
    bool LayoutA() const { return m_layoutA; }
    uint32_t DurationMs() const { return m_durationMs; }
    const std::vector<Frame>& Frames() const { return m_frames; }
    // The bytes of a frame.
    std::string Bytes(const Frame& f) const;
    // Position in the recording, ms.
    static uint32_t OffsetMs(const Frame& f) { return static_cast<uint32_t>((f.stamp - kPbBaseStamp) / 1000); }
    // The index of the first key frame at or after `ms`; Frames().size() when none.
    size_t KeyAtOrAfter(uint32_t ms) const;
    // The GPS block of a second (the 20 bytes both layouts share, in this
    // recording's layout) and the user data that carries it.
    std::string GpsBlock(uint32_t second) const;
    std::string GpsUserData(uint32_t second) const;
    // Latitude and longitude that block stands for (degrees).
    void Position(uint32_t second, double* lat, double* lng) const;

private:
    fleetsim::Recording m_rec;
    std::shared_ptr<const PlaybackClip> m_clip;
    std::string m_head;
    bool m_layoutA = true;
    uint32_t m_durationMs = 0;
    std::vector<Frame> m_frames;
};

}  // namespace sim
