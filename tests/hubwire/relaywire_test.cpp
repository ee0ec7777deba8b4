// relaywire on its own against the simulator's subscription side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/relaywire/relaywire.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"

namespace {
template <typename F>
bool WaitUntil(F done, int realMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Relaywire : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::SetScale(100);
        ASSERT_TRUE(sim.Start());
        RELAYWIRE_Initialize(1);
        RELAYWIRE_SetSession("S-9");
        ASSERT_EQ(RELAYWIRE_OpenSubscribe(&handle, 2), 0);
        ASSERT_NE(handle, 0);
        RELAYWIRE_SetSubsServer(handle, "127.0.0.1", sim.Port());
    }
    void TearDown() override {
        EXPECT_EQ(RELAYWIRE_UnInitialize(), 0);
        EXPECT_EQ(RELAYWIRE_UnInitialize(), 0);
        sim.Stop();
        platform::testclock::Reset();
    }
    fleetsim::PlatformServer sim;
    int handle = 0;
};

struct StopInside {
    int handle;
    std::atomic<int> calls{0};
};
int StopFromCallback(int, const void*, int, int, void* user) {
    auto* s = static_cast<StopInside*>(user);
    s->calls++;
    RELAYWIRE_StopWork(s->handle);  // must not wait for itself
    return 0;
}
}  // namespace

TEST_F(Relaywire, DeviceSetsArraysAndBounds) {
    void* array = nullptr;
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, 0), 1);
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, -3), 1);
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(999999, &array, 1), 1);
    ASSERT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, 2), 0);
    auto* entries = static_cast<RELAYWIRE_DEVINFO*>(array);
    std::memcpy(entries[0].szDevIDNO, "D1", 3);
    std::memset(entries[1].szDevIDNO, 'X', 32);  // unterminated: cut to 31 characters
    RELAYWIRE_DEVINFO foreign[1] = {};
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, foreign, 1), 1);  // not an array of this handle
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, nullptr, 3), 1);
    ASSERT_EQ(RELAYWIRE_SetSubsDevice(handle, array, 2), 0);
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, array, 2), 1);  // already taken over
    ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
    EXPECT_EQ(RELAYWIRE_StartWork(handle), 1);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscribeCount(2) > 0; }, 3000));
    EXPECT_EQ(sim.SubscribedDevices(2), (std::vector<std::string>{"D1", std::string(31, 'X')}));
    EXPECT_EQ(sim.SubscribedSession(2), "S-9");
    RELAYWIRE_SetSession("S-10");
    EXPECT_TRUE(WaitUntil([&] { return sim.SubscribedSession(2) == "S-10"; }, 3000));
    EXPECT_EQ(RELAYWIRE_StopWork(handle), 0);
    EXPECT_EQ(RELAYWIRE_StopWork(handle), 1);
    EXPECT_EQ(RELAYWIRE_CloseSubscribe(handle), 0);
    EXPECT_EQ(RELAYWIRE_CloseSubscribe(handle), 1);
}

TEST_F(Relaywire, StopFromInsideTheCallbackAndMalformedFrames) {
    StopInside s;
    s.handle = handle;
    RELAYWIRE_SetSubsDataCB(handle, &s, &StopFromCallback);
    ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    // Broken framing closes the link; it comes back and records flow again.
    sim.PushRaw(2, fleetsim::Bytes(100, 0x55));
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscribeCount(2) >= 2; }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    sim.PushRecord(2, fleetsim::Bytes(104, 1));
    ASSERT_TRUE(WaitUntil([&] { return s.calls.load() == 1; }, 3000));
    // The worker ended after its callback asked it to; a new start works.
    sim.PushRecord(2, fleetsim::Bytes(104, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.calls.load(), 1);
    EXPECT_EQ(RELAYWIRE_StartWork(handle), 0);
}

// --- resuming after a lost link ---------------------------------------------------

