// Socket pool on loopback: ordered transfer on pool threads, the callback
// rules of one handle, buffer accounting and the per-handle send bound.
#include "sockbench/sockbench.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs a socket pool against plain loopback sockets held by the test and checks what its
// callbacks, return codes and counters report. A Recorder is attached to a handle, collects what
// the pool delivers on its own threads, and wakes the test thread through one mutex and condition
// variable. The fixture starts and stops the pool around each of its tests and supplies bound
// connections and a send helper. Tests attach the recorder before traffic starts, and it has to
// outlive the handle's free callback, since the pool holds a plain pointer to it.
int listenLoopback(uint16_t* port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(s, 4);
    socklen_t l = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    *port = ntohs(a.sin_port);
    return s;
}

int connectLoopback(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        // A failed connect leaves no descriptor behind; the -1 then goes on to the bind call,
        // which refuses it.
        close(s);
        return -1;
    }
    return s;
}

// Records the callbacks of one handle and checks they never overlap.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<unsigned char> data;
    // Number of callbacks running now. enter() reads the value from before its own add, so
    // anything but 0 means a second callback came in while one was still running.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> frees{0};
    std::atomic<int> afterFree{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> sendCompletes{0};
    // Starts true and is cleared for good by one callback on testThread, so it also stays true
    // when no callback has run at all.
    std::atomic<bool> foreignThread{true};
    // Taken at construction, so a recorder has to be built on the thread that runs the test.
    std::thread::id testThread = std::this_thread::get_id();
    uint32_t handle = 0;
    bool closeInDisconnect = false;
    sockaddr_in lastFrom{};

    void enter() {
        if (inside.fetch_add(1) != 0) overlaps++;
        // onFree raises frees only after its own enter(), so the first free does not count itself
        // here, while a second free or a late callback does.
        if (frees.load()) afterFree++;
        if (std::this_thread::get_id() == testThread) foreignThread = false;
    }
    void leave() { inside.fetch_sub(1); }

    static int onRecv(SOCKBENCH_BUFFER* rec, uint32_t, void* u) {
        auto* r = static_cast<Recorder*>(u);
        r->enter();
        {
            // Guards data and lastFrom together: a waiter that sees the bytes also sees the sender
            // address that came with them.
            std::lock_guard<std::mutex> lk(r->m);
            r->data.insert(r->data.end(), rec->pData, rec->pData + rec->wLength);
            SOCKBENCH_GetRecvFrom(rec, &r->lastFrom);
        }
        r->cv.notify_all();
        r->leave();
        return 0;
    }
    static int onSent(SOCKBENCH_BUFFER*, uint32_t, void* u) {
        auto* r = static_cast<Recorder*>(u);
        r->enter();
        r->sendCompletes++;
        r->leave();
        return 0;
    }
    static int onDisc(void* u) {
        auto* r = static_cast<Recorder*>(u);
        r->enter();
        r->disconnects++;
        // The close happens while inside is still 1, so a free callback delivered before this one
        // returns would be counted in overlaps.
        if (r->closeInDisconnect) SOCKBENCH_CloseTcpConn(r->handle);
        r->leave();
        return 0;
    }
    static int onFree(void* u) {
        auto* r = static_cast<Recorder*>(u);
        r->enter();
        // Under the lock: once a waiter sees the count, this call is done
        // with the recorder.
        std::lock_guard<std::mutex> lk(r->m);
        r->frees++;
        r->leave();
        // Notified with the lock still held, unlike onRecv: after a free the waiter may destroy
        // the recorder, condition variable included, as soon as it gets the lock.
        r->cv.notify_all();
        return 0;
    }
    // Hands the pool this object's address as the user pointer of all four callbacks, so the
    // recorder must not move while the handle lives.
    void attach(uint32_t h) {
        handle = h;
        SOCKBENCH_SetConnRecvDataCB(h, this, onRecv);
        SOCKBENCH_SetConnSendCompleteCB(h, this, onSent);
        SOCKBENCH_SetConnDisConnectCB(h, this, onDisc);
        SOCKBENCH_SetConnFreeConnectCB(h, this, onFree);
    }
    // Waits for a running total of at least n bytes, not for n new ones. Bytes that came before
    // the call count, and false means 20 seconds went by.
    bool waitBytes(size_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, 20s, [&] { return data.size() >= n; });
    }
    bool waitFree() {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, 10s, [&] { return frees.load() > 0; });
    }
};

