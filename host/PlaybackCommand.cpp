/*
 * Turns a VEHICLE:CHANNEL:DATE text into a command and carries that command out against the media
 * library. A run searches the day's recordings, picks the earliest one on the channel, starts a
 * playback or a save of its whole span, and then sleeps until a message code settles the outcome.
 * Meanwhile the library's callbacks add to counters on the runner's stack, under one mutex. The
 * counters are printed only after the playback handle is closed, so closing must come before
 * reading them.
 */
#include "host/PlaybackCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/BuiltInSimulator.h"
#include "host/ShownText.h"
#include "streamio/StreamioApi.h"

namespace fleethost {

namespace {

constexpr uint32_t kKeyFrame = 0x63643000;
constexpr uint32_t kVideoFrame = 0x63643100;
constexpr uint32_t kDataFrame = 0x63643930;  // low 4 bits: the channel

// What the playback's callbacks deliver.
struct Played {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> messages;
    uint64_t frames = 0, keys = 0, data = 0, gps = 0;
    uint64_t firstStamp = 0, lastStamp = 0;
    _tagPlaybackGpsInfo firstPoint{}, lastPoint{};

    // Codes are queued rather than kept as a latest value, so RunPlayback sees each one even when
    // several arrive between two of its wake-ups.
    static int OnMsg(int code, void* user) {
        auto* p = static_cast<Played*>(user);
        std::lock_guard<std::mutex> l(p->mutex);
        p->messages.push_back(code);
        p->wake.notify_all();
        return 0;
    }
    static int OnFrame(const char*, int, int code, uint32_t lo, uint32_t hi, void* user) {
        auto* p = static_cast<Played*>(user);
        // Unsigned, so that the mask and the comparisons with the unsigned constants below work on
        // the plain bit pattern.
        const uint32_t c = uint32_t(code);
        std::lock_guard<std::mutex> l(p->mutex);
        // Clearing the low 4 bits folds the channels into one test: 0x63643935 becomes 0x63643930
        // and is counted as data. Such frames return here, so they never touch the video stamps.
        if ((c & ~0xFu) == kDataFrame) {
            ++p->data;
            return 0;
        }
        if (c != kKeyFrame && c != kVideoFrame) return 0;
        // The stamp arrives as two 32-bit halves; widening hi before the shift keeps its bits.
        // With hi 1 and lo 5 the stamp is 4294967301.
        const uint64_t stamp = uint64_t(hi) << 32 | lo;
        // Smallest and largest stamps are kept, not first and last arrivals, so frames out of
        // order cannot distort the duration. Testing frames for zero lets the first frame replace
        // the initial 0, which would otherwise stay the minimum; frames must therefore be
        // incremented after this line.
        if (!p->frames || stamp < p->firstStamp) p->firstStamp = stamp;
        if (stamp > p->lastStamp) p->lastStamp = stamp;
        ++p->frames;
        if (c == kKeyFrame) ++p->keys;
        return 0;
    }
    static int OnGps(const void* info, uint32_t, uint32_t, void* user) {
        auto* p = static_cast<Played*>(user);
        std::lock_guard<std::mutex> l(p->mutex);
        _tagPlaybackGpsInfo g;
        memcpy(&g, info, sizeof(g));
        // Here arrival order counts: the first point is fixed while gps is still 0, and the last
        // is overwritten by each call.
        if (!p->gps) p->firstPoint = g;
        p->lastPoint = g;
        ++p->gps;
        return 0;
    }
};

const char* MessageText(int code) {
    switch (code) {
        case -1: return "the directory server named no media server";
        case -2: case -17: return "the device is not on line";
        case -4: return "the media server cannot be reached";
        case -9: case -14: return "the media server refused the recording";
        case -18: return "the file could not be written (disk full?)";
        default: return "the playback failed";
    }
}

}  // namespace

// Splits from the right, so the vehicle part may itself hold colons: "A:1:2:2024-05-01" gives
// vehicle "A:1", channel 2 and the date. Nothing is written to out until every check has passed.
bool ParsePlaybackArg(const std::string& text, RecordCommand* out) {
    const size_t last = text.rfind(':');
    // Refusing position 0 also keeps last - 1 below from wrapping around to npos, which would
    // search the whole text.
    if (last == std::string::npos || last == 0) return false;
    const size_t mid = text.rfind(':', last - 1);
    if (mid == std::string::npos || mid == 0) return false;
    const std::string channel = text.substr(mid + 1, last - mid - 1);
    // One or two digits and nothing else, so stoi can neither throw nor overflow. "07" passes as
    // 7, while "16" passes here and is refused by the range check below.
    if (channel.empty() || channel.size() > 2 || channel.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int ch = std::stoi(channel);
    int y, m, d;
    if (ch > 15 || !ParseDate(text.substr(last + 1), &y, &m, &d)) return false;
    out->kind = RecordCommand::Playback;
    out->vehicle = text.substr(0, mid);
    out->channel = ch;
    out->date = text.substr(last + 1);
    return true;
}

int RunPlayback(const RecordCommand& c, const std::string& device, BuiltInSimulator* sim, std::FILE* out) {
    int y, m, d;
    if (!ParseDate(c.date, &y, &m, &d)) {
        std::fprintf(out, "fleethost: bad date %s\n", c.date.c_str());
        return 1;
    }
    std::vector<_tagGPSFile> files;
    if (!SearchRecordings(device, y, m, d, y, m, d, c.timeoutMs, out, &files)) return 1;
    // Points into files, which must stay alive and unchanged until the end of the function. The
    // strict comparison keeps the first listed when two recordings begin at the same time.
    const _tagGPSFile* file = nullptr;
    for (const _tagGPSFile& f : files)
        if (int(f.nChn) == c.channel && (!file || f.nBegTime < file->nBegTime)) file = &f;
    if (!file) {
        std::fprintf(out, "fleethost: %s holds no recording of channel %d on %s\n", Shown(c.vehicle).c_str(), c.channel,
                     c.date.c_str());
        return 1;
    }
    // The span is in milliseconds: a recording from 3600 to 3725 gives 125000. One whose end lies
    // before its beginning gives 0, not a negative span.
    const int spanMs = std::max(0, file->nEndTime - file->nBegTime) * 1000;
    // The library gets this object's address, so each return after the callbacks are set must
    // close the handle first.
    Played played;
    STREAMIO_HANDLE h = nullptr;
    if (STREAMIO_PBOpenPlayBack(&h) != 0) return 1;
    const uint16_t simPort = sim ? sim->PlaybackPort() : 0;
    if (simPort) STREAMIO_PBSetRealServer(h, sim->Address().c_str(), simPort, "");
    // The callbacks are set before the start, so an early message is not lost: it waits in the
    // queue, and the first wait below finds it there.
    STREAMIO_PBSetPlayMsgCallBack(h, &played, &Played::OnMsg);
    STREAMIO_PBSetFrameDataCallBack(h, &played, &Played::OnFrame);
    STREAMIO_PBSetGPSInfoCallBack(h, &played, &Played::OnGps);
    const bool save = !c.save.empty();
    const int started = save ? STREAMIO_PBStartDown(h, file, c.channel, 0, spanMs, 0, c.save.c_str(), 0)
                             : STREAMIO_PBStartPlayback(h, file, c.channel, 0, spanMs, 0, nullptr, 0);
    if (started != 0) {
        STREAMIO_PBClosePlayback(h);
        std::fprintf(out, "fleethost: the playback could not start%s\n", save ? " (cannot write the file)" : "");
        return 1;
    }
    // The job ends with -12 (all sent); -11 (a server error) resumes by itself.
    int result = 0;
    {
        std::unique_lock<std::mutex> l(played.mutex);
        // One deadline for the whole job; frames and messages arriving do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.timeoutMs);
        size_t seen = 0;
        // Leaving through break keeps result at 0, for a stop signal as well as for the deadline.
        // Codes not named in the loop are passed over and the wait goes on.
        while (!result) {
            if (!WaitOrStop(played.wake, l, deadline, c, [&] { return played.messages.size() > seen; })) break;
            for (; seen < played.messages.size(); ++seen) {
                const int code = played.messages[seen];
                if (code == -12) result = 1;
                else if (code == -9 || code == -14 || code == -18) result = code;
            }
        }
    }
    if (save) STREAMIO_PBStopDown(h);
    STREAMIO_PBClosePlayback(h);  // no callback runs after this
    if (result != 1) {
        std::fprintf(out, "fleethost: %s\n", result ? MessageText(result) : "the playback got no answer in time");
        return 1;
    }
    // The counters are read without the lock because the handle is closed. Stamps are divided as
    // microseconds: from 1000000 to 126000000 makes 125.0 s.
    const double seconds = played.frames ? double(played.lastStamp - played.firstStamp) / 1e6 : 0.0;
    if (save) {
        struct stat st {};
        const long long bytes = ::stat(c.save.c_str(), &st) == 0 ? (long long)st.st_size : 0;
        std::fprintf(out, "saved %s of %s channel %d: %llu video frames (%llu key), %.1f s, %llu GPS points, "
                          "%lld bytes to %s\n",
                     Shown(file->szFile).c_str(), Shown(c.vehicle).c_str(), c.channel, (unsigned long long)played.frames,
                     (unsigned long long)played.keys, seconds, (unsigned long long)played.data, bytes, c.save.c_str());
    } else {
        std::fprintf(out, "played %s of %s channel %d: %llu video frames (%llu key), %.1f s, %llu GPS points\n",
                     Shown(file->szFile).c_str(), Shown(c.vehicle).c_str(), c.channel, (unsigned long long)played.frames,
                     (unsigned long long)played.keys, seconds, (unsigned long long)played.gps);
        if (played.gps)
            std::fprintf(out, "track: %.6f,%.6f to %.6f,%.6f\n", played.firstPoint.dLatitude,
                         played.firstPoint.dLongitude, played.lastPoint.dLatitude, played.lastPoint.dLongitude);
    }
    // Reached only by a job that ran to its end; the failures above return earlier.
    if (sim) sim->Played(*file, device);
    return 0;
}

}  // namespace fleethost
