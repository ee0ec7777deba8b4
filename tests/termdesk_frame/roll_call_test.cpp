// Roll call through the real hubwire: the bytes on the wire, one pass for
// requests that come close together, the host callback, and a steady stream
// of requests that is still sent.
#include "RoadFixture.h"

#include "termdesk/frame/DlgCallName.h"

using namespace roadtest;

namespace {
struct Answer {
    int result;
    std::string dev;
    std::string content;
};
std::vector<Answer> g_answers;
// The pacing rules are checked to a few hundred ticks at the server, and a
// request's way there (the UI thread's timer, a worker, the HTTP exchange)
// takes real time: at the road's usual 20x a stall of 20 ms on a loaded
// machine is 400 ticks. These tests run the clock slower, so such a stall
// counts for few ticks, and slower still under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr double kRollCallScale = 2.0;
#else
constexpr double kRollCallScale = 4.0;
#endif

void OnCallName(int result, const CommandContext* c, void* user) {
    EXPECT_EQ(user, &g_answers);
    g_answers.push_back({result, c->devIdno, c->content});
}

class RollCall : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        platform::testclock::SetScale(kRollCallScale);
        g_answers.clear();
        CDlgCallName::SetCallback(&OnCallName, &g_answers);
    }
    void TearDown() override {
        CDlgCallName::DestroyInstance();
        CDlgCallName::SetCallback(nullptr, nullptr);
        Road::TearDown();
    }
};
}  // namespace

TEST_F(RollCall, TwoRequestsOnePassAndTheHostCallback) {
    fleetsim::HttpScript s;
    s.body = "{\"result\":0,\"Lng\":113250000}";
    sim.SetHttp(s);
    CDlgCallName::Instance()->RequestCallName("DEV1");
    PumpTicks(200);
    uint32_t second = platform::GetTickCount();
    CDlgCallName::Instance()->RequestCallName("DEV2");
    ASSERT_TRUE(PumpUntil([&] { return g_answers.size() == 2; }));
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs) {
        EXPECT_GE(r.tick - second, 1000u);
        EXPECT_LT(r.tick - second, 1400u);
    }
    std::vector<std::string> devs;
    for (const auto& r : reqs) {
        std::string text = r.text();
        std::string dev = text.find("DEV1") != std::string::npos ? "DEV1" : "DEV2";
        devs.push_back(dev);
        EXPECT_EQ(text.rfind("POST /2/74?{\"Command\":33281,\"DevIDNO\":\"" + dev + "\",\"Session\":\"S-1\"}\n HTTP/1.1 \r\n", 0),
                  0u)
            << text;
        EXPECT_NE(text.find("\r\nContent-Length: 5\r\n"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 9), "\r\n\r\nnull\n");
    }
    std::sort(devs.begin(), devs.end());
    EXPECT_EQ(devs, (std::vector<std::string>{"DEV1", "DEV2"}));
    for (const auto& a : g_answers) {
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.content, s.body);
    }
}

TEST_F(RollCall, SteadyRequestsAreStillSent) {
    // A request every 500 ms: without a bound on the wait the first pass
    // would move forever.
    for (int i = 0; i < 8; ++i) {
        CDlgCallName::Instance()->RequestCallName(("S" + std::to_string(i)).c_str());
        PumpTicks(500);
    }
    ASSERT_TRUE(PumpUntil([&] { return g_answers.size() == 8; }));
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), 8u);
    uint32_t first = reqs[0].tick;
    for (const auto& r : reqs) EXPECT_LE(r.tick - first, 4000u);
}

TEST_F(RollCall, NoCallbackDropsTheAnswerAndDestroyEndsCommands) {
    CDlgCallName::SetCallback(nullptr, nullptr);
    sim.SetHttpHold(true);
    CDlgCallName::Instance()->RequestCallName("H1");
    ASSERT_TRUE(PumpUntil([&] { return sim.HeldHttp() == 1; }));
    CDlgCallName::DestroyInstance();
    ASSERT_TRUE(PumpUntil([&] { return sim.OpenHttpConnections() == 0; }));
    EXPECT_EQ(Counts().live.load(), 0);
    EXPECT_TRUE(g_answers.empty());
}