struct SockbenchTest : ::testing::Test {
    void SetUp() override {
        SOCKBENCH_Initialize();
        // The limits are 128 handles and 2000 buffers, in the order that the test with limits 1
        // and 2 shows.
        ASSERT_EQ(SOCKBENCH_StartSockbench(128, 2000), 0);
    }
    void TearDown() override {
        // The result is not checked, because a test may have stopped the pool itself and a second
        // stop returns nonzero.
        SOCKBENCH_StopSockbench();
        SOCKBENCH_UnInitialize();
    }
    // A bound pool connection to a fresh loopback peer; peer fd out.
    uint32_t boundConn(Recorder& r, int* peer) {
        uint16_t port;
        int ls = listenLoopback(&port);
        // One thread can play both ends: the kernel completes the handshake from the listen
        // backlog, so connect returns before accept is called.
        int c = connectLoopback(port);
        *peer = accept(ls, nullptr, nullptr);
        // Closing the listener does not touch the connection already accepted from it.
        close(ls);
        uint32_t h = 0;
        EXPECT_EQ(SOCKBENCH_OpenConnect(&h), 0);
        // Attached before the bind, so there is no moment when the socket is live and its
        // callbacks are not set.
        r.attach(h);
        EXPECT_EQ(SOCKBENCH_BindTcpConn(h, c), 0);
        return h;
    }
    // Returns 0 once the pool has taken the buffer and 1 when none was free or the send was
    // refused. A refused buffer still belongs to the caller, so it is freed here. Pass no more
    // than one buffer holds, as the copy stops at wCapacity.
    int sendBytes(uint32_t h, const unsigned char* p, size_t n) {
        SOCKBENCH_BUFFER rec;
        if (SOCKBENCH_GetNetIOBuffer(&rec) != 0) return 1;
        size_t len = std::min<size_t>(n, rec.wCapacity);
        memcpy(rec.pData, p, len);
        rec.wLength = static_cast<uint16_t>(len);
        if (SOCKBENCH_SendTcpData(h, &rec) != 0) {
            EXPECT_EQ(SOCKBENCH_FreeNetIOBuffer(&rec), 0);
            return 1;
        }
        return 0;
    }
};

TEST_F(SockbenchTest, TenMegabytesEchoArriveInOrderOnPoolThreads) {
    Recorder r;
    int peer;
    uint32_t h = boundConn(r, &peer);
    std::thread echo([peer] {
        std::vector<char> b(65536);
        for (;;) {
            ssize_t n = recv(peer, b.data(), b.size(), 0);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                // send may take only part of the block, hence the offset loop. MSG_NOSIGNAL turns
                // a write to a closed connection into an error return instead of a SIGPIPE that
                // would end the process.
                ssize_t w = send(peer, b.data() + off, n - off, MSG_NOSIGNAL);
                if (w <= 0) return;
                off += w;
            }
        }
    });
    const size_t total = 10 * 1024 * 1024;
    std::vector<unsigned char> src(total);
    // The first term repeats every 256 bytes and the second steps every 8192, so a block that is
    // moved or lost shows up. Byte 0 is 0, byte 1 is 131, and byte 8192 is 0 ^ 1 = 1.
    for (size_t i = 0; i < total; ++i) src[i] = static_cast<unsigned char>((i * 131) ^ (i >> 13));
    size_t sent = 0;
    while (sent < total) {
        size_t n = std::min<size_t>(SOCKBENCH_BUFFER_SIZE, total - sent);
        // sent moves on only after an accepted slice, so a refused one is offered again from the
        // same place and the stream gets no gap and no repeat.
        if (sendBytes(h, src.data() + sent, n) != 0) {
            std::this_thread::sleep_for(1ms);  // queue bound reached; retry
            continue;
        }
        sent += n;
    }
    ASSERT_TRUE(r.waitBytes(total));
    {
        std::lock_guard<std::mutex> lk(r.m);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two vectors of ten
        // megabytes.
        EXPECT_TRUE(r.data == src);
    }
    EXPECT_EQ(r.overlaps.load(), 0);
    EXPECT_TRUE(r.foreignThread.load());
    EXPECT_GT(r.sendCompletes.load(), 0);
    SOCKBENCH_CloseTcpConn(h);
    ASSERT_TRUE(r.waitFree());
    // Wakes the echo thread if it is still blocked in recv. It is joined before the close, so it
    // never works on a descriptor number that has been given away again.
    shutdown(peer, SHUT_RDWR);
    echo.join();
    close(peer);
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);
}

