// Lifetimes of management commands, checked with the live-object counter of
// the command class (the library's code built into this test).
#include "HubwireFixture.h"

#include "hubwire/client/CIMngCmd.h"
#include "hubwire/client/CIMngCmdMgr.h"

using namespace hwtest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// User data handed to Keep. The recorder holds raw message pointers that Keep does not release, so
// the test must release each message itself.
struct Held {
    Recorder<_tagMngCmdMsg*> msgs;
    bool releaseHandleInside = false;
    CIMngCmd* handle = nullptr;
};
// The handle goes first and the message is stored after, so a test sees the message only once its
// command has lost the handle.
void Keep(_tagMngCmdMsg* m, void* u) {
    auto* h = static_cast<Held*>(u);
    if (h->releaseHandleInside) HUBWIRE_MCReleaseHandle(h->handle);
    h->msgs.Add(m);
}

class MngLife : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        Login();
        ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
        // Counted after login and start, so later checks measure only what the test itself adds.
        base = CIMngCmd::LiveCount();
    }
    // Polls every 2 ms against the real clock. The count is read again at the end, so reaching n
    // just at the deadline still passes.
    bool WaitLive(int n, int realMs = 2000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (CIMngCmd::LiveCount() != n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return CIMngCmd::LiveCount() == n;
    }
    int base = 0;
};
}  // namespace

TEST_F(MngLife, DeletedOnlyAfterMessageAndHandleAreReleasedInEitherOrder) {
    // Two passes swap the order of the releases; the failure output prints messageFirst to tell
    // them apart.
    for (bool messageFirst : {true, false}) {
        Held h;
        ASSERT_EQ(HUBWIRE_MCReadMotionParam("D1", 1, &h, &Keep, &h.handle), 0);
        ASSERT_NE(h.handle, nullptr);
        ASSERT_TRUE(h.msgs.WaitCount(1, 3000));
        _tagMngCmdMsg* m = h.msgs.Items()[0];
        EXPECT_EQ(m->pCmd, h.handle);
        EXPECT_EQ(m->nCmdType, 9u);
        EXPECT_EQ(m->nValue1, 1u);
        EXPECT_EQ(CIMngCmd::LiveCount(), base + 1);
        if (messageFirst) HUBWIRE_MCReleaseMsg(m);
        else HUBWIRE_MCReleaseHandle(h.handle);
        // With one of the two releases done, this pause gives an early deletion time to show in
        // the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(2000)));
        EXPECT_EQ(CIMngCmd::LiveCount(), base + 1) << messageFirst;
        if (messageFirst) HUBWIRE_MCReleaseHandle(h.handle);
        else HUBWIRE_MCReleaseMsg(m);
        EXPECT_TRUE(WaitLive(base)) << messageFirst;
    }
}

TEST_F(MngLife, ReleasingTheHandleInsideTheCallbackKeepsTheMessage) {
    Held h;
    // Set before the call, because the callback may run as soon as the command is started.
    h.releaseHandleInside = true;
    ASSERT_EQ(HUBWIRE_MCGetLastestSnapshot("D1", 2, &h, &Keep, &h.handle), 0);
    ASSERT_TRUE(h.msgs.WaitCount(1, 3000));
    _tagMngCmdMsg* m = h.msgs.Items()[0];
    EXPECT_EQ(CIMngCmd::LiveCount(), base + 1);
    // Here nValue1 carries an address. The simulator's byte i is i plus the request's sub type 54,
    // so the last of 328 bytes is 381 mod 256 = 125.
    const uint8_t* kept = reinterpret_cast<const uint8_t*>(m->nValue1);
    EXPECT_EQ(kept[327], uint8_t(327 + 54));  // still readable
    HUBWIRE_MCReleaseMsg(m);
    EXPECT_TRUE(WaitLive(base));
}

TEST_F(MngLife, UnreceivedMessageFreesTheCommand) {
    // No callback is registered and no handle is taken, so nothing in the test could release this
    // command.
    ASSERT_EQ(HUBWIRE_MCSendSMS("D1", 1, "a", "b"), 0);
    ASSERT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 2, 3), 1, 2000));
    EXPECT_TRUE(WaitLive(base));
}

TEST_F(MngLife, StopWorkKeepsHeldCommandsUntilReleased) {
    // Without answers the three commands stay in flight until the work is stopped.
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent);
    Held a, b;
    ASSERT_EQ(HUBWIRE_MCReadNetFlowStatistics("D1", &a, &Keep, &a.handle), 0);
    ASSERT_EQ(HUBWIRE_MCReadNetFlowStatistics("D2", &b, &Keep, &b.handle), 0);
    ASSERT_EQ(HUBWIRE_MCSendText("D3", "x", nullptr, nullptr), 0);
    ASSERT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 2, 5), 1, 2000));
    EXPECT_EQ(CIMngCmd::LiveCount(), base + 3);
    EXPECT_EQ(HUBWIRE_MCStopWork(), 0);
    // Read without waiting: the text to D3 must be gone by the time the stop returns, taking three
    // down to two.
    EXPECT_EQ(CIMngCmd::LiveCount(), base + 2);  // only the commands with handles are left
    EXPECT_EQ(CIMngCmdMgr::Instance().PendingCount(), 0u);
    // Time for a late message to show up; none may come after the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(40000)));
    EXPECT_EQ(a.msgs.Size() + b.msgs.Size(), 0u);
    HUBWIRE_MCReleaseHandle(a.handle);
    HUBWIRE_MCReleaseHandle(b.handle);
    EXPECT_EQ(CIMngCmd::LiveCount(), base);
    HUBWIRE_MCReleaseHandle(a.handle);  // a second release of a dead handle is ignored
}

TEST_F(MngLife, ManyCommandsInFlightAreAllAnsweredAndFreed) {
    // Atomic, because the callback increments it while the test loop reads it.
    struct Count {
        std::atomic<int> n{0};
    } count;
    HUBWIRE_MCRegMsgCB(&count, [](_tagMngCmdMsg* m, void* u) {
        static_cast<Count*>(u)->n++;
        HUBWIRE_MCReleaseMsg(m);
    });
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(HUBWIRE_MCSendSMS("D1", i, "a", "b"), 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.n < 3000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(count.n.load(), 3000);
    // The callback counts before it releases, so the last commands may still be alive when the
    // count reaches 3000.
    EXPECT_TRUE(WaitLive(base));
    // The registration points at the local count and has to end before that goes out of scope.
    HUBWIRE_MCRegMsgCB(nullptr, nullptr);
}
