// Paged queries and track downloads through the exports against the simulator.
#include "DataFixture.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::DataFrame;
using fleetsim::Frame;

namespace {

using Got = PagedGot;
// Records the bare number, so a count frame of 9,0,0,0 gives "9".
void OnCountV(uint32_t v, void* user) { static_cast<Got*>(user)->count.Add(std::to_string(v)); }
// Only the length is recorded; it covers 16 bytes more than the frame's payload.
void OnCustomData(const void*, int total, void* user) { static_cast<Got*>(user)->data.Add(std::to_string(total)); }

// Each test gets its own server object with the fixture. Tests that need a second script or
// several subtypes create local servers instead.
class QueryTest : public DataSim {
protected:
    fleetsim::QueryServer qs;
};

// Arbitrary bytes in place of a time. The tests only check that the 16 bytes reach the request
// unchanged.
Bytes Time(uint8_t seed) { return Filled(16, seed); }

TEST_F(QueryTest, AlarmQueryExRequestFramesAndEnd) {
    Login();
    qs.Install(sim, 4, 30);
    fleetsim::QueryScript s;
    // The payloads run from "A0" to "A4", so finding "A4" at index 4 shows that order was kept and
    // none was lost.
    for (int i = 0; i < 5; ++i) s.frames.push_back(DataFrame(4, 0, Bytes{'A', uint8_t('0' + i), 0, 0}));
    s.frames.push_back(DataFrame(20, 0, Bytes{'C', 'N', 'T', 0}));
    s.frames.push_back(DataFrame(99, 0, Bytes{'?', '?', '?', 0}));  // unknown kind: ignored
    s.frames.push_back(Frame(14));
    qs.SetScript(s);
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_OpenAlarmQuery(&h, 0x11, 0x22), 0);
    Got got;
    Recorder<Msg> msgs;
    HUBWIRE_SetAlarmQueryDataCB(h, &got, &OnPagedData);
    HUBWIRE_SetAlarmQueryCountCB(h, &got, &OnPagedCount);
    HUBWIRE_SetAlarmQueryMsgCB(h, &msgs, &OnWorkerMsg);
    // Ids sit in 32-byte slots, so the second begins at offset 32. The initializer zeroes the rest
    // of the array, which the comparison of all 64 bytes below depends on.
    char idnos[64] = "DEV1";
    std::strcpy(idnos + 32, "DEV2");
    // Three items in 24 bytes: the Ex start takes items of 8 bytes, against 4 and 28 for the other
    // two alarm starts.
    Bytes items = Filled(24, 9), b = Time(1), e = Time(2);
    ASSERT_EQ(HUBWIRE_StartAlarmQueryEx(h, idnos, 2, items.data(), 3, b.data(), e.data()), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{3, 0}}));
    // Of the seven frames before the end, five reach the data callback, one the count callback and
    // one neither.
    EXPECT_EQ(got.data.Size(), 5u);
    EXPECT_EQ(got.data.Items()[4], std::string("A4\0\0", 4));
    EXPECT_EQ(got.count.Items(), std::vector<std::string>{std::string("CNT\0", 4)});

    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 30));
    ASSERT_EQ(req.size(), 1u);
    const uint8_t* p = req[0].payload();
    // 48 fixed bytes, 24 of items and 64 of ids make 136, so the ids begin at 48 + 24 = 72.
    ASSERT_EQ(req[0].payloadSize(), 48u + 24 + 64);
    EXPECT_EQ(U32(p), 2u);
    EXPECT_EQ(U32(p + 4), 3u);
    EXPECT_EQ(std::memcmp(p + 8, b.data(), 16), 0);
    EXPECT_EQ(std::memcmp(p + 24, e.data(), 16), 0);
    EXPECT_EQ(U32(p + 40), 0x11u);
    EXPECT_EQ(U32(p + 44), 0x22u);
    EXPECT_EQ(std::memcmp(p + 48, items.data(), 24), 0);
    EXPECT_EQ(std::memcmp(p + 72, idnos, 64), 0);
    // Start while the thread is held: refused, the earlier request kept.
    EXPECT_EQ(HUBWIRE_StartAlarmQueryEx(h, idnos, 1, items.data(), 1, b.data(), e.data()), 1);
    // The first Stop releases the worker that made the start above fail; the second finds nothing
    // to stop and returns 1.
    EXPECT_EQ(HUBWIRE_StopAlarmQuery(h), 0);
    EXPECT_EQ(HUBWIRE_StopAlarmQuery(h), 1);
    EXPECT_EQ(HUBWIRE_CloseAlarmQuery(h), 0);
}

