// Remote playback against the playback simulator on loopback, with the real
// framekit: the request records byte by byte, the stream into a player with
// the host's frame and GPS callbacks, control frames and what the server
// sends after them, error and reconnect with the resumed start, downloads
// into a recording file that holds the served frames, hostile frames, the
// GPS block table and the PB handle rules.
#include <QWidget>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "MediaTest.h"
#include "sim/media/PlaybackMediaSim.h"
#include "streamio/Playback.h"
#include "tests/framekit/FramekitTest.h"

namespace streamio_test {
namespace {

using sim::PlaybackMediaSim;

// Both the device number MakeRec puts into its recordings and the first key the tests pass to
// sim->Recording when they look one up again.
constexpr const char* kDevice = "PB-DEV-01";

// What the host's callbacks got.
struct PbHost {
    // Guards the vectors below: the callbacks append while a test polls, so each accessor takes
    // the lock, and tests that read frames or gps directly must take it themselves.
    std::mutex m;
    std::vector<int> codes;
    std::vector<std::pair<uint32_t, uint64_t>> frames;  // code, stamp
    std::vector<std::pair<_tagPlaybackGpsInfo, uint64_t>> gps;

    static int OnMsg(int code, void* user) {
        auto* h = static_cast<PbHost*>(user);
        std::lock_guard<std::mutex> l(h->m);
        h->codes.push_back(code);
        return 0;
    }
    // The 64-bit stamp comes as two 32-bit halves. The high half is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined; hi 1 and lo 5 give 4294967301.
    static int OnFrame(const char*, int, int code, uint32_t lo, uint32_t hi, void* user) {
        auto* h = static_cast<PbHost*>(user);
        std::lock_guard<std::mutex> l(h->m);
        h->frames.push_back({uint32_t(code), uint64_t(hi) << 32 | lo});
        return 0;
    }
    static int OnGps(const void* info, uint32_t lo, uint32_t hi, void* user) {
        auto* h = static_cast<PbHost*>(user);
        std::lock_guard<std::mutex> l(h->m);
        _tagPlaybackGpsInfo g;
        // The record is copied out of the callback's untyped pointer, so the test can still
        // compare it after the callback has returned.
        memcpy(&g, info, sizeof(g));
        h->gps.push_back({g, uint64_t(hi) << 32 | lo});
        return 0;
    }
    // Hands out a copy, so the caller can search or print the codes without the lock while more
    // messages arrive.
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> l(m);
        return codes;
    }
    bool Has(int code) {
        std::lock_guard<std::mutex> l(m);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    size_t Frames() {
        std::lock_guard<std::mutex> l(m);
        return frames.size();
    }
    size_t Points() {
        std::lock_guard<std::mutex> l(m);
        return gps.size();
    }
    // Call this before the start, so that no early message or frame is missed. The callbacks get a
    // raw pointer to this object; tests that start a CPlayback with a host therefore make the host
    // first, so the playback is destroyed before it.
    void Attach(CPlayback& p) {
        p.SetMsgCallBack(this, &PbHost::OnMsg);
        p.SetDataCallBack(this, &PbHost::OnFrame);
        p.SetGpsCallBack(this, &PbHost::OnGps);
    }
};

// Builds a channel 1 recording on the fixed date 14 March 2026. begin is a second of the day and
// the end follows from the length: 29400 and 3 give 08:10:00 to 08:10:03. The seed depends on the
// file number, so recordings with different numbers get different seeds (number 1 gives 78).
fleetsim::Recording MakeRec(const std::string& name, int32_t begin, int32_t seconds, uint8_t number) {
    fleetsim::Recording r;
    r.device = kDevice;
    r.name = name;
    r.year = 2026;
    r.month = 3;
    r.day = 14;
    r.begin = begin;
    r.end = begin + seconds;
    r.fileNumber = number;
    r.channel = 1;
    r.seed = 77 + number;
    return r;
}

// Describes a stored recording the way a start call takes it. The record starts zeroed, so fields
// not set here stay zero. AttrA, AttrB and Server324 hold recognisable values that the request
// test finds again at offsets 320, 321 and 40. Tests that expect request sub type 36 pass kind 2;
// the default kind 1 goes out as sub type 5.
_tagGPSFile FileOf(const fleetsim::Recording& r, uint32_t kind = 1) {
    _tagGPSFile f{};
    CopyText(f.szFile, r.name.c_str(), sizeof(f.szFile) - 1);
    f.FileNumber = r.fileNumber;
    f.AttrA = 0xA1;
    f.AttrB = 0xB2;
    f.nYear = r.year;
    f.nMonth = r.month;
    f.nDay = r.day;
    f.nBegTime = r.begin;
    f.nEndTime = r.end;
    CopyText(f.szDevIDNO, r.device.c_str(), sizeof(f.szDevIDNO) - 1);
    f.nChn = r.channel;
    f.nRecordKind = kind;
    f.Server324 = 0xC0DE;
    return f;
}

// The i-th (0 to 2) of the three short recordings "a", "b" and "c" the store
// holds for the multi-file start.
fleetsim::Recording JoinedRec(int i) {
    // For example, i = 1 gives "b" with file number 5. The recordings share the same three seconds
    // from 10:00:00 and differ in name, number and seed.
    return MakeRec(std::string(1, char('a' + i)), 10 * 3600, 3, uint8_t(4 + i));
}

// A multi-file start of the first `count` joined recordings as record kind 2,
// on channels firstChannel, firstChannel + 1, ..., ending at 3 s.
_tagPlaybackParamEx JoinedParams(int count, int firstChannel) {
    // Fields not set here, such as the play mode and rate, stay zero. JoinedParams(3, 5) describes
    // a, b and c on channels 5, 6 and 7. count must not exceed the size of the files and nChannel
    // arrays, because nothing here checks it.
    _tagPlaybackParamEx prm{};
    for (int i = 0; i < count; ++i) {
        prm.files[i] = FileOf(JoinedRec(i), 2);
        prm.nChannel[i] = firstChannel + i;
    }
    prm.nFileCount = count;
    prm.nEndMs = 3000;
    return prm;
}

struct PlaybackFixture : LibFixture {
    // Shared with the simulator, which serves from the same store the fixture fills.
    std::shared_ptr<fleetsim::RecordStore> store = std::make_shared<fleetsim::RecordStore>();
    std::unique_ptr<PlaybackMediaSim> sim;
    fleetsim::Recording shortRec = MakeRec("/rec/short.264", 8 * 3600 + 600, 3, 0);  // layout A
    // The 40 s leave room for a seek to 20 s, for failures at 10, 15 and 20 s, and for one at 36 s
    // that falls into the last fifth.
    fleetsim::Recording longRec = MakeRec("/rec/long.264", 9 * 3600, 40, 1);         // layout B
    void SetUp() override {
        // The base fixture comes up first, then the store is filled, and only then does the
        // simulator start on it. If the start fails, the ASSERT below keeps the test body from
        // running.
        LibFixture::SetUp();
        store->Add(shortRec);
        store->Add(longRec);
        for (int i = 0; i < 3; ++i) store->Add(JoinedRec(i));
        sim = std::make_unique<PlaybackMediaSim>(store);
        ASSERT_TRUE(sim->Start());
    }
    void TearDown() override {
        // Tear-down runs in reverse: the simulator stops before the base fixture goes.
        sim->Stop();
        LibFixture::TearDown();
    }
    // Only the directory server's port is given. The playback asks there first and then sends its
    // request to the media server, which is why the request test finds one message at each.
    void Aim(CPlayback& p) { p.SetServer("127.0.0.1", sim->DirPort(), ""); }
};

// A file that is missing or cannot be opened gives an empty string and no error. ParseWriterFile
// then leaves whole false, so the caller's check still fails.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ---- Requests ----

TEST_F(PlaybackFixture, RequestsCarryEveryFieldAndTheShiftedStart) {
    CPlayback p;
    Aim(p);
    const _tagGPSFile f = FileOf(shortRec);
    // 08:10:02 as a time of day: two seconds into the file.
    ASSERT_EQ(p.StartPlayback(&f, 3, (shortRec.begin + 2) * 1000, 3000, 1, nullptr, 0), 0);
    EXPECT_EQ(p.StartPlayback(&f, 3, 0, 0, 0, nullptr, 0), 1);  // running
    ASSERT_TRUE(sim->Media().WaitRequests(1, 5000));
    ASSERT_TRUE(sim->Dir().WaitReceived(1, 5000));
    const std::string addr = sim->Dir().Received()[0].bytes;
    const std::string media = sim->Requests()[0];
    // A media request is a 48-byte header and a 624-byte body. The address request carries the
    // same body after one extra word, the server class, so its body begins at 52.
    ASSERT_EQ(media.size(), 48u + 624u);
    ASSERT_GE(addr.size(), 48u + 4u + 624u);
    EXPECT_EQ(U32(addr, 48), 2u);  // server class
    // The sub type is a 16-bit value at offset 6 of the header; memcpy reads it without any demand
    // on alignment. Record kind 1 goes out as 5.
    uint16_t sub;
    memcpy(&sub, &media[6], 2);
    EXPECT_EQ(sub, 5);
    // The offset counts from the start of the body, not of the message, so one table serves both
    // messages. A size other than 4 is read as a single byte.
    struct Field {
        size_t at;
        int size;
        uint32_t value;
    };
    // Some values are derived. Offset 52 holds 2000 because the start was given as 29402000 ms of
    // the day and the file begins at 29400 s. Offset 324 holds 26, the year 2026 less 2000.
    const Field fields[] = {{0, 4, 5},       {36, 4, 1},    {40, 4, 0xC0DE}, {44, 4, 0},  {48, 4, 3},
                            {52, 4, 2000},   {56, 4, 3000}, {60, 4, 1},      {320, 1, 0xA1}, {321, 1, 0xB2},
                            {322, 1, 0},     {323, 1, 3},   {324, 1, 26},    {325, 1, 3}, {326, 1, 14},
                            {327, 1, 0},     {328, 4, uint32_t(shortRec.begin)}};
    for (const std::string* payload : {&media, &addr}) {
        // The payload's address tells which message this is and so where its body begins.
        const size_t base = payload == &media ? 48 : 52;
        for (const Field& fl : fields) {
            const uint32_t got = fl.size == 4 ? U32(*payload, base + fl.at) : uint8_t((*payload)[base + fl.at]);
            EXPECT_EQ(got, fl.value) << "offset " << fl.at << (payload == &media ? " (media)" : " (address)");
        }
        // Building a string from a bare pointer stops at the first zero byte, so this also checks
        // that the text is terminated in its field.
        EXPECT_EQ(std::string(payload->data() + base + 4), kDevice);
        EXPECT_EQ(std::string(payload->data() + base + 64), shortRec.name);
        // The begin time at 328 is the last field that is set; from 332 to the end of either
        // message there must be zeros only.
        EXPECT_EQ(payload->find_first_not_of('\0', base + 332), std::string::npos);
    }
}

TEST_F(PlaybackFixture, ExtendedStartJoinsTheNamesAndRefusesWhatDoesNotFit) {
    _tagPlaybackParamEx prm = JoinedParams(3, 5);
    prm.nPlayMode = 1;
    prm.nPlayRate = 2;
    {
        CPlayback p;
        // Both counts must be turned down before anything starts: 0 names no file, and 17 is one
        // more than the 16 entries used below. The loop overwrites the count in prm, so it is set
        // back to 3 before the real start.
        for (int bad : {0, 17}) {
            prm.nFileCount = bad;
            EXPECT_EQ(p.StartPlayEx(&prm, nullptr, 0), 1) << bad;
        }
        // Here the count is acceptable but the joined names are not: 16 names of 100 characters,
        // each with one more byte, need 1616. The names field runs from offset 68 to the channels
        // at 1348, which leaves 1280.
        _tagPlaybackParamEx big = prm;
        big.nFileCount = 16;
        for (auto& f : big.files) memset(f.szFile, 'n', 100);  // 16 x 101 bytes > 1280
        EXPECT_EQ(p.StartPlayEx(&big, nullptr, 0), 1);
        EXPECT_FALSE(p.IsRunning());
    }
    prm.nFileCount = 3;
    sim->SetPace(0.05);  // the session stays while the reports come
    CPlayback p;
    Aim(p);
    ASSERT_EQ(p.StartPlayEx(&prm, nullptr, 0), 0);
    ASSERT_TRUE(sim->Media().WaitRequests(1, 5000));
    const std::string q = sim->Requests()[0];
    // The multi-file body is 1364 bytes against 624 for a single file, and its first word is 9
    // instead of 5.
    ASSERT_EQ(q.size(), 48u + 1364u);
    uint16_t sub;
    memcpy(&sub, &q[6], 2);
    EXPECT_EQ(sub, 36);
    EXPECT_EQ(U32(q, 48), 9u);
    EXPECT_EQ(U32(q, 48 + 36), 2u);
    EXPECT_EQ(U32(q, 48 + 48), 3000u);
    EXPECT_EQ(uint8_t(q[48 + 58]), 1);  // play mode
    EXPECT_EQ(uint8_t(q[48 + 59]), 2);  // rate
    EXPECT_EQ(std::string(q.data() + 48 + 68), "a;b;c");
    // Channels go out as one byte each. The explicit length of 4 keeps the closing zero in the
    // comparison, which shows that the slot after the third file is empty.
    EXPECT_EQ(std::string(q.data() + 48 + 1348, 4), std::string("\x05\x06\x07\x00", 4));
    // The address request carries the plain 624-byte form.
    ASSERT_TRUE(sim->Dir().WaitReceived(1, 5000));
    EXPECT_EQ(std::string(sim->Dir().Received()[0].bytes.data() + 52 + 64), "a");
    // The multi-file player reports its buffer every 3000 ticks.
    ASSERT_TRUE(WaitFor([&] {
        // Type 27 is the buffer report. Waiting for two of them shows that it repeats and is not
        // sent just once at the start.
        int n = 0;
        for (const auto& c : sim->Controls()) n += c.type == 27;
        return n >= 2;
    }));
}

// ---- The stream into a player ----

TEST_F(PlaybackFixture, PlayerGetsTheHeadFramesAndTrackThenFinishes) {
    // Qt needs its application object before the first QWidget is made, so this call has to stay
    // above the window.
    framekit_test::App();
    QWidget window;
    window.resize(176, 144);
    // Switched on before the start, so that SentFrames holds the session from its first frame.
    sim->KeepSent(true);
    PbHost host;
    CPlayback p;
    Aim(p);
    host.Attach(p);
    const _tagGPSFile f = FileOf(shortRec);
    // A start and end of 0 serve the whole recording, as the frame count below confirms. The
    // window is what gives this playback a player; the tests that pass null run without one.
    ASSERT_EQ(p.StartPlayback(&f, 1, 0, 0, 0, &window, 0), 0);
    ASSERT_NE(p.Player(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_FINISHED); }, 15000)) << ::testing::PrintToString(host.Codes());
    const auto codes = host.Codes();
    const auto all = std::find(codes.begin(), codes.end(), MSG_PB_ALL_SENT);
    ASSERT_NE(all, codes.end());
    // The end of the server's data must be reported before the end of the playing. Both searches
    // give positions in the same copied list, so comparing the distances compares the order of
    // arrival.
    EXPECT_LT(all - codes.begin(), std::find(codes.begin(), codes.end(), MSG_PB_FINISHED) - codes.begin());
    EXPECT_TRUE(p.IsStopRequested());  // the job ended itself