namespace {
using fleetsim::Bytes;

// What the data callback got: records in order, and gap notices.
struct Got {
    std::mutex mutex;
    std::vector<Bytes> records;
    std::vector<uint64_t> gaps;
    size_t Records() {
        std::lock_guard<std::mutex> l(mutex);
        return records.size();
    }
};
int Collect(int, const void* record, int length, int notice, void* user) {
    auto* g = static_cast<Got*>(user);
    std::lock_guard<std::mutex> l(g->mutex);
    if (notice == RELAYWIRE_NOTICE_GAP) g->gaps.push_back(*static_cast<const uint64_t*>(record));
    else g->records.emplace_back(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + length);
    return 0;
}

// A 104-byte running state tagged with its number.
Bytes Tagged(uint32_t tag) {
    Bytes b(104, 0);
    fleetsim::PutText(b.data(), 32, "D1");
    fleetsim::PutU32(&b[32], tag);
    return b;
}
std::vector<Bytes> Burst(uint32_t from, uint32_t n) {
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(Tagged(from + i));
    return out;
}

// A record message as the server frames it: the u64 sequence, then the record.
Bytes SequencedRecord(uint64_t seq, const Bytes& record) {
    Bytes p(8, 0);
    std::memcpy(p.data(), &seq, 8);
    p.insert(p.end(), record.begin(), record.end());
    return fleetsim::MakeMessage(9, 3, 0, 0, "", p);
}

// The sent log of one stream with sequences 1..n, and the records of the
// sequences that `keep` accepts, in order.
std::vector<Bytes> SentOfOneStream(const std::vector<fleetsim::SentRecord>& sent,
                                   const std::function<bool(uint64_t)>& keep = nullptr) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].stream, sent[0].stream);
        EXPECT_EQ(sent[i].sequence, i + 1);
        if (!keep || keep(sent[i].sequence)) out.push_back(sent[i].record);
    }
    return out;
}

std::vector<uint32_t> SubscribeTicks(fleetsim::PlatformServer& sim) {
    std::vector<uint32_t> ticks;
    for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Subscribe, 9, 1))) ticks.push_back(r.tick);
    return ticks;
}

class Resume : public Relaywire {
protected:
    void SetUp() override {
        Relaywire::SetUp();
        sim.KeepSentRecords(true);
        platform::DebugTraceClear();
        RELAYWIRE_SetSubsDataCB(handle, &got, &Collect);
        ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
        ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    }
    bool WaitRecords(size_t n, int realMs = 5000) {
        return WaitUntil([&] { return got.Records() >= n; }, realMs);
    }
    Got got;
};
}  // namespace