TEST_F(SockbenchTest, CloseInsideDisconnectDoesNotDeadlockAndFreeComesOnceLast) {
    Recorder r;
    r.closeInDisconnect = true;
    int peer;
    uint32_t h = boundConn(r, &peer);
    const char hello[] = "abc";
    send(peer, hello, 3, 0);
    ASSERT_TRUE(r.waitBytes(3));
    close(peer);  // the pool sees the peer go
    ASSERT_TRUE(r.waitFree());
    // Leaves time for a second free or a late callback to show up before the counters are read.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.disconnects.load(), 1);
    EXPECT_EQ(r.frees.load(), 1);
    EXPECT_EQ(r.afterFree.load(), 0);
    EXPECT_EQ(r.overlaps.load(), 0);
    EXPECT_NE(SOCKBENCH_CloseTcpConn(h), 0);  // the handle is gone
    EXPECT_EQ(SOCKBENCH_GetOpenHandles(), 0u);
}

TEST_F(SockbenchTest, UnboundHandleGetsFreeAfterClose) {
    Recorder r;
    uint32_t h = 0;
    ASSERT_EQ(SOCKBENCH_OpenConnect(&h), 0);
    ASSERT_NE(h, 0u);
    r.attach(h);
    // The refused bind leaves the handle open, which is why the close after it still succeeds.
    EXPECT_NE(SOCKBENCH_BindTcpConn(h, -1), 0);
    EXPECT_EQ(SOCKBENCH_CloseConnect(h), 0);
    ASSERT_TRUE(r.waitFree());
    EXPECT_EQ(r.frees.load(), 1);
    // No socket was ever bound, so the handle ends with a free and without a disconnect.
    EXPECT_EQ(r.disconnects.load(), 0);
}