    // Every served media frame reached the host's callback, in order.
    const auto sent = sim->SentFrames();
    // Code 2 is the recording head. The playback uses it for its base stamp and does not pass it
    // to the frame callback, so it is left out of the expected list.
    std::vector<std::pair<uint32_t, uint64_t>> media;
    for (const auto& s : sent)
        if (s.code != 2) media.push_back({s.code, s.stamp});
    // Checks the simulator first: without this, a session that stopped early on both sides would
    // still compare equal below.
    ASSERT_EQ(media.size(), sim->Recording(kDevice, shortRec.name)->Frames().size());
    {
        std::lock_guard<std::mutex> l(host.m);
        EXPECT_EQ(host.frames, media);
    }
    FRAMEKIT_PLAY_STATS st{};
    // The player outlives the job that ended itself, so its statistics can still be read here.
    // They must be read before StopPlay, after which Player() is null.
    ASSERT_EQ(FRAMEKIT_GetPlayStats(p.Player(), &st), 0);
    EXPECT_EQ(st.nWidth, 176);
    EXPECT_EQ(st.u64Errors, 0u);
    EXPECT_EQ(st.u64Decoded, 30u);  // 3 s at 10 pictures a second

    // The track: one position a second, on the recording's date and time.
    const auto rec = sim->Recording(kDevice, shortRec.name);
    {
        std::lock_guard<std::mutex> l(host.m);
        ASSERT_EQ(host.gps.size(), 3u);
        // Stamps are in microseconds, hence the factor of a million. The third position, s = 2,
        // must carry begin + 2000000, that is 08:10:02.
        const uint64_t begin = SecondsOfDate(2026, 3, 14, 8, 10, 0) * 1000000;
        for (uint32_t s = 0; s < 3; ++s) {
            double lat, lng;
            rec->Position(s, &lat, &lng);
            EXPECT_DOUBLE_EQ(host.gps[s].first.dLatitude, lat) << s;
            EXPECT_DOUBLE_EQ(host.gps[s].first.dLongitude, lng) << s;
            EXPECT_EQ(host.gps[s].first.nStatus, 3);
            EXPECT_EQ(host.gps[s].second, begin + s * 1000000ull) << s;
        }
    }
    int ms = -1;
    EXPECT_EQ(p.GetDownTime(0, &ms), 0);
    EXPECT_EQ(ms, 3000);
    EXPECT_EQ(p.GetPlayTime(1, &ms), 1);  // one file: index 0 only
    EXPECT_EQ(p.StopPlay(), 0);
    EXPECT_EQ(p.Player(), nullptr);
}