TEST_F(Resume, LinkDroppedInTheMiddleOfABurst) {
    uint32_t firstDrop = 0;
    for (uint32_t b = 0; b < 20; ++b) {
        if (b == 10) {
            const uint32_t dropped = firstDrop = platform::GetTickCount();
            sim.DropSubscriptionLinks();
            ASSERT_TRUE(WaitUntil([&] { return SubscribeTicks(sim).size() >= 2; }, 3000));
            // The first attempt after a lost link goes out at once, not after
            // the 10 s retry interval: the client sees the loss after
            // `dropped`, so an attempt that waited the interval arrives 10 s
            // or more after it, however slow the machine.
            EXPECT_LT(platform::TickDiff(SubscribeTicks(sim)[1], dropped), 10000u);
            ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
        } else if (b == 11) {
            // A second loss soon after waits the retry interval; the records
            // of the wait go to the backlog.
            const uint32_t dropped = platform::GetTickCount();
            sim.DropSubscriptionLinks();
            ASSERT_TRUE(WaitUntil([&] { return SubscribeTicks(sim).size() >= 3; }, 3000));
            if (platform::TickDiff(dropped, firstDrop) < 8000)  // else the machine was too slow to tell
                EXPECT_GE(platform::TickDiff(SubscribeTicks(sim)[2], dropped), 10000u);
        }
        ASSERT_EQ(sim.PushRecords(2, Burst(b * 250, 250)), 1);
    }
    ASSERT_TRUE(WaitRecords(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> l(got.mutex);
        EXPECT_EQ(got.records, SentOfOneStream(sim.SentRecords(2)));  // in order, nothing missing, nothing twice
        EXPECT_TRUE(got.gaps.empty());
    }
    EXPECT_EQ(sim.StreamCount(2), 1u);
    // Stopping ends the stream at the server.
    EXPECT_EQ(RELAYWIRE_StopWork(handle), 0);
    EXPECT_TRUE(WaitUntil([&] { return sim.StreamCount(2) == 0; }, 3000));
}

TEST_F(Resume, SilentServerPastTheSilenceTimeOut) {
    // The link closed for silence, and maybe a next one whose subscribe the
    // silent server never answers: up to two minutes without records, inside
    // the backlog.
    sim.SetSubscriptionBacklog(1000, 300000);
    ASSERT_EQ(sim.PushRecords(2, Burst(0, 100)), 1);
    ASSERT_TRUE(WaitRecords(100));
    sim.SetSubscriptionSilent(true);
    const uint32_t silent = platform::GetTickCount();
    ASSERT_EQ(sim.PushRecords(2, Burst(100, 100)), 1);  // kept, not sent
    ASSERT_TRUE(WaitUntil([] { return platform::DebugTraceContains(L"server silent"); }, 5000));
    EXPECT_GE(platform::TickDiff(platform::GetTickCount(), silent), 60000u - 10000u);
    EXPECT_EQ(got.Records(), 100u);
    sim.SetSubscriptionSilent(false);
    ASSERT_EQ(sim.PushRecords(2, Burst(200, 100)), 1);
    ASSERT_TRUE(WaitRecords(300, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> l(got.mutex);
    EXPECT_EQ(got.records, SentOfOneStream(sim.SentRecords(2)));
    EXPECT_TRUE(got.gaps.empty());
}

TEST_F(Resume, LoginAfterASilentSpellResumesAtOnceAndInOrder) {
    // The subscribe of the link made while the server was silent is never
    // answered. The login that follows the spell gets the same session back;
    // the stream must resume then, not a minute later when the unanswered
    // subscribe times out: a status poll of the new login would otherwise
    // show newer states than the records still held in the backlog.
    ASSERT_EQ(sim.PushRecords(2, Burst(0, 100)), 1);
    ASSERT_TRUE(WaitRecords(100));
    sim.SetSubscriptionSilent(true);
    ASSERT_EQ(sim.PushRecords(2, Burst(100, 100)), 1);  // kept, not sent
    ASSERT_TRUE(WaitUntil([&] { return SubscribeTicks(sim).size() >= 2; }, 5000));
    const uint32_t unanswered = SubscribeTicks(sim)[1];
    sim.SetSubscriptionSilent(false);
    ASSERT_EQ(sim.PushRecords(2, Burst(200, 100)), 1);
    const uint32_t login = platform::GetTickCount();
    RELAYWIRE_SetSession("S-9");
    ASSERT_TRUE(WaitRecords(300, 5000));
    const uint32_t delivered = platform::GetTickCount();
    if (platform::TickDiff(login, unanswered) < 10000)  // else the machine was too slow to tell
        EXPECT_LT(platform::TickDiff(delivered, login), 40000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> l(got.mutex);
    EXPECT_EQ(got.records, SentOfOneStream(sim.SentRecords(2)));
    EXPECT_TRUE(got.gaps.empty());
}

TEST_F(Resume, BacklogTooShortForTheOutageReportsTheExactGap) {
    sim.SetSubscriptionBacklog(50, 120000);
    ASSERT_EQ(sim.PushRecords(2, Burst(0, 10)), 1);
    ASSERT_TRUE(WaitRecords(10));
    // The server holds the client off (silent, then the links dropped) while
    // 200 records come: the backlog keeps the last 50.
    sim.SetSubscriptionSilent(true);
    sim.DropSubscriptionLinks();
    ASSERT_EQ(sim.PushRecords(2, Burst(10, 200)), 1);
    ASSERT_TRUE(WaitUntil([&] { return SubscribeTicks(sim).size() >= 2; }, 3000));
    sim.SetSubscriptionSilent(false);
    sim.DropSubscriptionLinks();
    ASSERT_TRUE(WaitRecords(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> l(got.mutex);
    // Records 1..10, then the 50 the backlog still held: the replay is bounded
    // by the backlog, and the 150 in between are reported, not lost silently.
    EXPECT_EQ(got.records, SentOfOneStream(sim.SentRecords(2), [](uint64_t q) { return q <= 10 || q > 160; }));
    EXPECT_EQ(got.gaps, std::vector<uint64_t>{150});
    EXPECT_TRUE(platform::DebugTraceContains(L"150 records missed"));
}

TEST_F(Resume, BadSequencesFromTheServerAreRefused) {
    ASSERT_EQ(sim.PushRecords(2, Burst(0, 3)), 1);
    ASSERT_TRUE(WaitRecords(3));
    struct Case {
        const char* what;
        Bytes raw;
        const wchar_t* trace;
        bool relinks;
    };
    const Case cases[] = {
        {"backwards", SequencedRecord(2, Tagged(900)), L"dropped record 2", false},
        {"jump", SequencedRecord(1000, Tagged(901)), L"sequence jumped", true},
        {"no sequence", fleetsim::MakeMessage(9, 3, 0, 0, "", Bytes(4, 0)), L"record without its sequence", true},
        {"short answer", fleetsim::MakeMessage(9, 2, 0, 0, "", Bytes(5, 0)), L"malformed subscribe answer", true},
    };
    uint32_t tag = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DebugTraceClear();
        const size_t links = SubscribeTicks(sim).size();
        ASSERT_EQ(sim.PushRaw(2, c.raw), 1);
        ASSERT_TRUE(WaitUntil([&] { return platform::DebugTraceContains(c.trace); }, 3000));
        if (c.relinks) {
            ASSERT_TRUE(WaitUntil([&] { return SubscribeTicks(sim).size() > links; }, 3000));
            ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
        }
        // Resumed where it stopped: the next genuine records follow in order.
        ASSERT_EQ(sim.PushRecords(2, Burst(tag, 2)), 1);
        tag += 2;
        ASSERT_TRUE(WaitRecords(tag, 12000));
        // The quick reconnect is due again after the retry interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(10000 / 100 + 10));
    }
    std::lock_guard<std::mutex> l(got.mutex);
    EXPECT_EQ(got.records, SentOfOneStream(sim.SentRecords(2)));
    EXPECT_TRUE(got.gaps.empty());
}

// --- the server side of resuming, against a raw peer --------------------------------

namespace {
// One subscribe on a new connection; the answer's result and payload.
struct Answer {
    int result = -1;
    uint64_t stream = 0, next = 0, missed = 0;
};
Answer RawSubscribe(uint16_t port, uint32_t kind, uint64_t stream, uint64_t last, int* keepFd = nullptr,
                    size_t trailer = 16) {
    Answer a;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
        Bytes p(8 + trailer, 0);
        fleetsim::PutU32(&p[0], kind);
        if (trailer >= 16) {
            std::memcpy(&p[8], &stream, 8);
            std::memcpy(&p[16], &last, 8);
        }
        Bytes m = fleetsim::MakeMessage(9, 1, 1, 0, "S-9", p);
        fleetsim::WriteAll(fd, m.data(), m.size());
        uint8_t head[48];
        if (recv(fd, head, sizeof(head), MSG_WAITALL) == 48) {
            a.result = head[4];
            uint8_t body[24];
            if (fleetsim::GetU32(head + 8) == 72 && recv(fd, body, 24, MSG_WAITALL) == 24) {
                std::memcpy(&a.stream, body, 8);
                std::memcpy(&a.next, body + 8, 8);
                std::memcpy(&a.missed, body + 16, 8);
            }
        }
    }
    if (keepFd) *keepFd = fd;
    else close(fd);
    return a;
}
}  // namespace

TEST_F(Relaywire, AChangeWaitsForTheAnswerThatNamesTheStream) {
    // A device change while the first subscribe waits for its answer goes out
    // with the stream the answer names, never as a second new stream on the
    // same link: the server never answers here, so the link ends for that
    // and its subscribes can be counted.
    platform::DebugTraceClear();
    sim.SetSubscriptionSilent(true);
    ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return !SubscribeTicks(sim).empty(); }, 3000));
    void* array = nullptr;
    ASSERT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, 1), 0);
    std::memcpy(static_cast<RELAYWIRE_DEVINFO*>(array)[0].szDevIDNO, "D1", 3);
    ASSERT_EQ(RELAYWIRE_SetSubsDevice(handle, array, 1), 0);
    ASSERT_TRUE(WaitUntil([] { return platform::DebugTraceContains(L"link closed"); }, 5000));
    sim.SetSubscriptionSilent(false);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscribedDevices(2) == std::vector<std::string>{"D1"}; }, 5000));
    const auto subscribes = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Subscribe, 9, 1));
    size_t onFirstLink = 0;
    for (const auto& r : subscribes) onFirstLink += r.connection == subscribes[0].connection;
    EXPECT_EQ(onFirstLink, 1u);
    EXPECT_EQ(sim.StreamCount(2), 1u);
}

