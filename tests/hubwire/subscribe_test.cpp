// Running-state and alarm subscriptions through relaywire against the
// simulator's subscription side, and the status poll.
#include "HubwireFixture.h"

#include <atomic>
#include <thread>

#include "platform/core/Debug.h"

using namespace hwtest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// One callback call, kept as a copy: idno takes the text at the start of the record up to its
// first zero byte, so an item stays readable after the callback returns.
struct Rec {
    int kind;  // 0 running, 1 extended, 2 alarm
    int length;
    std::string idno;
};
// The running-state callback gets no length, so the 104 stored here is a constant and not a
// measurement; only the alarm callback stores a length it was given.
void OnRunning(const _GPSVehicleState* r, void* u) {
    static_cast<Recorder<Rec>*>(u)->Add({0, 104, reinterpret_cast<const char*>(r)});
}
void OnStateEx(const void* r, void* u) { static_cast<Recorder<Rec>*>(u)->Add({1, 552, static_cast<const char*>(r)}); }
void OnAlarm(const _GPSVehicleAlarm* r, int len, void* u) {
    static_cast<Recorder<Rec>*>(u)->Add({2, len, reinterpret_cast<const char*>(r)});
}

// The zero fill ends the id text and leaves the other fields zero. The id field is 32 bytes wide,
// so n must be at least 32.
fleetsim::Bytes Record(size_t n, const char* idno) {
    fleetsim::Bytes b(n, 0);
    fleetsim::PutText(b.data(), 32, idno);
    return b;
}

// Each test starts logged in. The kind passed to the simulator is 2 for running states and 3 for
// alarms.
class Subscribe : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        Login();
    }
    // Polls for up to 3 s, then reads the count once more, so the result tells whether a
    // subscriber is there at the end of the wait.
    bool WaitUntilSubscribers(int kind) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (sim.SubscriberCount(kind) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return sim.SubscriberCount(kind) > 0;
    }
    // Compares the whole list, so order and duplicates count. An empty list is also what a test
    // may wait for, hence the SubscribeCount check: without it, "nothing subscribed yet" could
    // pass as "subscribed with no devices". It looks at the present state only, so a list that
    // already matches returns at once.
    bool WaitDevices(int kind, std::vector<std::string> want, int realMs) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (std::chrono::steady_clock::now() < until) {
            if (sim.SubscribeCount(kind) > 0 && sim.SubscribedDevices(kind) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};
}  // namespace