// ---- Controls ----

TEST_F(PlaybackFixture, ControlsGoOutAtTheNextStepAndSteerTheServer) {
    // At the recording's own pace the 40 s stream is still running while the controls below go out
    // one after the other.
    sim->SetPace(1.0);
    PbHost host;
    CPlayback p;
    Aim(p);
    host.Attach(p);
    const _tagGPSFile f = FileOf(longRec);
    ASSERT_EQ(p.StartPlayback(&f, 1, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(p.SetPlayTime(1000), 1);  // no recording head yet
    ASSERT_TRUE(WaitFor([&] { return p.BaseStamp() != 0 && host.Frames() > 3; }));
    // Gives an all-zero control while none has arrived, because back() on an empty list is
    // undefined. Its type 0 never matches the 21 that is waited for.
    auto lastControl = [&] {
        auto c = sim->Controls();
        return c.empty() ? PlaybackMediaSim::Control{0, 0, 0} : c.back();
    };
    // Waits until the newest control is of type 21 with this kind and value. Only the newest is
    // looked at, so each control has to be awaited before the next call sends another, or it could
    // be overtaken unseen.
    auto expectControl = [&](uint32_t kind, uint32_t value) {
        EXPECT_TRUE(WaitFor([&] {
            auto c = lastControl();
            return c.type == 21 && c.a == kind && c.b == value;
        })) << kind << "," << value << " last " << lastControl().a << "," << lastControl().b;
    };

    EXPECT_EQ(p.Pause(1), 1);  // no player: the server still hears it
    expectControl(3, 0);
    // The first pause lets frames already on their way arrive before they are counted. The 300 ms
    // after it would bring about three more frames at one every 100 ms if the server were still
    // sending.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const size_t paused = host.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(host.Frames(), paused);  // nothing more is sent while paused
    EXPECT_EQ(p.Pause(0), 1);
    expectControl(0, 0);
    EXPECT_EQ(p.SetPlayRate(0x00000002), 1);
    expectControl(4, 2);
    EXPECT_EQ(p.SetPlayRate(0x00020000), 1);  // a high half of 2 is refused
    EXPECT_EQ(p.SetPlayRate(0x00000001), 1);
    expectControl(4, 1);
    EXPECT_EQ(p.SetPlayTime(41000), 1);  // past the end
    // What arrives after the seek starts at a key frame at or after 20 s.
    const size_t before = host.Frames();
    EXPECT_EQ(p.SetPlayTime(20000), 0);
    expectControl(2, 20000);
    // Looks only at frames counted after the seek was prepared, and skips older ones still in
    // flight by their stamps: the target of 20000 ms is the base stamp plus 20000000 microseconds.
    // The result 0 means that no such frame has come yet.
    auto firstAfterSeek = [&]() -> uint32_t {
        std::lock_guard<std::mutex> l(host.m);
        for (size_t i = before; i < host.frames.size(); ++i)
            if (host.frames[i].second >= sim::kPbBaseStamp + 20000000) return host.frames[i].first;
        return 0;
    };
    ASSERT_TRUE(WaitFor([&] { return firstAfterSeek() != 0; }));
    EXPECT_EQ(firstAfterSeek(), sim::kPbKeyFrame);
    EXPECT_TRUE(WaitFor([&] { return !p.IsSeekPending(); }));  // ended by the first frame at its target
    // The high half selects the direction and the low half the rate: 0x00010003 goes out as kind 5
    // with value 3, while 0x00000002 above went out as kind 4 with value 2.
    EXPECT_EQ(p.SetPlayRate(0x00010003), 1);
    expectControl(5, 3);
    p.Pause(1);
    expectControl(3, 0);
    p.Pause(0);
    // The playback remembers its direction, so leaving the pause sends kind 5 here and not the
    // kind 0 of the forward resume above.
    expectControl(5, 0);  // resuming a backward play
    EXPECT_EQ(p.SetPlayIFrame(1), 1);
    expectControl(1, 0);
}

// ---- Errors and reconnect ----

TEST_F(PlaybackFixture, FailuresMidwayResumeFromTheLastStampAndNearTheEndEnd) {
    // One planned failure and what must follow. At 20000 ms the last frame had stamp 19900, so the
    // second session starts there; a dropped link at 10000 resumes at 9900 in the same way but
    // reports no server error. 36000 of 40000 is 90 percent, so that failure counts as the end:
    // one session, and no error reported.
    struct Case {
        const char* what;
        uint32_t failAt;
        bool errorFrame;
        std::vector<uint32_t> starts;  // of the sessions, in order
        bool serverError;              // -11 reported
    };
    // The 40 s recording sends a frame every 100 ms: the last one before a
    // failure at t is at t - 100.
    const Case cases[] = {
        {"error frame at half", 20000, true, {0, 19900}, true},
        {"dropped link", 10000, false, {0, 9900}, false},
        {"error frame in the last 20 %", 36000, true, {0}, false},
    };
    // The simulator lives through all the cases and its list of starts keeps growing, so each case
    // compares only the entries added since the one before.
    size_t before = 0;
    for (const Case& c : cases) {
        sim->FailAt(c.failAt, 1, c.errorFrame);
        // A fresh host for each case, so that an end or error code from the case before cannot
        // satisfy the checks.
        PbHost host;
        CPlayback p;
        Aim(p);
        host.Attach(p);
        const _tagGPSFile f = FileOf(longRec);
        ASSERT_EQ(p.StartPlayback(&f, 1, 0, 40000, 0, nullptr, 0), 0) << c.what;
        ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_ALL_SENT); }, 20000))
            << c.what << " " << ::testing::PrintToString(host.Codes());
        EXPECT_EQ(host.Has(MSG_PB_SERVER_ERROR), c.serverError) << c.what;
        const auto starts = sim->Starts();
        EXPECT_EQ(std::vector<uint32_t>(starts.begin() + long(before), starts.end()), c.starts) << c.what;
        before = starts.size();
        p.StopPlay();
    }
}

