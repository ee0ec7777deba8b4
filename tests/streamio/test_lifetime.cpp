// Lifetime of connection objects and IO objects, the library's shared
// transmitter map, and the lifetime exports.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "TestIO.h"
#include "sockbench/sockbench.h"
#include "streamio/IRPTransmit.h"

namespace streamio_test {
namespace {

using LifetimeTest = LibFixture;

TEST_F(LifetimeTest, PurgeDeletesOnlyWhatOwnerAndPoolLetGo) {
    const int32_t base = CIOCRSock::LiveCount();
    TestIO owner;
    auto* held = new CIOCRSock;   // owned, never opened
    auto* open = new CIOCRSock;   // no owner, pool handle alive
    auto* req = new CReqSvrAddr;  // owned, then detached
    ASSERT_EQ(open->OpenUdp(), 1);
    held->SetOwner(&owner);
    req->SetOwner(&owner);
    for (CIOCRSock* s : std::vector<CIOCRSock*>{held, open, req}) GetCGlobal()->AddSock(s);
    GetCGlobal()->PurgeNow();
    EXPECT_EQ(CIOCRSock::LiveCount(), base + 3);  // none deleted early

    req->SetOwner(nullptr);  // closes, then drops the reference
    ASSERT_TRUE(WaitFor([&] { return req->IsFreed(); }));
    GetCGlobal()->PurgeNow();
    EXPECT_EQ(CIOCRSock::LiveCount(), base + 2);

    open->Close();
    open->Close();  // a second close does nothing
    ASSERT_TRUE(WaitFor([&] { return open->IsFreed(); }));
    held->SetOwner(nullptr);
    // The run step of the library state purges within about 5000 ticks.
    ASSERT_TRUE(WaitFor([&] { return CIOCRSock::LiveCount() == base; }, 3000));
}

TEST_F(LifetimeTest, RefusedBindAndRefusedSendLeaveNothingBehind) {
    const uint32_t before = SOCKBENCH_GetBuffersOut();
    auto* s = new CIOCRSock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(s->OpenTcp(-1), 0);  // the pool refuses the bind
    EXPECT_EQ(s->GetHandle(), 0u);
    SOCKBENCH_BUFFER rec;
    ASSERT_EQ(SOCKBENCH_GetNetIOBuffer(&rec), 0);
    rec.wLength = 4;
    EXPECT_EQ(s->Send(&rec), 0);  // no handle: refused, freed once
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), before);
    EXPECT_NE(SOCKBENCH_FreeNetIOBuffer(&rec), 0);
    close(fds[0]);
    close(fds[1]);
    GetCGlobal()->AddSock(s);
    ASSERT_TRUE(WaitFor([&] { return s->IsFreed(); }));  // the unbound handle was let go
    GetCGlobal()->PurgeNow();
    EXPECT_EQ(GetCGlobal()->SockCount(), 0u);
}

TEST_F(LifetimeTest, ThousandStartStopCyclesFreeEverything) {
    const int32_t socksBefore = CIOCRSock::LiveCount();
    const int32_t ioBefore = CIOBase::LiveCount();
    dir.SetHandler([](const sim::DirDatagram& d) {
        return std::vector<sim::DirReply>{{sim::FakeDirServer::MakeReply(sim::FakeDirServer::SequenceOf(d.bytes), 0, 208)}};
    });
    {
        TestIO io;
        io.SetDevice("D1", 1, 0, 0);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(io.Start(10240), 0);
            if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));  // let some requests out
            ASSERT_EQ(io.Stop(), 0);
        }
        std::vector<TestIO*> many;
        for (int i = 0; i < 20; ++i) {
            many.push_back(new TestIO);
            many.back()->SetDevice("D2", i, 0, 0);
            ASSERT_EQ(many.back()->Start(10240), 0);
        }
        ASSERT_TRUE(dir.WaitReceived(20, 3000));
        for (TestIO* t : many) delete t;  // the destructor stops
    }
    EXPECT_EQ(CIOBase::LiveCount(), ioBefore);
    ASSERT_TRUE(WaitFor([&] { return CIOCRSock::LiveCount() == socksBefore; }, 4000));
    EXPECT_EQ(GetCGlobal()->SockCount(), 0u);
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);
}