TEST_F(Subscribe, RunningStateDeviceSetAndRecordsByLength) {
    CIVRVehiRun* h = nullptr;
    ASSERT_EQ(HUBWIRE_VROpenVehiRun(&h), 0);
    ASSERT_NE(h, nullptr);
    Recorder<Rec> rec;
    HUBWIRE_VRSetRunningCB(h, &rec, &OnRunning);
    HUBWIRE_VRSetStateExDataCB(h, &rec, &OnStateEx);
    // Taken before Start, so that the 900 ms lower bound checked below covers the whole wait for
    // the push worker.
    uint32_t start = platform::GetTickCount();
    ASSERT_EQ(HUBWIRE_VRStartVRChan(h), 0);
    EXPECT_EQ(HUBWIRE_VRStartVRChan(h), 1);
    // relaywire subscribes when its link is up; the push worker hands it the
    // (empty) set about 1 s after Start, which goes out as a second subscribe.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RealMs(5000));
    // Waiting for two subscribes matters: the first one goes out as soon as the link is up and
    // would say nothing about the worker's delay.
    while (sim.SubscribeCount(2) < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(sim.SubscribeCount(2), 2);
    EXPECT_GE(platform::TickDiff(platform::GetTickCount(), start), 900u);
    EXPECT_TRUE(sim.SubscribedDevices(2).empty());
    EXPECT_EQ(sim.SubscribedSession(2), "S-1");

    EXPECT_EQ(HUBWIRE_VRAddDevice(h, 3, "D3"), 0);
    EXPECT_EQ(HUBWIRE_VRAddDevice(h, 1, "D1"), 0);
    EXPECT_EQ(HUBWIRE_VRAddDevice(h, 2, "D2"), 0);
    // Key 2 is already taken, so the call is refused with 1 and the first entry stays: the list
    // awaited next holds D2 and not OTHER.
    EXPECT_EQ(HUBWIRE_VRAddDevice(h, 2, "OTHER"), 1);
    // The devices were added with keys 3, 1, 2 but are expected as D1, D2, D3, so the comparison
    // does not follow the order of adding.
    ASSERT_TRUE(WaitDevices(2, {"D1", "D2", "D3"}, RealMs(5000)));
    EXPECT_EQ(HUBWIRE_VRDelDevice(h, 2), 0);
    EXPECT_EQ(HUBWIRE_VRDelDevice(h, 2), 1);
    ASSERT_TRUE(WaitDevices(2, {"D1", "D3"}, RealMs(5000)));

    ASSERT_EQ(sim.PushRecord(2, Record(104, "D1")), 1);
    // The length alone picks the callback: 104 goes to OnRunning and 552 to OnStateEx, while 748
    // and 103 reach neither. The valid record pushed last shows that the odd lengths do not end
    // the stream.
    sim.PushRecord(2, Record(552, "D3"));
    sim.PushRecord(2, Record(748, "D1"));  // not a running-state length
    sim.PushRecord(2, Record(103, "D1"));
    sim.PushRecord(2, Record(104, "D3"));
    ASSERT_TRUE(rec.WaitCount(3, 3000));
    // WaitCount returns as soon as three items are there. The pause gives a wrongly delivered
    // fourth one time to arrive, so that the exact size check can catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto items = rec.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, 0);
    EXPECT_EQ(items[0].idno, "D1");
    EXPECT_EQ(items[1].kind, 1);
    EXPECT_EQ(items[2].idno, "D3");

    EXPECT_EQ(HUBWIRE_VRStopVRChan(h), 0);
    EXPECT_EQ(HUBWIRE_VRStopVRChan(h), 1);
    EXPECT_EQ(HUBWIRE_VRCloseVehiRun(h), 0);
}

TEST_F(Subscribe, AlarmDeviceListAndLengths) {
    CIVAVehiAlarm* h = nullptr;
    ASSERT_EQ(HUBWIRE_VAOpenVehiAlarm(&h), 0);
    Recorder<Rec> rec;
    HUBWIRE_VASetAlarmInfoCB(h, &rec, &OnAlarm);
    // The list is an array of 32-byte slots with the ids at offsets 0 and 32. The initializer
    // zeroes the rest of the array, and the 3 bytes copied for A2 include its ending zero.
    char devs[64] = "A1";
    std::memcpy(devs + 32, "A2", 3);
    EXPECT_EQ(HUBWIRE_VASetAlarmDevice(h, devs, 2), 0);
    EXPECT_EQ(HUBWIRE_VAStartVAChan(h), 0);
    // The library adds the @@NOTIFY_EVENT@@ entry itself, after the devices named by the caller.
    ASSERT_TRUE(WaitDevices(3, {"A1", "A2", "@@NOTIFY_EVENT@@"}, 3000));
    // A count of 0 leaves the notify entry alone in the list, while the null list with -1 below
    // removes that too and subscribes to nothing. The two must not be treated alike.
    EXPECT_EQ(HUBWIRE_VASetAlarmDevice(h, devs, 0), 0);
    ASSERT_TRUE(WaitDevices(3, {"@@NOTIFY_EVENT@@"}, 3000));
    EXPECT_EQ(HUBWIRE_VASetAlarmDevice(h, nullptr, -1), 0);
    ASSERT_TRUE(WaitDevices(3, {}, 3000));

    // 748 is the shortest alarm taken: 747 is dropped, and so is the running-state length 104.
    // Longer records pass with their own length, as the 900-byte one shows.
    sim.PushRecord(3, Record(747, "A1"));
    sim.PushRecord(3, Record(104, "A1"));
    sim.PushRecord(3, Record(748, "A1"));
    sim.PushRecord(3, Record(900, "A2"));
    ASSERT_TRUE(rec.WaitCount(2, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto items = rec.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].length, 748);
    EXPECT_EQ(items[1].length, 900);
    EXPECT_EQ(items[1].idno, "A2");
    EXPECT_EQ(HUBWIRE_VAStopVAChan(h), 0);
    EXPECT_EQ(HUBWIRE_VACloseVehiAlarm(h), 0);
}

TEST_F(Subscribe, ReloginSubscribesAgainWithTheNewSession) {
    CIVRVehiRun* h = nullptr;
    ASSERT_EQ(HUBWIRE_VROpenVehiRun(&h), 0);
    HUBWIRE_VRAddDevice(h, 1, "D1");
    ASSERT_EQ(HUBWIRE_VRStartVRChan(h), 0);
    ASSERT_TRUE(WaitDevices(2, {"D1"}, RealMs(5000)));
    EXPECT_EQ(sim.SubscribedSession(2), "S-1");
    fleetsim::LoginScript s2;
    s2.session = "S-2";
    // Set before the logout notice, so that the login which follows it is answered with S-2.
    sim.SetLogin(s2);
    ASSERT_TRUE(sim.Notify(6));  // logged out by the server; logs in again
    // The login in SetUp gave the first message; the logout and the new login bring the count to
    // three.
    ASSERT_TRUE(loginMsgs.WaitCount(3, RealMs(40000)));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The login message may come before the subscription has been renewed, so the session is
    // polled separately.
    while (sim.SubscribedSession(2) != "S-2" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.SubscribedSession(2), "S-2");
    // The device set outlives the login: D1 was added once, under S-1, and is not added again.
    EXPECT_EQ(sim.SubscribedDevices(2), std::vector<std::string>{"D1"});
    HUBWIRE_VRCloseVehiRun(h);
}

TEST_F(Subscribe, LinkDroppedByTheServerComesBack) {
    CIVAVehiAlarm* h = nullptr;
    ASSERT_EQ(HUBWIRE_VAOpenVehiAlarm(&h), 0);
    Recorder<Rec> rec;
    HUBWIRE_VASetAlarmInfoCB(h, &rec, &OnAlarm);
    HUBWIRE_VASetAlarmDevice(h, nullptr, 0);
    ASSERT_EQ(HUBWIRE_VAStartVAChan(h), 0);
    ASSERT_TRUE(WaitDevices(3, {"@@NOTIFY_EVENT@@"}, 3000));
    // The list is the same before and after the loss, so only a higher subscribe count proves that
    // the link came back.
    int before = sim.SubscribeCount(3);
    sim.DropSubscriptionLinks();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RealMs(30000));
    while (sim.SubscribeCount(3) == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(sim.SubscribeCount(3), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Neither the callback nor the device list is set again after the loss; the record must arrive
    // through the handle as it was.
    sim.PushRecord(3, Record(748, "X"));
    EXPECT_TRUE(rec.WaitCount(1, 3000));
    HUBWIRE_VACloseVehiAlarm(h);
}

// --- resuming across lost links and re-logins ------------------------------------------

namespace {
// Copies the full 104 bytes, so that the test can compare content and order with what the
// simulator sent.
void OnRunningBytes(const _GPSVehicleState* r, void* u) {
    auto* p = reinterpret_cast<const uint8_t*>(r);
    static_cast<Recorder<fleetsim::Bytes>*>(u)->Add(fleetsim::Bytes(p, p + 104));
}
void OnAlarmBytes(const _GPSVehicleAlarm* r, int len, void* u) {
    auto* p = reinterpret_cast<const uint8_t*>(r);
    static_cast<Recorder<fleetsim::Bytes>*>(u)->Add(fleetsim::Bytes(p, p + len));
}
// The number sits at offset 40, behind the 32-byte id, and takes 4 bytes, so n must be at least
// 44. Numbers() reads it back from the same offset.
fleetsim::Bytes Numbered(size_t n, uint32_t number) {
    fleetsim::Bytes b = Record(n, "D1");
    fleetsim::PutU32(&b[40], number);
    return b;
}
std::vector<fleetsim::Bytes> SentBytes(const std::vector<fleetsim::SentRecord>& sent) {
    std::vector<fleetsim::Bytes> out;
    for (const auto& r : sent) out.push_back(r.record);
    return out;
}

// The alarm subscription of every device, its items recorded as bytes, and the
// numbers the recorded items carry.
class AlarmResume : public Subscribe {
protected:
    // The callback and the list are set before Start, so no early alarm is missed. Waiting for the
    // list and then for a subscriber lets a test push as soon as this returns.
    void OpenAllAlarms() {
        ASSERT_EQ(HUBWIRE_VAOpenVehiAlarm(&h), 0);
        HUBWIRE_VASetAlarmInfoCB(h, &rec, &OnAlarmBytes);
        HUBWIRE_VASetAlarmDevice(h, nullptr, 0);
        ASSERT_EQ(HUBWIRE_VAStartVAChan(h), 0);
        ASSERT_TRUE(WaitDevices(3, {"@@NOTIFY_EVENT@@"}, 3000));
        ASSERT_TRUE(WaitUntilSubscribers(3));
    }
    // Items [from, to) pushed while the link is held off, then the link let back.
    void PushWhileAway(uint32_t from, uint32_t to) {
        // Silence comes before the drop, otherwise the client could be back before the pushes are
        // done. The second drop ends a link made during the silence, so that the client connects
        // anew to a simulator that answers. PushWhileAway(2, 22) pushes the 20 items numbered 2 to
        // 21.
        sim.SetSubscriptionSilent(true);
        sim.DropSubscriptionLinks();
        for (uint32_t i = from; i < to; ++i) sim.PushRecord(3, Numbered(748, i));
        sim.SetSubscriptionSilent(false);
        sim.DropSubscriptionLinks();
    }
    std::vector<uint32_t> Numbers() {
        std::vector<uint32_t> numbers;
        for (const auto& a : rec.Items()) numbers.push_back(fleetsim::GetU32(&a[40]));
        return numbers;
    }
    // Closes the handle before the base class tears down and while rec, whose address the callback
    // holds, still exists. h stays null when the open call was never reached.
    void TearDown() override {
        if (h) HUBWIRE_VACloseVehiAlarm(h);
        Subscribe::TearDown();
    }
    CIVAVehiAlarm* h = nullptr;
    Recorder<fleetsim::Bytes> rec;
};
}  // namespace

TEST_F(Subscribe, ReloginWithANewSessionAndALostLinkLoseNothing) {
    // Switched on before the first push, because the final comparison needs the simulator's copy
    // of the whole stream.
    sim.KeepSentRecords(true);
    sim.SetRequireIssuedSession(true);
    CIVRVehiRun* h = nullptr;
    ASSERT_EQ(HUBWIRE_VROpenVehiRun(&h), 0);
    Recorder<fleetsim::Bytes> rec;
    HUBWIRE_VRSetRunningCB(h, &rec, &OnRunningBytes);
    HUBWIRE_VRAddDevice(h, 1, "D1");
    ASSERT_EQ(HUBWIRE_VRStartVRChan(h), 0);
    ASSERT_TRUE(WaitDevices(2, {"D1"}, 3000));
    std::atomic<bool> relogin{false};
    // Pushes 40 batches of 50, numbered 0 to 1999 without a break: batch 10 starts at 10 * 50 =
    // 500. The flag goes up after that batch, with 550 records pushed and 29 batches to come, so
    // the logout and the link loss fall into running traffic.
    std::thread feed([&] {
        for (uint32_t b = 0; b < 40; ++b) {
            std::vector<fleetsim::Bytes> batch;
            for (uint32_t i = 0; i < 50; ++i) batch.push_back(Numbered(104, b * 50 + i));
            sim.PushRecords(2, batch);
            if (b == 10) relogin = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    while (!relogin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fleetsim::LoginScript s2;
    s2.session = "S-2";
    sim.SetLogin(s2);
    ASSERT_TRUE(sim.Notify(6));  // logged out by the server; logs in again with a new session
    sim.DropSubscriptionLinks();
    feed.join();
    ASSERT_TRUE(loginMsgs.WaitCount(3, 5000));
    ASSERT_TRUE(rec.WaitCount(2000, 10000));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (sim.SubscribedSession(2) != "S-2" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.SubscribedSession(2), "S-2");
    // Leaves time for a record delivered twice to show up; the wait for 2000 items alone would not
    // see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // In order, nothing missing, nothing twice, no gap reported.
    EXPECT_EQ(rec.Items(), SentBytes(sim.SentRecords(2)));
    // Still one stream after the new session and the lost link: the subscription went on where it
    // was and did not start afresh.
    EXPECT_EQ(sim.StreamCount(2), 1u);
    for (int m : loginMsgs.Items()) EXPECT_NE(m, HUBWIRE_LOGINMSG_RUNNING_GAP);
    HUBWIRE_VRCloseVehiRun(h);
}

TEST_F(AlarmResume, GapReachesTheHostAsALoginMessage) {
    sim.SetSubscriptionBacklog(5, 120000);
    OpenAllAlarms();
    for (uint32_t i = 0; i < 2; ++i) sim.PushRecord(3, Numbered(748, i));
    ASSERT_TRUE(rec.WaitCount(2, 3000));
    // Held off while 20 alarms come; the backlog keeps the last 5.
    PushWhileAway(2, 22);
    // Message 0 is the login from SetUp, so the gap is message 1.
    ASSERT_TRUE(loginMsgs.WaitCount(2, 5000));  // after the retry interval: the second loss came soon
    EXPECT_EQ(loginMsgs.Items()[1], HUBWIRE_LOGINMSG_ALARM_GAP);
    // Of the 20 alarms pushed while away the backlog of 5 keeps numbers 17 to 21, so 20 - 5 = 15
    // are missed. With the two received earlier that makes 7 items.
    EXPECT_TRUE(platform::DebugTraceContains(L"15 records missed"));
    ASSERT_TRUE(rec.WaitCount(7, 3000));
    EXPECT_EQ(Numbers(), (std::vector<uint32_t>{0, 1, 17, 18, 19, 20, 21}));
}

// Only records already written count against the sent bound: those pushed while the
// link was away are all replayed on the resume, with no gap, although the sent ones
// before them were let go.
TEST_F(AlarmResume, SentRecordsBoundKeepsWhatWasNotWritten) {
    sim.SetSubscriptionSentHeld(3);
    OpenAllAlarms();
    // All 8 must be received before the link goes, so that they count as written. The 14 pushed
    // afterwards exceed the bound of 3 and must still all come, 8 + 14 = 22.
    for (uint32_t i = 0; i < 8; ++i) sim.PushRecord(3, Numbered(748, i));
    ASSERT_TRUE(rec.WaitCount(8, 3000));
    PushWhileAway(8, 22);
    ASSERT_TRUE(rec.WaitCount(22, 8000));
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 22; ++i) expected.push_back(i);
    EXPECT_EQ(Numbers(), expected);
    for (int m : loginMsgs.Items()) EXPECT_NE(m, HUBWIRE_LOGINMSG_ALARM_GAP);
}

// --- status poll ------------------------------------------------------------------------

namespace {
// One status callback, copied. The tick is taken inside the callback, so the interval check does
// not depend on when the test thread wakes up.
struct Poll {
    int count;
    std::vector<std::string> idnos;
    std::string block;
    uint32_t tick;
};
// The records lie one after another, 104 bytes each, with the id first. A null block becomes an
// empty string; any other must hold at least 5 bytes, since exactly 5 are copied without looking
// for an end.
void OnStatus(const _GPSVehicleState* records, const void* block, int count, void* u) {
    Poll p{count, {}, block ? std::string(static_cast<const char*>(block), 5) : std::string(), platform::GetTickCount()};
    for (int i = 0; i < count; ++i) p.idnos.push_back(reinterpret_cast<const char*>(records) + 104 * i);
    static_cast<Recorder<Poll>*>(u)->Add(p);
}
}  // namespace

TEST_F(Subscribe, StatusPollEveryFiveMinutes) {
    CIVSVehiStatus* h = nullptr;
    ASSERT_EQ(HUBWIRE_VSOpenVehiStatus(&h), 0);
    Recorder<Poll> rec;
    HUBWIRE_VSSetStatusCB(h, &rec, &OnStatus);
    // Three 32-byte slots. The copies leave out the ending zeros, which the zeroed array supplies.
    char devs[96] = {};
    std::memcpy(devs, "V1", 2);
    std::memcpy(devs + 32, "V2", 2);
    std::memcpy(devs + 64, "V3", 2);
    HUBWIRE_VSSetStatusDevice(h, devs, 3);
    uint32_t start = platform::GetTickCount();
    ASSERT_EQ(HUBWIRE_VSStartVSChan(h), 0);
    EXPECT_EQ(HUBWIRE_VSStartVSChan(h), 1);
    ASSERT_TRUE(rec.WaitCount(1, RealMs(400000)));
    Poll p = rec.Items()[0];
    // The first poll comes one full interval after Start and not at once: between 300000 and
    // 320000 ticks, five minutes plus at most 20 s.
    EXPECT_GE(platform::TickDiff(p.tick, start), 300000u);
    EXPECT_LE(platform::TickDiff(p.tick, start), 320000u);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.idnos, (std::vector<std::string>{"V1", "V2", "V3"}));
    EXPECT_EQ(p.block, "BLOCK");
    auto reqs = sim.Log().Select(Is(Transport::Tcp, 2, 13));
    ASSERT_EQ(reqs.size(), 1u);
    // The request is a 4-byte count, 4 zero bytes and the device list as the caller gave it: 8 + 3
    // * 32 = 104 bytes.
    ASSERT_EQ(reqs[0].payloadSize(), 8u + 96u);
    EXPECT_EQ(U32(reqs[0].payload()), 3u);
    EXPECT_EQ(U32(reqs[0].payload() + 4), 0u);
    EXPECT_EQ(std::memcmp(reqs[0].payload() + 8, devs, 96), 0);
    EXPECT_EQ(reqs[0].head.session, "S-1");

    // A short reply hands on only the whole records, without a block.
    fleetsim::StatusScript s;
    // One of the three records is left out of the reply, so the callback gets a count of 2.
    s.missingRecords = 1;
    s.block = "";
    s.result = 3;  // the result byte does not stop the hand-over
    sim.SetStatus(s);
    ASSERT_TRUE(rec.WaitCount(2, RealMs(400000)));
    EXPECT_EQ(rec.Items()[1].count, 2);
    EXPECT_EQ(rec.Items()[1].block, "");
    EXPECT_EQ(HUBWIRE_VSStopVSChan(h), 0);
    EXPECT_EQ(HUBWIRE_VSStopVSChan(h), 1);
    EXPECT_EQ(HUBWIRE_VSCloseVehiStatus(h), 0);
}

TEST_F(Subscribe, StatusPollWithEmptyListSendsNothingAndStopEndsAHeldExchange) {
    CIVSVehiStatus* h = nullptr;
    ASSERT_EQ(HUBWIRE_VSOpenVehiStatus(&h), 0);
    ASSERT_EQ(HUBWIRE_VSStartVSChan(h), 0);
    // Longer than the five-minute interval, so a poll has come due by now and was skipped because
    // the list is empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(320000)));
    EXPECT_EQ(sim.Log().Count(Is(Transport::Tcp, 2, 13)), 0u);
    fleetsim::StatusScript hold;
    hold.mode = fleetsim::StatusScript::Mode::Hold;
    // Must be set before the device goes in, because the request follows soon after and has to
    // meet a server that holds its answer back.
    sim.SetStatus(hold);
    char dev[32] = "V1";
    uint32_t setAt = platform::GetTickCount();
    HUBWIRE_VSSetStatusDevice(h, dev, 1);
    ASSERT_TRUE(sim.Log().WaitFor(Is(Transport::Tcp, 2, 13), 1, RealMs(10000)));
    // Once a device is there, the overdue poll goes out within 6000 ticks and does not wait for
    // another five minutes.
    EXPECT_LE(platform::TickDiff(sim.Log().Select(Is(Transport::Tcp, 2, 13))[0].tick, setAt), 6000u);
    // The request has been seen and its answer is held, so Stop meets an exchange in progress. It
    // has to break that off within 500 ms of real time, measured on the steady clock and not in
    // platform ticks.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(HUBWIRE_VSStopVSChan(h), 0);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, 500);
    EXPECT_EQ(HUBWIRE_VSCloseVehiStatus(h), 0);
}