// ---- Download ----

struct WriterFile {
    // The first 284 bytes of the file, ahead of the first frame record.
    std::string head;
    struct Frame {
        uint32_t type;
        uint64_t stamp;
        std::string bytes;
    };
    std::vector<Frame> frames;
    // True only when the last record ends exactly at the end of the file.
    bool whole = false;
};

// Splits a recording file into its head and frame records. A record is a 4-byte type, a 4-byte
// length, an 8-byte stamp and then the data, so a 3-byte frame takes 19 bytes. A damaged file
// yields the frames read so far with whole left false; a file with just the head is whole and has
// no frames.
WriterFile ParseWriterFile(const std::string& s) {
    WriterFile w;
    if (s.size() < 284) return w;
    w.head = s.substr(0, 284);
    size_t at = 284;
    while (at + 16 <= s.size()) {
        const uint32_t type = U32(s, at), len = U32(s, at + 4);
        uint64_t stamp;
        memcpy(&stamp, &s[at + 8], 8);
        // This check must come before substr, which would quietly return a shorter string for a
        // record cut off by the end of the file.
        if (at + 16 + len > s.size()) return w;
        w.frames.push_back({type, stamp, s.substr(at + 16, len)});
        at += 16 + len;
    }
    // One to fifteen left-over bytes are too few for a record header; they end the loop and leave
    // whole false.
    w.whole = at == s.size();
    return w;
}

TEST_F(PlaybackFixture, DownloadWritesTheServedFramesEvenThroughAFailure) {
    sim->KeepSent(true);
    sim->FailAt(15000);
    char dir[] = "/tmp/pbdown.XXXXXX";
    // mkdtemp writes the final name over the X characters, so dir has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/copy.rec";
    PbHost host;
    {
        // The playback lives in a block of its own: its destruction finishes the file, and only
        // after that is the file read back.
        CPlayback p;
        Aim(p);
        host.Attach(p);
        const _tagGPSFile f = FileOf(longRec);
        // A refused start leaves the object usable, as the next line starts the same playback with
        // a path.
        EXPECT_EQ(p.StartDown(&f, 1, 0, 40000, 0, nullptr, nullptr), 1);  // no path
        ASSERT_EQ(p.StartDown(&f, 1, 0, 40000, 0, path.c_str(), nullptr), 0);
        ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_ALL_SENT); }, 15000)) << ::testing::PrintToString(host.Codes());
        // The failure at 15 s is reported to the host, yet the download goes on by itself and
        // still ends with MSG_PB_ALL_SENT.
        EXPECT_TRUE(host.Has(MSG_PB_SERVER_ERROR));
        int ms = 0;
        EXPECT_EQ(p.GetDownTime(0, &ms), 0);
        EXPECT_EQ(ms, 40000);
        // Closed without StopDown: the file is finished all the same.
    }
    const WriterFile w = ParseWriterFile(ReadFile(path));
    ASSERT_TRUE(w.whole);
    EXPECT_EQ(U32(w.head, 0), 0x40000001u);
    EXPECT_EQ(U32(w.head, 4), 1u);     // head word 56: the video codec
    EXPECT_EQ(U32(w.head, 16), 0x01020304u);
    EXPECT_EQ(U32(w.head, 20), 1u);    // head word 44
    EXPECT_EQ(uint8_t(w.head[100]), 1);
    uint16_t year;
    memcpy(&year, &w.head[272], 2);
    EXPECT_EQ(year, 2026);
    // The head carries the begin as a second of the day, here 32400 for 09:00:00.
    EXPECT_EQ(U32(w.head, 276), uint32_t(longRec.begin));
    // The file holds each frame of the recording once, in order: the resumed
    // session started where the first one failed.
    const auto rec = sim->Recording(kDevice, longRec.name);
    // The counts are compared with an ASSERT first, so that the loop cannot index past the
    // recording's frames.
    ASSERT_EQ(w.frames.size(), rec->Frames().size());
    for (size_t i = 0; i < w.frames.size(); ++i) {
        const auto& want = rec->Frames()[i];
        ASSERT_EQ(w.frames[i].type, want.code) << i;
        ASSERT_EQ(w.frames[i].stamp, want.stamp) << i;
        ASSERT_EQ(w.frames[i].bytes, rec->Bytes(want)) << i;
    }
    (void)!std::system((std::string("rm -rf ") + dir).c_str());
}

TEST_F(PlaybackFixture, DownloadThatCannotWriteIsNeverReportedComplete) {
    PbHost host;
    CPlayback p;
    Aim(p);
    host.Attach(p);
    const _tagGPSFile f = FileOf(longRec);
    // On Linux /dev/full can be opened but every write to it fails for lack of space. The start
    // therefore succeeds and the failure appears only once data is written.
    ASSERT_EQ(p.StartDown(&f, 1, 0, 40000, 0, "/dev/full", nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_WRITE_FAILED); }, 15000)) << ::testing::PrintToString(host.Codes());
    // Gives a mistaken completion message time to arrive before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(host.Has(MSG_PB_ALL_SENT));
    EXPECT_EQ(p.StopDown(), 0);
}

TEST_F(PlaybackFixture, DownloadThroughTheExportsTakesAWidePath) {
    char dir[] = "/tmp/pbdownw.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/kopie-\xc3\xa4.rec";  // a non-ASCII name
    const std::u16string wide = u"/kopie-\u00e4.rec";
    // Widening the directory character by character works because the path is plain ASCII. The
    // name's U+00E4 is written as C3 A4 in the 8-bit path, so reading that path back succeeds only
    // if the export turned the wide path into UTF-8.
    const std::u16string wpath = std::u16string(dir, dir + strlen(dir)) + wide;
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&h), 0);
    PbHost host;
    STREAMIO_PBSetRealServer(h, "127.0.0.1", sim->DirPort(), "");
    STREAMIO_PBSetPlayMsgCallBack(h, &host, &PbHost::OnMsg);
    const _tagGPSFile f = FileOf(shortRec);
    EXPECT_EQ(STREAMIO_PBStartDownW(h, &f, 1, 0, 3000, 0, nullptr, 0), 1);
    ASSERT_EQ(STREAMIO_PBStartDownW(h, &f, 1, 0, 3000, 0, wpath.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_ALL_SENT); }, 10000));
    EXPECT_EQ(STREAMIO_PBStopDown(h), 0);
    EXPECT_EQ(STREAMIO_PBClosePlayback(h), 0);
    const WriterFile w = ParseWriterFile(ReadFile(path));
    EXPECT_TRUE(w.whole);
    EXPECT_EQ(w.frames.size(), sim->Recording(kDevice, shortRec.name)->Frames().size());
    (void)!std::system((std::string("rm -rf ") + dir).c_str());
}