TEST_F(QueryTest, KeepAliveEveryThreeSecondsWhileWaiting) {
    Login();
    qs.Install(sim, 4, 14);
    // An empty script has no end frame, so the query stays open and its keep-alive frames can be
    // watched.
    qs.SetScript({});
    void* h = nullptr;
    HUBWIRE_OpenUsrLogQuery(&h);
    int ids[1] = {5};
    ASSERT_EQ(HUBWIRE_StartUsrLogQuery(h, ids, 1, nullptr, nullptr), 0);
    // Waits at most about 2.5 s of real time for four frames of type 6. They span about 9000
    // platform ticks, so this relies on the platform clock running faster than real time.
    for (int i = 0; i < 500 && qs.CountFrames(6) < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto frames = qs.Frames();
    // Must be an assertion that ends the test, because frames[3] is read next.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[3].type, 6);
    // Over three periods, so that one late arrival on a loaded machine does not count.
    EXPECT_GE(frames[3].tick - frames[0].tick, 3u * 3000 - 1000);
    // Four frames enclose three intervals, about 9000 ticks, and 8000 to 13000 is accepted. A
    // client that sent every 1500 would span about 4500 and fail the lower bound.
    EXPECT_LE(frames[3].tick - frames[0].tick, 3u * 3000 + 4000);
    // The user log order of results, 1 then 0, holds here too, although this worker is stopped
    // while it still waits and not after its end.
    EXPECT_EQ(HUBWIRE_StopUsrLogQuery(h), 1);
    EXPECT_EQ(HUBWIRE_StopUsrLogQuery(h), 0);
    HUBWIRE_CloseUsrLogQuery(h);
}

TEST_F(QueryTest, ReplyResultIsFinalAfterOneConnection) {
    Login();
    qs.Install(sim, 4, 34);
    fleetsim::QueryScript s;
    // The result in the reply head comes back as the second value of message 1, hence {1, 1}
    // below.
    s.result = 1;
    qs.SetScript(s);
    void* h = nullptr;
    HUBWIRE_CPOpenCheckPostQuery(&h, 0, 0);
    Recorder<Msg> msgs;
    HUBWIRE_CPSetCheckPostQueryMsgCB(h, &msgs, &OnWorkerMsg);
    HUBWIRE_CPStartCheckPostQuery(h, 1, nullptr, nullptr);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    HUBWIRE_CPStopCheckPostQuery(h);
    // Checked after Stop, so that a second message or a second connection made in the meantime
    // would show as well.
    EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{1, 1}}));
    EXPECT_EQ(qs.Requests(), 1);
    HUBWIRE_CPCloseCheckPostQuery(h);
}