TEST_F(SockbenchTest, BufferAccountingAndRefusedSends) {
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);
    SOCKBENCH_BUFFER rec;
    ASSERT_EQ(SOCKBENCH_GetNetIOBuffer(&rec), 0);
    EXPECT_GE(rec.wCapacity, 1412);
    rec.wLength = 10;
    EXPECT_NE(SOCKBENCH_SendTcpData(9999, &rec), 0);  // unknown handle: refused
    // A refused send does not take the buffer: it still counts as out until the caller frees it.
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 1u);
    EXPECT_EQ(SOCKBENCH_FreeNetIOBuffer(&rec), 0);
    SOCKBENCH_BUFFER again = rec;
    again.pData = nullptr;
    // A record without data is refused and must not lower the count, which the next line expects
    // to stay at 0.
    EXPECT_NE(SOCKBENCH_FreeNetIOBuffer(&again), 0);
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);

    // A peer that never reads: the send bound refuses before the pool drains.
    Recorder r;
    int peer;
    int small = 4096;
    uint32_t h = boundConn(r, &peer);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    std::vector<unsigned char> chunk(SOCKBENCH_BUFFER_SIZE, 0x5A);
    int refusedAt = -1;
    // 1900 stays below the fixture's 2000 buffers, so it is the send queue's bound that ends the
    // loop and not an empty pool.
    for (int i = 0; i < 1900; ++i) {
        SOCKBENCH_BUFFER b;
        ASSERT_EQ(SOCKBENCH_GetNetIOBuffer(&b), 0);
        b.wLength = b.wCapacity;
        memcpy(b.pData, chunk.data(), b.wLength);
        if (SOCKBENCH_SendTcpData(h, &b) != 0) {
            // The full queue, the refused buffer, and at most one that the IO thread has sent and
            // is handing back (between its send-complete callback and its release).
            EXPECT_LE(SOCKBENCH_GetBuffersOut(), SOCKBENCH_MAX_SEND_QUEUE + 2);
            EXPECT_EQ(SOCKBENCH_FreeNetIOBuffer(&b), 0);
            refusedAt = i;
            break;
        }
    }
    // -1 would mean that no send was refused, and 0 that the very first one was.
    EXPECT_GT(refusedAt, 0);
    // The peer is still open and has read nothing, so this close meets a queue that still holds
    // buffers.
    SOCKBENCH_CloseTcpConn(h);
    ASSERT_TRUE(r.waitFree());
    close(peer);
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);  // queued buffers came back
}

// Uses no fixture because it needs its own limits: one handle and two buffers, so the second open
// and the third buffer request must fail.
TEST(SockbenchLimits, RunningOutOfBuffersOrHandlesFails) {
    ASSERT_EQ(SOCKBENCH_StartSockbench(1, 2), 0);
    SOCKBENCH_BUFFER a, b, c;
    EXPECT_EQ(SOCKBENCH_GetNetIOBuffer(&a), 0);
    EXPECT_EQ(SOCKBENCH_GetNetIOBuffer(&b), 0);
    EXPECT_NE(SOCKBENCH_GetNetIOBuffer(&c), 0);
    // A failed request also clears the data pointer, so the record cannot be mistaken for a filled
    // one.
    EXPECT_EQ(c.pData, nullptr);
    uint32_t h1 = 0, h2 = 0;
    EXPECT_EQ(SOCKBENCH_OpenConnect(&h1), 0);
    EXPECT_NE(SOCKBENCH_OpenConnect(&h2), 0);
    SOCKBENCH_FreeNetIOBuffer(&a);
    SOCKBENCH_FreeNetIOBuffer(&b);
    SOCKBENCH_StopSockbench();
    EXPECT_NE(SOCKBENCH_GetNetIOBuffer(&c), 0);  // not running
}