// ---- Hostile frames ----

TEST(PlaybackFrames, ShortFramesAndHeadsAreDroppedWithoutReadingPastThem) {
    // No server and no start are needed here: the frames go straight into OnRecvPack on the test's
    // own thread.
    CPlayback p;
    PbHost host;
    host.Attach(p);
    // Builds one frame with an 8-byte header: three @ characters and, at offset 5, the type with
    // bit 0x40 set, so type 16 becomes 0x50. The header and the body are passed as pointers into
    // the same buffer, with the size of the body alone.
    auto frame = [&](int type, const std::string& body) {
        std::string h(8, '\0');
        h[0] = h[1] = h[2] = '@';
        h[5] = char(type | 0x40);
        // Each body in a buffer of its own size, so a read past it is seen by the sanitizers.
        std::vector<char> buf(h.begin(), h.end());
        buf.insert(buf.end(), body.begin(), body.end());
        p.OnRecvPack(buf.data(), buf.data() + 8, int(body.size()));
    };
    // Builds the body of a type 16 frame: a 24-byte header with the code at 8, the data length at
    // 12 and the stamp at 16, followed by the data.
    auto vod = [&](uint32_t code, uint64_t stamp, const std::string& data) {
        std::string b(24, '\0');
        memcpy(&b[8], &code, 4);
        const uint32_t len = uint32_t(data.size());
        memcpy(&b[12], &len, 4);
        memcpy(&b[16], &stamp, 8);
        return b + data;
    };
    // Lengths 0 to 23 all fall short of the 24-byte header. The 0x7f filling would make a length
    // or stamp taken from these bytes very large instead of a harmless zero.
    for (int n = 0; n < 24; ++n) frame(16, std::string(size_t(n), '\x7f'));
    // A recording head needs 120 bytes and has the base stamp at offset 24. The same head is sent
    // first with 119 bytes and then whole, which fixes the limit from both sides.
    std::string head(120, '\0');
    const uint64_t base = 777000000;
    memcpy(&head[24], &base, 8);
    frame(16, vod(2, 0, head.substr(0, 119)));  // a head cut short
    EXPECT_EQ(p.BaseStamp(), 0u);
    frame(16, vod(2, 0, head));
    EXPECT_EQ(p.BaseStamp(), base);
    frame(16, vod(0x63643000, base + 40000, "key"));
    frame(16, vod(0x63643939, base + 40000, std::string(3, 'A')));  // user data too short for a block
    // Both frames reach the frame callback, the short user data included; being too short only
    // keeps it from becoming a GPS position.
    EXPECT_EQ(host.Frames(), 2u);
    EXPECT_EQ(p.LastStamp(), base + 40000);
    EXPECT_EQ(host.Points(), 0u);
    // Type 6 bodies of 0 to 11 bytes must add no message, which the exact list of codes at the end
    // confirms.
    for (int n = 0; n < 12; ++n) frame(6, std::string(size_t(n), '\0'));
    // Type 14 marks the end of the data, with or without a body. It comes twice here, and the host
    // must hear of it only once.
    frame(14, "");
    EXPECT_TRUE(p.IsEndOfData());
    frame(14, std::string(3, '\0'));
    EXPECT_EQ(host.Codes(), std::vector<int>{MSG_PB_ALL_SENT});  // reported once
}

// ---- GPS blocks ----

std::string BlockA(char valid, uint16_t course, char ns = 'N', char ew = 'E') {
    // A 20-byte layout A block: validity at 0, a signed status at 1, the value 0x1234 low byte
    // first at 2, then 22 degrees 30 minutes and 114 degrees 15 minutes, a fraction for each, the
    // course at 16 and the hemisphere letters at 18 and 19.
    std::string b(20, '\0');
    b[0] = valid;
    b[1] = char(-2);
    b[2] = 0x34;
    b[3] = 0x12;
    b[4] = 22, b[5] = 30, b[6] = 114, b[7] = 15;
    // These fractions count 1/3600 of a 1e-7 degree step: 36000 adds 10 steps to the latitude and
    // 7200 adds 2 to the longitude, which are the numbers in the expected values of the layout
    // test.
    const uint32_t latFrac = 36000, lngFrac = 7200;
    memcpy(&b[8], &latFrac, 4);
    memcpy(&b[12], &lngFrac, 4);
    memcpy(&b[16], &course, 2);
    b[18] = ns, b[19] = ew;
    return b;
}

// Layout B differs from A in its last four bytes: the hemisphere letters come first, at 16 and 17,
// and the course follows at 18. Byte 1 still holds -2, but the layout test expects status 1 for B,
// so the status is not taken from there.
std::string BlockB(uint16_t course) {
    std::string b = BlockA('A', 0);
    b[16] = 'N', b[17] = 'W';
    memcpy(&b[18], &course, 2);
    return b;
}

// A flag word with bit 0 set, the 20-byte block and four closing bytes make 28 bytes, the shortest
// length the parser accepts for this layout.
std::string UserA(const std::string& block) { return std::string("\x01\x00\x00\x00", 4) + block + std::string(4, '\0'); }

// Four magic bytes, 16-bit flags and two zero bytes come first. Flag bit 0 inserts 20 more bytes
// before the block, which moves it from offset 8 to 28 and the total from 28 to 48. Flag bit 1
// must be set for the block to count.
std::string UserB(uint16_t flags, const std::string& block) {
    std::string d("\x44\x33\x22\x11", 4);
    d += std::string(reinterpret_cast<const char*>(&flags), 2) + std::string(2, '\0');
    if (flags & 1) d += std::string(20, '\x66');
    return d + block;
}