// The count callback with a user value of 0: the rule of each query.
TEST_F(QueryTest, CountCallbackUserValueRule) {
    Login();
    struct Case {
        const char* name;
        uint16_t sub;
        uint32_t countKind;
        // Whether the count callback runs although its user value is null. It differs between
        // queries, so a common rule for all of them would break some rows.
        bool called;
    };
    const Case cases[] = {
        {"alarm", 3, 20, false},      {"user log", 14, 21, false},      {"download task", 26, 26, false},
        {"ftp task", 36, 31, false},  {"check post", 34, 29, true},     {"transparent port", 11, 22, true},
        {"custom", 20, 24, true},
    };
    // Static because the callbacks are plain function pointers and their lambdas can capture
    // nothing; atomic because the query's worker makes the call while the test reads the value.
    static std::atomic<int> calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fleetsim::QueryServer q;
        q.Install(sim, 4, c.sub);
        fleetsim::QueryScript s;
        s.frames = {DataFrame(c.countKind, 0, Bytes{7, 0, 0, 0}), Frame(14)};
        q.SetScript(s);
        calls = 0;
        void* h = nullptr;
        Recorder<Msg> msgs;
        // Two callbacks for two signatures: most queries pass a pointer to the count record,
        // download tasks and the custom query pass the number.
        auto countCB = [](const void*, void*) { ++calls; };
        auto countV = [](uint32_t, void*) { ++calls; };
        int ids[1] = {1};
        char idnos[32] = "D1";
        // Each case takes the same steps with its own exports: open, set the count callback with a
        // null user, set the message callback, start. A new entry in the table needs a case here,
        // or h stays null and the wait below fails.
        switch (c.sub) {
        case 3:
            HUBWIRE_OpenAlarmQuery(&h, 0, 0);
            HUBWIRE_SetAlarmQueryCountCB(h, nullptr, countCB);
            // The message callback keeps a real user value, since its message is what tells the
            // test that the query has ended.
            HUBWIRE_SetAlarmQueryMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_StartAlarmQuery(h, idnos, 1, ids, 1, nullptr, nullptr);
            break;
        case 14:
            HUBWIRE_OpenUsrLogQueryEx(&h, 0, 0);
            HUBWIRE_SetUsrLogCountCB(h, nullptr, countCB);
            HUBWIRE_SetUsrLogMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_StartUsrLogQuery(h, ids, 1, nullptr, nullptr);
            break;
        case 26:
            HUBWIRE_OpenDloadTaskQuery(&h, 0, 0);
            HUBWIRE_SetDloadTaskQueryCountCB(h, nullptr, countV);
            HUBWIRE_SetDloadTaskQueryMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_StartDloadTaskQuery(h, idnos, 1, 0, "t", nullptr, nullptr);
            break;
        case 36:
            HUBWIRE_FTPOpenFtpTaskQuery(&h, 0, 0);
            HUBWIRE_FTPSetFtpTaskQueryCountCB(h, nullptr, countCB);
            HUBWIRE_FTPSetFtpTaskQueryMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_FTPStartFtpTaskQuery(h, 0, idnos, 1, nullptr, nullptr);
            break;
        case 34:
            HUBWIRE_CPOpenCheckPostQuery(&h, 0, 0);
            HUBWIRE_CPSetCheckPostQueryCountCB(h, nullptr, countCB);
            HUBWIRE_CPSetCheckPostQueryMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_CPStartCheckPostQuery(h, 0, nullptr, nullptr);
            break;
        case 11:
            HUBWIRE_TPOpenTransPortData(&h, 0, 0);
            HUBWIRE_TPSetTransPortDataCountCB(h, nullptr, countCB);
            HUBWIRE_TPSetTransPortMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_TPStartTransPort(h, idnos, 1, 0, nullptr, nullptr);
            break;
        case 20:
            HUBWIRE_OpenQueryCustom(&h);
            HUBWIRE_SetCustomCountCB(h, nullptr, countV);
            HUBWIRE_SetCustomMsgCB(h, &msgs, &OnWorkerMsg);
            HUBWIRE_StartCustomQuery(h, ids, 1, 0, "select", "t");
            break;
        }
        // The end frame follows the count frame, so at this point a count of 0 means the callback
        // was withheld and not merely late.
        ASSERT_TRUE(msgs.WaitCount(1, 5000));
        EXPECT_EQ(msgs.Items()[0], (Msg{3, 0}));
        EXPECT_EQ(calls.load(), c.called ? 1 : 0);
        HUBWIRE_CloseAlarmQuery(h);  // every query class is deleted by its base
    }
}