TEST_F(Relaywire, ServerRefusesResumesItCannotHonour) {
    int holder = -1;
    Answer first = RawSubscribe(sim.Port(), 2, 0, 0, &holder);
    ASSERT_EQ(first.result, 0);
    ASSERT_NE(first.stream, 0u);
    EXPECT_EQ(first.next, 1u);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    sim.PushRecords(2, std::vector<Bytes>(3, Bytes(104, 7)));
    struct Case {
        const char* what;
        uint32_t kind;
        uint64_t stream, last;
        size_t trailer;
        int result;
    };
    const Case cases[] = {
        {"a sequence it never sent", 2, first.stream, 1000, 16, 3},
        {"an unknown stream", 2, first.stream ^ 0x5A5A, 0, 16, 3},
        {"a stream of another kind", 3, first.stream, 0, 16, 3},
        {"a resume point cut short", 2, 0, 0, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RawSubscribe(sim.Port(), c.kind, c.stream, c.last, nullptr, c.trailer).result, c.result);
    }
    // A resume from the start replays what is held, once; an end from a link
    // that does not hold the stream is ignored.
    int taker = -1;
    Answer again = RawSubscribe(sim.Port(), 2, first.stream, 0, &taker);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.stream, first.stream);
    EXPECT_EQ(again.next, 1u);
    EXPECT_EQ(again.missed, 0u);
    Bytes end = fleetsim::MakeMessage(9, 7, 2, 0, "S-9", &first.stream, 8);
    fleetsim::WriteAll(holder, end.data(), end.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.StreamCount(2), 1u);
    fleetsim::WriteAll(taker, end.data(), end.size());
    EXPECT_TRUE(WaitUntil([&] { return sim.StreamCount(2) == 0; }, 3000));
    close(holder);
    close(taker);
}

TEST_F(Relaywire, DefaultBacklogHoldsAMinuteOfTenThousandVehicles) {
    Answer first = RawSubscribe(sim.Port(), 2, 0, 0);  // the link closes at once: a stream without a link
    ASSERT_EQ(first.result, 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) == 0; }, 3000));
    // One report of every vehicle each second, for 60 s of the platform clock.
    const std::vector<Bytes> second(10000, Bytes(104, 1));
    for (int s = 0; s < 60; ++s) {
        ASSERT_EQ(sim.PushRecords(2, second), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // 1 s of ticks
    }
    Answer resumed = RawSubscribe(sim.Port(), 2, first.stream, 0);
    EXPECT_EQ(resumed.result, 0);
    EXPECT_EQ(resumed.next, 1u);
    EXPECT_EQ(resumed.missed, 0u);
}