TEST(PlaybackGps, BlocksOfBothLayoutsBecomePositions) {
    // Minutes become whole steps of 1e-7 degree before the fraction is added: 30 minutes are
    // 5000000 steps, plus 10 gives 22.500001. The longitude is 2500000 plus 2 steps, or
    // 114.2500002.
    const double lat = 22 + int64_t(30.0 / 60 * 1e7 + 10) * 1e-7, lng = 114 + int64_t(15.0 / 60 * 1e7 + 2) * 1e-7;
    // The layout number 18 selects layout A; 0 and 7 lead to B. Courses of 9000 and 4500 are
    // hundredths and come back as 90 and 45, while 359 and 10 are degrees already. South and west
    // turn the sign. The cut rows are one byte short, 27 of 28 and 47 of 48.
    struct Case {
        const char* what;
        std::string data;
        uint32_t layout;
        bool found;
        double lat, lng;
        uint16_t course;
        int status;
    };
    const Case cases[] = {
        {"A, valid", UserA(BlockA('A', 9000)), 18, true, lat, lng, 90, -2},
        {"A, course in degrees", UserA(BlockA('A', 359)), 18, true, lat, lng, 359, -2},
        {"A, south and west", UserA(BlockA('A', 10, 'S', 'W')), 18, true, -lat, -lng, 10, -2},
        {"A, no fix", UserA(BlockA('V', 10)), 18, false, 0, 0, 0, 0},
        {"A, 27 bytes", UserA(BlockA('A', 10)).substr(0, 27), 18, false, 0, 0, 0, 0},
        {"A, flag bit 0 clear", std::string(4, '\0') + BlockA('A', 10) + std::string(4, '\0'), 18, false, 0, 0, 0, 0},
        {"B, at 8", UserB(2, BlockB(4500)), 0, true, lat, -lng, 45, 1},
        {"B, at 28", UserB(3, BlockB(4500)), 7, true, lat, -lng, 45, 1},
        {"B, flag bit 1 clear", UserB(1, BlockB(4500)), 0, false, 0, 0, 0, 0},
        {"B, block cut short", UserB(3, BlockB(4500)).substr(0, 47), 0, false, 0, 0, 0, 0},
        {"B, wrong magic", "\x45" + UserB(2, BlockB(4500)).substr(1), 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        _tagPlaybackGpsInfo info{};
        const GpsParse r = ParsePlaybackGps(c.data.data(), int(c.data.size()), 1, c.layout, &info, nullptr);
        ASSERT_EQ(r == GpsParse::Record, c.found) << c.what;
        // When nothing is found there is no position to compare; the remaining expectations of
        // such a row are just fillers.
        if (!c.found) continue;
        EXPECT_EQ(info.nValid, 1) << c.what;
        EXPECT_EQ(info.nStatus, c.status) << c.what;
        EXPECT_EQ(info.wCourse, c.course) << c.what;
        EXPECT_EQ(info.wValue, 0x1234) << c.what;
        EXPECT_DOUBLE_EQ(info.dLatitude, c.lat) << c.what;
        EXPECT_DOUBLE_EQ(info.dLongitude, c.lng) << c.what;
    }
    // Kinds 2 and 4 hand on the bytes after the first word, when they hold a record.
    std::string raw = std::string("\x01\x00\x00\x00", 4) + std::string(44, 'r');
    const char* out = nullptr;
    _tagPlaybackGpsInfo info{};
    EXPECT_EQ(ParsePlaybackGps(raw.data(), int(raw.size()), 4, 0, &info, &out), GpsParse::Raw);
    // The result points into the caller's buffer and is no copy, so it is good only as long as
    // that buffer. The limit is 48 bytes, the first word and 44 more, so 47 give nothing.
    EXPECT_EQ(out, raw.data() + 4);
    EXPECT_EQ(ParsePlaybackGps(raw.data(), 47, 2, 0, &info, &out), GpsParse::None);
    // Clears bit 0 of the first word, without which a record of full length is refused as well.
    raw[0] = 0;
    EXPECT_EQ(ParsePlaybackGps(raw.data(), int(raw.size()), 2, 0, &info, &out), GpsParse::None);
    EXPECT_EQ(ParsePlaybackGps(raw.data(), int(raw.size()), 3, 0, &info, &out), GpsParse::None);
}

TEST(PlaybackGps, UserDataOfEveryShorterLengthGivesNothing) {
    // Each cut in a buffer of exactly its length: a read past it is seen by the sanitizers.
    struct Whole {
        std::string data;
        uint32_t kind, layout;
        // The length at which the data first parses, which is also its full length; the ASSERT
        // below keeps the table in step with the block builders.
        size_t minimum;
    };
    const Whole wholes[] = {{UserA(BlockA('A', 10)), 1, 18, 28},
                            {UserB(2, BlockB(10)), 1, 0, 28},
                            {UserB(3, BlockB(10)), 1, 0, 48},
                            {std::string("\x01\x00\x00\x00", 4) + std::string(44, 'r'), 2, 0, 48}};
    for (const Whole& w : wholes) {
        ASSERT_EQ(w.data.size(), w.minimum);
        // Runs up to and including the full length, so each sample also proves that it does parse
        // when nothing is cut off.
        for (size_t n = 0; n <= w.data.size(); ++n) {
            std::unique_ptr<char[]> cut(new char[n ? n : 1]);
            memcpy(cut.get(), w.data.data(), n);
            _tagPlaybackGpsInfo info{};
            const char* raw = nullptr;
            const GpsParse r = ParsePlaybackGps(cut.get(), int(n), w.kind, w.layout, &info, &raw);
            EXPECT_EQ(r != GpsParse::None, n == w.minimum) << w.kind << "/" << w.layout << " at " << n;
        }
    }
}

TEST(PlaybackGps, StampsBecomeAbsoluteAndStayOnTheRecordingsDate) {
    _tagGPSFile f{};
    f.nYear = 2026, f.nMonth = 3, f.nDay = 14, f.nBegTime = 8 * 3600;
    const uint64_t begin = SecondsOfDate(2026, 3, 14, 8, 0, 0) * 1000000;
    // The stamp's distance from the base stamp is added to the recording's begin: 7500000 less
    // 5000000 is 2.5 s after 08:00:00.
    EXPECT_EQ(AbsoluteGpsStamp(5000000 + 2500000, begin, 5000000), begin + 2500000);
    // Without a begin time there is nothing to add to, and the stamp passes through unchanged.
    EXPECT_EQ(AbsoluteGpsStamp(1234, 0, 5000000), 1234u);
    EXPECT_EQ(ReportedGpsStamp(begin + 7000000, f, begin), begin + 7000000);
    // A stamp dated the next day is moved back onto the recording's date.
    const uint64_t nextDay = SecondsOfDate(2026, 3, 15, 8, 0, 3) * 1000000;
    // Only the date moves. 08:00:03 on the 15th becomes 08:00:03 on the 14th, three seconds after
    // the begin.
    EXPECT_EQ(ReportedGpsStamp(nextDay, f, SecondsOfDate(2026, 3, 15, 8, 0, 0) * 1000000), begin + 3000000);
    int y, m, d, s;
    DateOfSeconds(SecondsOfDate(2024, 2, 29, 23, 59, 58), &y, &m, &d, &s);
    // The date is folded into one number so that a single comparison covers year, month and day on
    // a leap day. 23:59:58 is second 86398 of the day.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    EXPECT_EQ(s, 86398);
}

// ---- Exports ----

TEST_F(PlaybackFixture, ExportsKeepTheirHandleRulesAndPlayThrough) {
    STREAMIO_HANDLE none = nullptr, bad = reinterpret_cast<STREAMIO_HANDLE>(-1);
    int ms = 0;
    // Neither null nor -1 may be used as an object: each export has to answer 1 for both.
    for (STREAMIO_HANDLE h : {none, bad}) {
        EXPECT_EQ(STREAMIO_PBClosePlayback(h), 1);
        EXPECT_EQ(STREAMIO_PBPause(h, 1), 1);
        EXPECT_EQ(STREAMIO_PBGetPlayTime(h, &ms), 1);
        EXPECT_EQ(STREAMIO_PBSetGPSInfoCallBack(h, nullptr, nullptr), 1);
    }
    EXPECT_EQ(STREAMIO_PBOpenPlayBack(nullptr), 1);
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&h), 0);
    ASSERT_NE(h, nullptr);
    PbHost host;
    EXPECT_EQ(STREAMIO_PBSetRealServer(h, "127.0.0.1", sim->DirPort(), ""), 0);
    EXPECT_EQ(STREAMIO_PBSetPlayMsgCallBack(h, &host, &PbHost::OnMsg), 0);
    EXPECT_EQ(STREAMIO_PBSetFrameDataCallBack(h, &host, &PbHost::OnFrame), 0);
    EXPECT_EQ(STREAMIO_PBSetGPSInfoCallBack(h, &host, &PbHost::OnGps), 0);
    const _tagGPSFile f = FileOf(shortRec);
    ASSERT_EQ(STREAMIO_PBStartPlayback(h, &f, 1, 0, 0, 0, nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Has(MSG_PB_ALL_SENT); }, 10000));
    int code = 0;
    // Messages can also be polled. Each is handed out once, even if the callback has already had
    // it, so the second call finds nothing new and answers 1.
    EXPECT_EQ(STREAMIO_PBGetPlayMsg(h, &code), 0);
    EXPECT_EQ(code, MSG_PB_ALL_SENT);
    EXPECT_EQ(STREAMIO_PBGetPlayMsg(h, &code), 1);  // nothing new
    // Without a player the track still reaches the host.
    EXPECT_EQ(host.Points(), 3u);
    EXPECT_EQ(host.Frames(), sim->Recording(kDevice, shortRec.name)->Frames().size());
    uint32_t tick = 0;
    EXPECT_EQ(STREAMIO_GetIOTime(h, reinterpret_cast<int*>(&tick)), 0);  // an IO-object handle
    EXPECT_EQ(STREAMIO_PBGetPlayTime(h, &ms), 1);  // no player, no writer
    EXPECT_EQ(STREAMIO_PBStopPlayback(h), 0);
    // This handle never started a download, so there is nothing to stop and the answer is 1.
    EXPECT_EQ(STREAMIO_PBStopDown(h), 1);
    EXPECT_EQ(STREAMIO_PBClosePlayback(h), 0);
    // The variable still holds the old handle value, and a second close has to refuse it.
    EXPECT_EQ(STREAMIO_PBClosePlayback(h), 1);  // closed
    EXPECT_EQ(STREAMIO_PBPause(h, 0), 1);
}