TEST_F(QueryTest, CustomQueryGetsFrameLengthAndCountValue) {
    Login();
    qs.Install(sim, 4, 20);
    fleetsim::QueryScript s;
    // Three payload sizes: ten bytes reported as length 10 + 16 = 26, a four-byte count that reads
    // as 9, and an empty count that must not reach the callback.
    s.frames = {DataFrame(25, 0, Bytes(10, 1)), DataFrame(24, 0, Bytes{9, 0, 0, 0}), DataFrame(24, 0, Bytes{}),
                Frame(14)};
    s.oneWrite = true;
    qs.SetScript(s);
    void* h = nullptr;
    HUBWIRE_OpenQueryCustom(&h);
    Got got;
    Recorder<Msg> msgs;
    HUBWIRE_SetCustomDataCB(h, &got, &OnCustomData);
    HUBWIRE_SetCustomCountCB(h, &got, &OnCountV);
    HUBWIRE_SetCustomMsgCB(h, &msgs, &OnWorkerMsg);
    std::string tooLong(1024, 'q');
    // Both refused starts leave the handle usable, and the single logged request further down
    // shows that neither sent anything.
    EXPECT_EQ(HUBWIRE_StartCustomQuery(h, nullptr, 0, 0, tooLong.c_str(), "t"), 1);
    EXPECT_EQ(HUBWIRE_StartCustomQuery(h, nullptr, 0, 0, nullptr, "t"), 1);
    // The last argument has four bytes at the front of the payload, before the number at offset 4,
    // and it keeps a terminator: "abcd" arrives as "abc".
    ASSERT_EQ(HUBWIRE_StartCustomQuery(h, nullptr, 0, 3, "select 1", "abcd"), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(got.data.Items(), std::vector<std::string>{"26"});
    EXPECT_EQ(got.count.Items(), std::vector<std::string>{"9"});  // the empty count frame carries no value
    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 20));
    ASSERT_EQ(req.size(), 1u);
    // Size of the whole message without ids: the 48-byte head and 1036 bytes of payload. Each id
    // would add 4.
    EXPECT_EQ(req[0].bytes.size(), 1084u);
    EXPECT_STREQ(reinterpret_cast<const char*>(req[0].payload()), "abc");
    EXPECT_STREQ(reinterpret_cast<const char*>(req[0].payload() + 8), "select 1");
    HUBWIRE_CloseCustomQuery(h);
}

// ------------------------------------------------------------------ tracks

struct TrackGot {
    // Records are kept as raw bytes so that the tests can check them by offset.
    Recorder<Bytes> records;
};
// The callback gets no length, so the fixed record size of 752 is assumed here. The bytes are
// copied so that the test can look at them after the callback has returned.
void OnTrack(const void* r, void* user) {
    auto* p = static_cast<const uint8_t*>(r);
    static_cast<TrackGot*>(user)->records.Add(Bytes(p, p + 752));
}

// A track point as the server sends it: a 32-byte text field, then 72 bytes that depend on both
// position and i, so shifted or mixed-up points do not match. Values wrap at 256: byte 32 of point
// 249 is 281 - 256 = 25.
Bytes Point(int i) {
    Bytes p(104, 0);
    fleetsim::PutText(p.data(), 32, "TRK" + std::to_string(i));
    for (int k = 32; k < 104; ++k) p[size_t(k)] = uint8_t(k + i);
    return p;
}

