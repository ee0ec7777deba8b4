/*
 * Derives the content of a played-back recording, a 120-byte head and a frame list, from the
 * recording's fields and a shared clip. The constructor builds both once; a frame holds just a
 * clip index or a second, and Bytes turns that into picture data or a GPS message on demand. The
 * GPS bytes and the coordinates from Position share FieldsOf, so a decoded block can be checked
 * against Position.
 */
#include "sim/media/PlaybackRecording.h"

#include <algorithm>
#include <cstring>

#include "sim/media/FakeMediaServer.h"

namespace sim {

namespace {

void Put32(std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); }
void Put16(std::string& s, size_t at, uint16_t v) { memcpy(&s[at], &v, 2); }

struct GpsFields {
    uint8_t latDeg, latMin, lngDeg, lngMin;
    uint32_t latFrac, lngFrac;
    uint16_t course, value;
};

GpsFields FieldsOf(uint64_t seed, uint32_t second) {
    GpsFields g{};
    g.latDeg = uint8_t(22 + seed % 9);
    g.latMin = uint8_t((10 + second / 60) % 60);
    // Coordinate divides this by 3600 into units of 0.0000001 degree. Below 160000 units it stays
    // under one minute, about 166667, and so never runs into the next minute.
    g.latFrac = (second * 1111u) % 160000u * 3600u;
    g.lngDeg = uint8_t(113 + seed % 7);
    g.lngMin = uint8_t((20 + second / 90) % 60);
    g.lngFrac = (second * 737u) % 160000u * 3600u;
    // Courses in hundredths of a degree, with a few plain degrees among them.
    g.course = uint16_t(second % 7 == 3 ? second % 360 : (second * 700u) % 36000u);
    g.value = uint16_t(300 + second % 200);
    return g;
}

// Cuts to 0.0000001 degree instead of rounding. Seed 0 and second 1 give 22 degrees, 10 minutes
// and 1111 * 3600: 1666666.67 + 1111 is cut to 1667777, so the result is 22.1667777.
double Coordinate(uint8_t deg, uint8_t min, uint32_t frac) {
    return deg + double(int64_t(double(min) / 60.0 * 10000000.0 + double(frac) / 3600.0)) * 0.0000001;
}

}  // namespace

std::shared_ptr<const PlaybackClip> EncodePlaybackClip(const PlaybackClipOptions& options) {
    auto clip = std::make_shared<PlaybackClip>();
    clip->options = options;
    clip->pictures = EncodeVideoClip("libx264", options.width, options.height, options.clipPictures, options.gop);
    return clip;
}

PlaybackRecording::PlaybackRecording(const fleetsim::Recording& r, std::shared_ptr<const PlaybackClip> clip)
    : m_rec(r), m_clip(std::move(clip)) {
    m_layoutA = r.fileNumber % 2 == 0;
    // A recording whose end isn't after its begin still lasts one second.
    const int32_t span = std::max<int32_t>(1, r.end - r.begin);
    m_durationMs = uint32_t(span) * 1000;
    m_head.assign(120, '\0');
    const int32_t hms[6] = {r.year, r.month, r.day, r.begin / 3600, r.begin % 3600 / 60, r.begin % 60};
    memcpy(&m_head[0], hms, sizeof(hms));
    memcpy(&m_head[24], &kPbBaseStamp, 8);
    Put32(m_head, 36, 0);           // no audio
    Put32(m_head, 40, 0x01020304);  // words the client only hands on
    Put32(m_head, 44, r.channel);
    Put32(m_head, 48, uint32_t(r.fileNumber));
    Put32(m_head, 52, m_layoutA ? kPbLayoutA : 0);
    Put32(m_head, 56, 1);  // H.264
    m_head[60] = 1;        // resolution code
    const int fps = m_clip ? std::max(1, m_clip->options.fps) : 1;
    const size_t pictures = m_clip ? m_clip->pictures.size() : 0;
    // Without pictures only the head exists; the GPS blocks are left out too.
    if (!pictures) return;
    const uint64_t step = 1000000 / uint64_t(fps);
    uint32_t nextSecond = 0;
    // At 10 fps the step is 100000, so a one-second span gives pictures at 0 to 900 ms and a
    // single GPS block.
    for (uint64_t i = 0;; ++i) {
        const uint64_t offset = i * step;
        if (offset >= uint64_t(m_durationMs) * 1000) break;
        const int picture = int(i % pictures);
        const bool key = IsKeyAccessUnit(m_clip->pictures[size_t(picture)]);
        m_frames.push_back({key ? kPbKeyFrame : kPbVideoFrame, kPbBaseStamp + offset, picture, 0});
        // Adds the GPS blocks that have come due, behind the picture. A second that falls between
        // two pictures gets an older stamp than the picture listed before it, so the list isn't
        // strictly in time order and Serve sorts it.
        while (uint64_t(nextSecond) * 1000000 <= offset) {
            m_frames.push_back({kPbDataFrame, kPbBaseStamp + uint64_t(nextSecond) * 1000000, -1, nextSecond});
            ++nextSecond;
        }
    }
}

std::string PlaybackRecording::Bytes(const Frame& f) const {
    if (f.picture >= 0 && m_clip && size_t(f.picture) < m_clip->pictures.size())
        return m_clip->pictures[size_t(f.picture)];
    return GpsUserData(f.second);
}

size_t PlaybackRecording::KeyAtOrAfter(uint32_t ms) const {
    for (size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].code == kPbKeyFrame && OffsetMs(m_frames[i]) >= ms) return i;
    return m_frames.size();
}

std::string PlaybackRecording::GpsBlock(uint32_t second) const {
    const GpsFields g = FieldsOf(m_rec.seed, second);
    std::string b(20, '\0');
    b[0] = 'A';
    b[1] = m_layoutA ? char(3) : char(0);
    Put16(b, 2, g.value);
    b[4] = char(g.latDeg);
    b[5] = char(g.latMin);
    b[6] = char(g.lngDeg);
    b[7] = char(g.lngMin);
    Put32(b, 8, g.latFrac);
    Put32(b, 12, g.lngFrac);
    // Layout A puts the course before the two letters, layout B behind them.
    if (m_layoutA) {
        Put16(b, 16, g.course);
        b[18] = 'N';
        b[19] = 'E';
    } else {
        b[16] = 'N';
        b[17] = 'E';
        Put16(b, 18, g.course);
    }
    return b;
}

std::string PlaybackRecording::GpsUserData(uint32_t second) const {
    // Layout A always makes 28 bytes, with 4 on each side of the block. Layout B makes 28 for an
    // even second and 48 for an odd one, so a reader has to test bit 0 of the word at 4 to find
    // the block.
    if (m_layoutA) {
        std::string d(4, '\0');
        Put16(d, 0, 1);
        return d + GpsBlock(second) + std::string(4, '\0');
    }
    // Every other second the block sits behind 20 bytes of other data (flag bit 0).
    const bool behind = second % 2 == 1;
    std::string d(8, '\0');
    Put32(d, 0, 0x11223344);
    Put16(d, 4, uint16_t(2 | (behind ? 1 : 0)));
    if (behind) d += std::string(20, '\x55');
    return d + GpsBlock(second);
}

void PlaybackRecording::Position(uint32_t second, double* lat, double* lng) const {
    const GpsFields g = FieldsOf(m_rec.seed, second);
    *lat = Coordinate(g.latDeg, g.latMin, g.latFrac);
    *lng = Coordinate(g.lngDeg, g.lngMin, g.lngFrac);
}

}  // namespace sim