// Every forwarding export of the family reaches its playback: the ones that
// act on a player answer 1 until the single-file player opens and framekit's
// answer after; controls reach the server, the download writes its file, the
// multi-file start sends its request; and every export refuses a handle that
// is not a live playback.
TEST_F(PlaybackFixture, ForwardingExportsReachThePlaybackItsPlayerAndTheServer) {
    framekit_test::App();
    char dir[] = "/tmp/pbtable.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bmp = std::string(dir) + "/a.bmp", bmpEx = std::string(dir) + "/b.bmp",
                      rec = std::string(dir) + "/played.rec", down = std::string(dir) + "/down.rec";

    // The download in the 8-bit path form and its position.
    STREAMIO_HANDLE d = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&d), 0);
    PbHost downHost;
    STREAMIO_PBSetRealServer(d, "127.0.0.1", sim->DirPort(), "");
    STREAMIO_PBSetPlayMsgCallBack(d, &downHost, &PbHost::OnMsg);
    const _tagGPSFile shortFile = FileOf(shortRec);
    int ms = -1;
    EXPECT_EQ(STREAMIO_PBGetDownTime(d, &ms), 1) << "no writer yet";
    ASSERT_EQ(STREAMIO_PBStartDown(d, &shortFile, 1, 0, 3000, 0, down.c_str(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return downHost.Has(MSG_PB_ALL_SENT); }, 10000));
    EXPECT_EQ(STREAMIO_PBGetDownTime(d, &ms), 0);
    EXPECT_EQ(ms, 3000);
    EXPECT_EQ(STREAMIO_PBStopDown(d), 0);
    // The download is stopped and closed off first, so the file is complete when it is read.
    EXPECT_EQ(ParseWriterFile(ReadFile(down)).frames.size(), sim->Recording(kDevice, shortRec.name)->Frames().size());
    EXPECT_EQ(STREAMIO_PBClosePlayback(d), 0);

    // The single-file player, fed at the recording's pace.
    sim->SetPace(1.0);
    QWidget window;
    window.resize(176, 144);
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&h), 0);
    PbHost host;
    STREAMIO_PBSetRealServer(h, "127.0.0.1", sim->DirPort(), "");
    STREAMIO_PBSetFrameDataCallBack(h, &host, &PbHost::OnFrame);
    // Counted in the decoder callback while the test thread polls it, hence atomic.
    std::atomic<int> decoded{0};
    // The lambda captures nothing, so it converts to the plain function pointer the export takes;
    // the counter travels in the user pointer.
    auto onDecoded = [](FRAMEKIT_HANDLE, const FRAMEKIT_YUV_FRAME*, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
    };
    EXPECT_EQ(STREAMIO_PBSetRealDecCallBack(h, &decoded, onDecoded), 0);
    // One export with the answers expected before a player exists and while one is open. The later
    // rows that only check refused handles leave both numbers at zero, since they are not read
    // there.
    struct Row {
        const char* name;
        std::function<int(STREAMIO_HANDLE)> call;
        int noPlayer;
        int withPlayer;
    };
    // In order: the recording rows start, read and stop the local recording.
    const std::vector<Row> player = {
        {"PBPlaySound", [](STREAMIO_HANDLE x) { return STREAMIO_PBPlaySound(x, 1); }, 1, 0},
        {"PBPlaySoundEx", [](STREAMIO_HANDLE x) { return STREAMIO_PBPlaySoundEx(x, 0, 0); }, 1, 0},
        {"PBSetVolume", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetVolume(x, 0x18000); }, 1, 0},
        {"PBCaptureBMP", [&](STREAMIO_HANDLE x) { return STREAMIO_PBCaptureBMP(x, bmp.c_str()); }, 1, 0},
        {"PBCaptureBMPEx", [&](STREAMIO_HANDLE x) { return STREAMIO_PBCaptureBMPEx(x, 0, bmpEx.c_str()); }, 1, 0},
        {"PBAdjustedWndRect", [](STREAMIO_HANDLE x) { return STREAMIO_PBAdjustedWndRect(x); }, 1, 0},
        {"PBStartPlayRecord", [&](STREAMIO_HANDLE x) { return STREAMIO_PBStartPlayRecord(x, 0, rec.c_str()); }, 1, 0},
        {"PBIsPlayRecord", [](STREAMIO_HANDLE x) { return STREAMIO_PBIsPlayRecord(x, 0); }, 0, 1},
        {"PBStopPlayRecord", [](STREAMIO_HANDLE x) { return STREAMIO_PBStopPlayRecord(x, 0); }, 1, 1},
        {"PBSetPlayIFrame", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetPlayIFrame(x, 0); }, 1, 0},
        {"PBSetPlayBackIFrame", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetPlayBackIFrame(x, 0); }, 1, 0},
    };
    // The handle is open but nothing has been started on it. No row may leave anything behind that
    // would disturb the real run with the player.
    for (const Row& r : player) EXPECT_EQ(r.call(h), r.noPlayer) << r.name << " without a player";
    const _tagGPSFile longFile = FileOf(longRec);
    ASSERT_EQ(STREAMIO_PBStartPlayback(h, &longFile, 1, 0, 0, 0, &window, 0), 0);
    // The rows need a working player: a capture has to have a picture, and the local recording
    // needs frames. Three decoded pictures show that both the stream and the decoder are running.
    ASSERT_TRUE(WaitFor([&] { return decoded.load() >= 3; }, 10000)) << "the decoder callback reached the player";
    for (const Row& r : player) EXPECT_EQ(r.call(h), r.withPlayer) << r.name << " with the player";
    EXPECT_EQ(STREAMIO_PBIsPlayRecord(h, 0), 0) << "stopped by its row";
    // A BMP file begins with the letters BM, so this shows that the captures wrote real image
    // files and not just a good return value.
    EXPECT_EQ(ReadFile(bmp).substr(0, 2), "BM");
    EXPECT_EQ(ReadFile(bmpEx).substr(0, 2), "BM");
    EXPECT_FALSE(ReadFile(rec).empty());
    int kbps = -1;
    EXPECT_EQ(STREAMIO_PBGetFlowRate(h, &kbps), 0);
    EXPECT_GE(kbps, 0);

    // Controls reach the server as control frames.
    auto expectControl = [&](uint32_t kind, uint32_t value) {
        EXPECT_TRUE(WaitFor([&] {
            auto c = sim->Controls();
            return !c.empty() && c.back().type == 21 && c.back().a == kind && c.back().b == value;
        })) << kind << "," << value;
    };
    EXPECT_EQ(STREAMIO_PBSetPlayRate(h, 2), 0);
    expectControl(4, 2);
    EXPECT_EQ(STREAMIO_PBSetPlayBackIFrame(h, 1), 0);
    expectControl(5, 0);
    EXPECT_EQ(STREAMIO_PBSetPlayIFrame(h, 1), 0);
    expectControl(1, 0);
    EXPECT_EQ(STREAMIO_PBSetPlayTime(h, 41000), 1) << "past the end";
    EXPECT_EQ(STREAMIO_PBSetPlayTime(h, 20000), 0);
    expectControl(2, 20000);
    EXPECT_EQ(STREAMIO_PBPause(h, 1), 0);
    expectControl(3, 0);
    EXPECT_EQ(STREAMIO_PBPlayOneFrame(h, 0, 0), 0) << "a step while paused";
    EXPECT_EQ(STREAMIO_PBStopPlayback(h), 0);
    EXPECT_EQ(STREAMIO_PBPlayOneFrame(h, 0, 0), 1) << "no player after the stop";

    // The multi-file start: request kind 9, sub type 36 for record kind 2.
    STREAMIO_HANDLE m = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&m), 0);
    STREAMIO_PBSetRealServer(m, "127.0.0.1", sim->DirPort(), "");
    _tagPlaybackParamEx prm = JoinedParams(2, 1);
    // The earlier sessions of this test have left requests in the simulator, so the new one is
    // found at this index and not at 0.
    const size_t before = sim->Requests().size();
    EXPECT_EQ(STREAMIO_PBStartPlaybackEx(m, nullptr, &window, 0), 1);
    ASSERT_EQ(STREAMIO_PBStartPlaybackEx(m, &prm, &window, 0), 0);
    ASSERT_TRUE(sim->Media().WaitRequests(before + 1, 5000));
    const std::string q = sim->Requests()[before];
    uint16_t sub = 0;
    memcpy(&sub, &q[6], 2);
    EXPECT_EQ(sub, 36);
    EXPECT_EQ(U32(q, 48), 9u);
    EXPECT_EQ(std::string(q.data() + 48 + 68), "a;b");
    EXPECT_EQ(STREAMIO_PBSetVolume(m, 100), 0) << "the multi-file player";
    EXPECT_EQ(STREAMIO_PBStopPlayback(m), 0);

    // These are two more handles to refuse: a playback that was already closed, and a live object
    // of the library that is not a playback.
    STREAMIO_HANDLE closed = nullptr, query = nullptr;
    ASSERT_EQ(STREAMIO_PBOpenPlayBack(&closed), 0);
    ASSERT_EQ(STREAMIO_PBClosePlayback(closed), 0);
    ASSERT_EQ(STREAMIO_QTOpenQueryTransparent(&query, kDevice), 0);
    // Readable, zeroed memory aligned like a real object. Only a check of the handle itself can
    // turn it down, because reading from it would not crash.
    alignas(16) static char madeUp[1024];  // never an object of the library
    std::vector<Row> calls = player;
    int v = 0;
    const std::vector<Row> more = {
        {"PBSetRealDecCallBack", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetRealDecCallBack(x, nullptr, nullptr); }},
        {"PBStartPlaybackEx", [&](STREAMIO_HANDLE x) { return STREAMIO_PBStartPlaybackEx(x, &prm, nullptr, 0); }},
        {"PBStartDown",
         [&](STREAMIO_HANDLE x) { return STREAMIO_PBStartDown(x, &shortFile, 1, 0, 0, 0, down.c_str(), 0); }},
        {"PBGetDownTime", [&](STREAMIO_HANDLE x) { return STREAMIO_PBGetDownTime(x, &v); }},
        {"PBGetFlowRate", [&](STREAMIO_HANDLE x) { return STREAMIO_PBGetFlowRate(x, &v); }},
        {"PBSetPlayRate", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetPlayRate(x, 1); }},
        {"PBSetPlayTime", [](STREAMIO_HANDLE x) { return STREAMIO_PBSetPlayTime(x, 0); }},
        {"PBPlayOneFrame", [](STREAMIO_HANDLE x) { return STREAMIO_PBPlayOneFrame(x, 0, 0); }},
        {"PBStartPlayback",
         [&](STREAMIO_HANDLE x) { return STREAMIO_PBStartPlayback(x, &shortFile, 1, 0, 0, 0, nullptr, 0); }},
        {"PBStopPlayback", [](STREAMIO_HANDLE x) { return STREAMIO_PBStopPlayback(x); }},
        {"PBClosePlayback", [](STREAMIO_HANDLE x) { return STREAMIO_PBClosePlayback(x); }},
    };
    calls.insert(calls.end(), more.begin(), more.end());
    // Every export is called with five wrong handles and must answer 1 to each; the trace puts the
    // export's name into a failure message.
    for (const Row& r : calls) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(nullptr), 1);
        EXPECT_EQ(r.call(reinterpret_cast<STREAMIO_HANDLE>(-1)), 1);
        EXPECT_EQ(r.call(madeUp), 1);
        EXPECT_EQ(r.call(closed), 1);
        EXPECT_EQ(r.call(query), 1);
    }
    // The query object was passed to every playback export above, the closing one included. That
    // it still closes with 0 shows that those calls left it alone.
    EXPECT_EQ(STREAMIO_QTCloseQueryTransparent(query), 0);
    EXPECT_EQ(STREAMIO_PBClosePlayback(m), 0);
    EXPECT_EQ(STREAMIO_PBClosePlayback(h), 0);
    (void)!std::system((std::string("rm -rf ") + dir).c_str());
}