TEST_F(QueryTest, TrackOnVersion2PointsPlainAndZipped) {
    Login();  // the simulator reports version 2
    qs.Install(sim, 4, 22);
    Bytes zipped;
    // 250 points of 104 bytes make 26000 bytes in one archive entry.
    for (int i = 0; i < 250; ++i) {
        Bytes p = Point(i);
        zipped.insert(zipped.end(), p.begin(), p.end());
    }
    // A tail of 50 bytes, less than one point. It must be left out and not become a 251st record
    // from this entry.
    zipped.resize(zipped.size() + 50, 0xEE);
    fleetsim::QueryScript s;
    // Kind 34 carries one plain point and kind 35 a zip archive. Only the entry named "Track"
    // counts; the "Other" entry and the 30 bytes that are no archive give no records and do not
    // stop the stream.
    s.frames = {DataFrame(34, 0, Point(1)), DataFrame(35, 0, fleetsim::ZipOne("Track", zipped)),
                DataFrame(35, 0, fleetsim::ZipOne("Other", zipped)), DataFrame(35, 0, Bytes(30, 1)), Frame(14)};
    qs.SetScript(s);
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_VTOpenVehiTrack(&h), 0);
    TrackGot got;
    Recorder<Msg> msgs;
    HUBWIRE_VTSetVTrackDataCB(h, &got, &OnTrack);
    HUBWIRE_VTSetVTrackMsgCB(h, &msgs, &OnWorkerMsg);
    Bytes b = Time(3), e = Time(4);
    ASSERT_EQ(HUBWIRE_VTStartVehiTrack(h, "DEVTRACK", b.data(), e.data(), 1, 2, 3), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items()[0], (Msg{3, 0}));
    auto recs = got.records.Items();
    // One plain point and 250 from the archive. The wrong entry would have added 250 more.
    ASSERT_EQ(recs.size(), 251u);
    Bytes first = Point(1);
    // The 104 bytes are spread over the larger record: text at 36, the other 72 bytes at 72, zeros
    // before the text and from 144 to the end.
    EXPECT_TRUE(AllZero(recs[0].data(), 36));
    EXPECT_EQ(std::memcmp(recs[0].data() + 36, first.data(), 32), 0);
    EXPECT_EQ(std::memcmp(recs[0].data() + 72, first.data() + 32, 72), 0);
    EXPECT_TRUE(AllZero(recs[0].data() + 144, 752 - 144));
    // The plain point took index 0, so point i of the archive is at i + 1 and the last one, 249,
    // is at 250.
    Bytes last = Point(249);
    EXPECT_EQ(std::memcmp(recs[250].data() + 72, last.data() + 32, 72), 0);

    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 22));
    ASSERT_EQ(req.size(), 1u);
    // This is the whole message, so the offsets below include the 48-byte head; the id field fills
    // 48 to 79, before the times.
    const Bytes& m = req[0].bytes;
    ASSERT_EQ(m.size(), 128u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&m[48]), "DEVTRACK");
    EXPECT_EQ(std::memcmp(&m[80], b.data(), 16), 0);
    EXPECT_EQ(std::memcmp(&m[96], e.data(), 16), 0);
    EXPECT_EQ(U32(&m[112]), 1u);
    EXPECT_EQ(U32(&m[116]), 2u);
    EXPECT_EQ(U32(&m[120]), 3u);
    EXPECT_EQ(U32(&m[124]), 0x00020004u);
    // A first Stop on an ended track returns 1, where the alarm query returns 0.
    EXPECT_EQ(HUBWIRE_VTStopVehiTrack(h), 1);
    EXPECT_EQ(HUBWIRE_VTCloseVehiTrack(h), 0);
}