TEST_F(SockbenchTest, UdpReceiveTellsTheSender) {
    Recorder r;
    uint32_t h = 0;
    ASSERT_EQ(SOCKBENCH_OpenUdpListen(&h), 0);
    r.attach(h);
    uint16_t port = SOCKBENCH_GetLocalPort(h);
    ASSERT_NE(port, 0);
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 and reading the name back fixes the sender's port before the first
    // datagram, so there is a known value to compare with.
    bind(s, reinterpret_cast<sockaddr*>(&me), sizeof(me));
    socklen_t l = sizeof(me);
    getsockname(s, reinterpret_cast<sockaddr*>(&me), &l);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The pool reports its port in host byte order, so it is converted here. The sender check
    // further down compares two network-order values and needs no conversion.
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(r.waitBytes(4));
    EXPECT_EQ(r.lastFrom.sin_port, me.sin_port);
    EXPECT_EQ(r.lastFrom.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // And a datagram out through the pool reaches the peer.
    SOCKBENCH_BUFFER rec;
    ASSERT_EQ(SOCKBENCH_GetNetIOBuffer(&rec), 0);
    memcpy(rec.pData, "pong", 4);
    rec.wLength = 4;
    ASSERT_EQ(SOCKBENCH_SendUdpData(h, &rec, &me), 0);
    char got[8] = {};
    timeval tv{5, 0};
    // With this limit a lost datagram makes recv fail after five seconds instead of hanging the
    // test.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    EXPECT_EQ(recv(s, got, sizeof(got), 0), 4);
    EXPECT_EQ(std::string(got, 4), "pong");
    close(s);
    EXPECT_EQ(SOCKBENCH_CloseUdpListen(h), 0);
    ASSERT_TRUE(r.waitFree());
    EXPECT_EQ(r.frees.load(), 1);
}

TEST_F(SockbenchTest, ClosesRacingWithTrafficKeepTheRules) {
    // Peers stream data in; host threads send and close at the same time.
    constexpr int kConns = 16;
    std::vector<std::unique_ptr<Recorder>> recs;
    std::vector<int> peers(kConns);
    std::vector<uint32_t> handles(kConns);
    for (int i = 0; i < kConns; ++i) {
        recs.push_back(std::make_unique<Recorder>());
        handles[i] = boundConn(*recs.back(), &peers[i]);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> feeders;
    for (int i = 0; i < kConns; ++i) {
        // i is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference and outlives the join.
        feeders.emplace_back([&, i] {
            std::vector<char> b(4096, 'p');
            // MSG_DONTWAIT keeps a full socket from blocking the feeder, so it gets back to the
            // stop flag. Errors after a close are expected and only make it yield.
            while (!stop.load())
                if (send(peers[i], b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) std::this_thread::yield();
        });
    }
    std::thread sender([&] {
        std::vector<unsigned char> b(1000, 's');
        // Keeps sending to handles that are already closed; sendBytes frees each refused buffer,
        // so the final count can still reach 0.
        while (!stop.load())
            for (uint32_t h : handles) sendBytes(h, b.data(), b.size());
    });
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < kConns; ++i) {
        // Odd connections are closed by the host and even ones by their peer, eight each.
        // closeInDisconnect stays false, so the even ones must reach their free callback without
        // any close call.
        if (i % 2)
            SOCKBENCH_CloseTcpConn(handles[i]);
        else
            shutdown(peers[i], SHUT_RDWR);  // the pool sees the peer go
        std::this_thread::sleep_for(1ms);
    }
    // The traffic is stopped only after every free has come, so all the closes happen under load.
    for (auto& r : recs) ASSERT_TRUE(r->waitFree());
    stop = true;
    sender.join();
    for (auto& t : feeders) t.join();
    std::this_thread::sleep_for(20ms);
    for (auto& r : recs) {
        EXPECT_EQ(r->frees.load(), 1);
        EXPECT_EQ(r->afterFree.load(), 0);
        EXPECT_EQ(r->overlaps.load(), 0);
        // A host close may end a handle without a disconnect callback, so 0 is accepted as well as
        // 1.
        EXPECT_LE(r->disconnects.load(), 1);
    }
    for (int p : peers) close(p);
    EXPECT_EQ(SOCKBENCH_GetBuffersOut(), 0u);
    EXPECT_EQ(SOCKBENCH_GetOpenHandles(), 0u);
}

// A flush writes the queue on the caller's thread, so a stop right after it
// (which drops what is still queued) loses nothing; the send-complete
// callbacks still come from a pool thread. A peer that takes nothing ends
// the flush at its time-out; unknown and closing handles are refused.
TEST_F(SockbenchTest, FlushWritesTheQueueBeforeItReturns) {
    Recorder r;
    int peer;
    uint32_t h = boundConn(r, &peer);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 3; ++i) {
        // The pieces are filled with 'a', 'b' and 'c', so a swapped or missing piece changes the
        // result.
        std::vector<unsigned char> piece(SOCKBENCH_BUFFER_SIZE, static_cast<unsigned char>('a' + i));
        ASSERT_EQ(sendBytes(h, piece.data(), piece.size()), 0);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(SOCKBENCH_FlushTcpConn(h, 1000), 0);
    EXPECT_TRUE(r.foreignThread.load());
    EXPECT_EQ(SOCKBENCH_StopSockbench(), 0);  // drops what is queued, closes the socket
    // The spare byte keeps the recv length above 0 once everything has arrived, so the loop ends
    // at the real end of the stream, and any extra byte would show as a wrong size.
    std::vector<unsigned char> got(bytes.size() + 1);
    size_t have = 0;
    for (ssize_t n; (n = recv(peer, got.data() + have, got.size() - have, 0)) > 0;) have += static_cast<size_t>(n);
    got.resize(have);
    EXPECT_TRUE(got == bytes) << have << " of " << bytes.size() << " bytes";
    EXPECT_EQ(r.overlaps.load(), 0);
    close(peer);
    EXPECT_NE(SOCKBENCH_FlushTcpConn(h, 10), 0);  // the pool stopped: no handle
}

TEST_F(SockbenchTest, FlushToAPeerThatTakesNothingEndsAtItsTimeOut) {
    // Small buffers on both ends, set before the connection is made.
    Recorder r;
    int small = 4096;
    uint16_t port;
    int ls = listenLoopback(&port);
    // Set on the listener because the accepted socket takes its receive buffer size from there.
    // This is why the connection is built by hand and not with boundConn.
    setsockopt(ls, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    int c = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(c, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int peer = accept(ls, nullptr, nullptr);
    close(ls);
    uint32_t h = 0;
    ASSERT_EQ(SOCKBENCH_OpenConnect(&h), 0);
    r.attach(h);
    ASSERT_EQ(SOCKBENCH_BindTcpConn(h, c), 0);
    std::vector<unsigned char> piece(SOCKBENCH_BUFFER_SIZE, 'z');
    // The pieces must exceed what the two shrunken kernel buffers hold, so that part of the queue
    // is still waiting when the flush runs.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(sendBytes(h, piece.data(), piece.size()), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(SOCKBENCH_FlushTcpConn(h, 50), 0);
    // Far above the 50 ms asked for, so a slow machine passes while a flush that ignores its limit
    // does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    uint32_t unbound = 0;
    ASSERT_EQ(SOCKBENCH_OpenConnect(&unbound), 0);
    EXPECT_NE(SOCKBENCH_FlushTcpConn(unbound, 10), 0);  // no socket
    EXPECT_NE(SOCKBENCH_FlushTcpConn(9999, 10), 0);     // unknown
    SOCKBENCH_CloseConnect(unbound);
    SOCKBENCH_CloseTcpConn(h);
    EXPECT_NE(SOCKBENCH_FlushTcpConn(h, 10), 0);  // closing
    ASSERT_TRUE(r.waitFree());
    close(peer);
    EXPECT_EQ(r.afterFree.load(), 0);
}

TEST(SockbenchStop, StopFreesEveryOpenHandle) {
    ASSERT_EQ(SOCKBENCH_StartSockbench(8, 8), 0);
    Recorder udp, unbound;
    uint32_t h1 = 0, h2 = 0;
    ASSERT_EQ(SOCKBENCH_OpenUdpListen(&h1), 0);
    udp.attach(h1);
    ASSERT_EQ(SOCKBENCH_OpenConnect(&h2), 0);
    unbound.attach(h2);
    SOCKBENCH_BUFFER held;
    ASSERT_EQ(SOCKBENCH_GetNetIOBuffer(&held), 0);
    EXPECT_EQ(SOCKBENCH_StopSockbench(), 0);
    // Read without waiting, so the stop has to deliver the free callbacks before it returns.
    EXPECT_EQ(udp.frees.load(), 1);
    EXPECT_EQ(unbound.frees.load(), 1);
    EXPECT_EQ(SOCKBENCH_GetOpenHandles(), 0u);
    EXPECT_EQ(SOCKBENCH_FreeNetIOBuffer(&held), 0);  // a held buffer stays valid
    EXPECT_NE(SOCKBENCH_StopSockbench(), 0);          // not running
}

}  // namespace