// The file record's texts at the ends of their fields: a device number of 32
// characters goes out with 31, a name that fills all 230 bytes without its
// terminator with the 229 the field holds (nothing of the fields behind it).
TEST_F(PlaybackFixture, RecordTextsAtTheEndsOfTheirFields) {
    _tagGPSFile f = FileOf(shortRec);
    // Fills the fields to their last byte, so neither text has a terminator and a copy that looked
    // for one would run on into the fields behind it.
    std::memset(f.szDevIDNO, 'V', sizeof(f.szDevIDNO));
    std::memset(f.szFile, 'n', sizeof(f.szFile));
    CPlayback p;
    Aim(p);
    ASSERT_EQ(p.StartPlayback(&f, 3, 0, 3000, 0, nullptr, 0), 0);
    ASSERT_TRUE(sim->Dir().WaitReceived(1, 5000));
    const std::string addr = sim->Dir().Received()[0].bytes;
    ASSERT_GE(addr.size(), 52u + 320u);
    // The appended zero counts as part of the string, so the comparison covers the 31 characters
    // and the terminator in the 32-byte field.
    EXPECT_EQ(addr.substr(52 + 4, 32), std::string(31, 'V') + '\0');
    // The name field in the request is 256 bytes wide: 229 characters and 27 zeros. Any byte from
    // behind szFile would show up among those zeros.
    EXPECT_EQ(addr.substr(52 + 64, 256), std::string(229, 'n') + std::string(27, '\0'));
}

}  // namespace
}  // namespace streamio_test