TEST_F(QueryTest, TrackOnOtherVersionsAndFenceRefusal) {
    LoginVersion(1);
    // With version 1 the same Start export sends subtype 1, not the 22 used with version 2.
    qs.Install(sim, 4, 1);
    fleetsim::QueryScript s;
    s.frames = {DataFrame(19, 0, Bytes{1, 2, 3, 4}), Frame(14)};
    qs.SetScript(s);
    void* h = nullptr;
    HUBWIRE_VTOpenVehiTrack(&h);
    Got got;
    Recorder<Msg> msgs;
    HUBWIRE_VTSetVTrackCountCB(h, &got, &OnPagedCount);
    HUBWIRE_VTSetVTrackMsgCB(h, &msgs, &OnWorkerMsg);
    HUBWIRE_VTStartVehiTrack(h, "D", nullptr, nullptr, 0, 0, 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items()[0], (Msg{3, 0}));
    EXPECT_EQ(got.count.Size(), 1u);
    HUBWIRE_VTCloseVehiTrack(h);

    void* f = nullptr;
    ASSERT_EQ(HUBWIRE_VTOpenVehiTrackInFence(&f), 0);
    int ids[2] = {4, 5};
    // Both refused starts, one with no ids and one with a null id array, must leave the log as
    // long as it was.
    size_t before = sim.Log().All().size();
    EXPECT_EQ(HUBWIRE_VTStartVehiTrackInFence(f, ids, 0, nullptr, nullptr, 0, 0, "a", "b", 0), 1);
    EXPECT_EQ(HUBWIRE_VTStartVehiTrackInFence(f, nullptr, 2, nullptr, nullptr, 0, 0, "a", "b", 0), 1);
    EXPECT_EQ(sim.Log().All().size(), before);
    fleetsim::QueryServer fq;
    fq.Install(sim, 4, 18);
    fleetsim::QueryScript fs;
    // The fence query accepts its points under kind 77, and they pass through the same 752-byte
    // record callback.
    fs.frames = {DataFrame(77, 0, Point(0)), Frame(14)};
    fq.SetScript(fs);
    TrackGot tg;
    Recorder<Msg> fm;
    HUBWIRE_VTSetVTrackInFenceDataCB(f, &tg, &OnTrack);
    HUBWIRE_VTSetVTrackInFenceMsgCB(f, &fm, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_VTStartVehiTrackInFence(f, ids, 2, nullptr, nullptr, 1, 2, "one", "two", 3), 0);
    ASSERT_TRUE(fm.WaitCount(1, 5000));
    EXPECT_EQ(tg.records.Size(), 1u);
    auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, 18));
    ASSERT_EQ(req.size(), 1u);
    // The 48-byte head and 600 bytes of payload. The ids come last, so with two of them the
    // second, 5, fills bytes 596 to 599.
    EXPECT_EQ(req[0].bytes.size(), 648u);
    EXPECT_EQ(U32(req[0].payload()), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(req[0].payload() + 48), "one");
    EXPECT_EQ(U32(req[0].payload() + 596), 5u);
    EXPECT_EQ(HUBWIRE_VTStopVehiTrackInFence(f), 1);
    HUBWIRE_VTCloseVehiTrackInFence(f);
}

// Hostile frame streams: short frames, broken framing, a lost link.
TEST_F(QueryTest, HostileStreamsReportWhatArrived) {
    Login();
    qs.Install(sim, 4, 22);
    Bytes junk = {'@', '@', '@', 'd', 'c', 0x50, 4, 0};  // declares 4 bytes: below its own head
    Bytes huge = {'@', '@', '@', 0xFF, 0xFF, 0x10, 0xFF, 0xFF};  // declares 4 GiB
    // Good points are placed after bad frames on purpose. Point 2 arrives only if the client gets
    // past the two broken heads and the short frame, point 3 only if it survives both archives.
    fleetsim::QueryScript s;
    s.frames = {junk, huge, DataFrame(34, 0, Bytes(50, 1)), DataFrame(34, 0, Point(2)),
                DataFrame(35, 0, fleetsim::ZipBomb("Track", 600ull << 20, 1 << 20)),
                DataFrame(35, 0, fleetsim::ZipBomb("Track", 1000, 1 << 20)), DataFrame(34, 0, Point(3))};
    // The script has no frame 14, so the stream ends by losing the link. That gives message 1 with
    // 110 instead of the normal {3, 0}, and the points received before it still count.
    s.closeAfter = true;
    qs.SetScript(s);
    void* h = nullptr;
    HUBWIRE_VTOpenVehiTrack(&h);
    TrackGot got;
    Recorder<Msg> msgs;
    HUBWIRE_VTSetVTrackDataCB(h, &got, &OnTrack);
    HUBWIRE_VTSetVTrackMsgCB(h, &msgs, &OnWorkerMsg);
    HUBWIRE_VTStartVehiTrack(h, "D", nullptr, nullptr, 0, 0, 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items()[0], (Msg{1, 110}));
    EXPECT_EQ(got.records.Size(), 2u);  // the two whole points; the short one and both bombs give nothing
    HUBWIRE_VTCloseVehiTrack(h);
}

}  // namespace