TEST_F(LifetimeTest, SharedTransmittersAreCountedByKey) {
    CGlobal* g = GetCGlobal();
    EXPECT_EQ(CGlobal::MakeLiveKey("D1", -1), "D1--1");
    CIRPTransmit* a = g->AddLiveTransmitter("D1", 0);
    CIRPTransmit* b = g->AddLiveTransmitter("D1", 0);
    CIRPTransmit* c = g->AddLiveTransmitter("D1", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->m_lShareRef.load(), 2);
    EXPECT_EQ(g->LiveCount(), 2u);
    CIRPTransmit stranger(true);
    stranger.SetDevice("D1", 0, 0, 0);
    g->ReleaseLiveTransmitter(&stranger, 0);  // not in the map: nothing
    EXPECT_EQ(a->m_lShareRef.load(), 2);
    g->ReleaseLiveTransmitter(a, 0);
    EXPECT_EQ(g->LiveCount(), 2u);
    g->ReleaseLiveTransmitter(a, 0);
    EXPECT_EQ(g->LiveCount(), 1u);
    g->ReleaseLiveTransmitter(c, 1);
    EXPECT_EQ(g->LiveCount(), 0u);

    // A 40-character device number and a stream type outside a byte: the
    // release still finds the transmitter it was filed under.
    const std::string longId(40, 'X');
    CIRPTransmit* t = g->AddLiveTransmitter(longId.c_str(), 300);
    t->SetDevice(longId.c_str(), 99, 300, 0);
    g->ReleaseLiveTransmitter(t, static_cast<int8_t>(t->GetStreamType()));
    EXPECT_EQ(g->LiveCount(), 0u);
}

TEST(LifetimeExports, InitializeClampsCountsAndRunsOnce) {
    ASSERT_EQ(STREAMIO_UnInitialize(), 0);  // not initialised: nothing to do
    {
        TestIO io;
        EXPECT_EQ(io.Start(10240), 1);  // refused before the library is up
    }
    // Out-of-range counts take 128 connections and 2000 buffers.
    ASSERT_EQ(STREAMIO_Initialize(0, -1, 100001, 201), 0);
    EXPECT_EQ(STREAMIO_Initialize(0, 1, 1, 1), 0);  // no effect
    std::vector<uint32_t> handles;
    uint32_t h;
    while (handles.size() < 200 && SOCKBENCH_OpenConnect(&h) == 0) handles.push_back(h);
    EXPECT_EQ(handles.size(), 128u);
    for (uint32_t x : handles) SOCKBENCH_CloseConnect(x);
    std::vector<SOCKBENCH_BUFFER> bufs;
    SOCKBENCH_BUFFER b;
    while (bufs.size() < 2100 && SOCKBENCH_GetNetIOBuffer(&b) == 0) bufs.push_back(b);
    EXPECT_EQ(bufs.size(), 2000u);
    for (auto& x : bufs) SOCKBENCH_FreeNetIOBuffer(&x);
    EXPECT_EQ(STREAMIO_UnInitialize(), 0);
    EXPECT_EQ(STREAMIO_UnInitialize(), 0);

    // Zero counts pass through: nothing can be opened or taken.
    ASSERT_EQ(STREAMIO_Initialize(0, 0, 0, 0), 0);
    EXPECT_NE(SOCKBENCH_OpenConnect(&h), 0);
    EXPECT_NE(SOCKBENCH_GetNetIOBuffer(&b), 0);
    EXPECT_EQ(STREAMIO_UnInitialize(), 0);
    GetCGlobal()->PurgeNow();
}

}  // namespace
}  // namespace streamio_test

namespace streamio_test {
namespace {

TEST_F(LifetimeTest, StopAfterUnInitializeIsSafeAndFreesTheRequest) {
    const int32_t socksBefore = CIOCRSock::LiveCount();
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(dir.WaitReceived(1, 3000));
    ASSERT_EQ(STREAMIO_UnInitialize(), 0);  // the host left a job running
    EXPECT_EQ(io.Stop(), 0);
    GetCGlobal()->PurgeNow();  // the pool's stop let go of every handle
    EXPECT_EQ(CIOCRSock::LiveCount(), socksBefore);
}

}  // namespace
}  // namespace streamio_test
