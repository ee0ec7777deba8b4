// Socket pool over epoll.
//
// One epoll thread turns readiness into work items; worker threads run the
// work. Every handle has a serial runner: a post increments its pending
// count and only the post that lifts it from 0 queues the handle, so at most
// one worker runs a handle at a time and no post is lost. All callbacks of a
// handle are made by its runner, which gives the no-overlap rule; a close
// only sets a flag and posts, so it never waits for a callback.
//
// Writing: a handle's queue is written under its write lock, by its runner
// or by a caller's flush (SOCKBENCH_FlushTcpConn). Buffers written out wait
// in the handle's sent list until the runner makes their send-complete
// callbacks, and a write failure met by a flush is left for the runner to
// report, so every callback still comes from the runner. The write lock is
// never held while a callback runs.
#include "sockbench/sockbench.h"

#include "platform/net/Socket.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kRecvChunk = 65535;      // a record's length is 16 bits
constexpr size_t kRecvBudget = 256 * 1024;  // bytes per run before yielding
constexpr int kWorkers = 2;

struct Pending {
    SOCKBENCH_BUFFER rec;
    size_t sent = 0;
    sockaddr_in to{};
};

struct Conn {
    uint32_t id = 0;
    bool tcp = true;
    std::atomic<int> pending{0};

    // Held while the queue is written and while the descriptor is closed;
    // taken before `m`.
    std::mutex writeM;

    std::mutex m;  // guards everything below
    int fd = -1;
    bool closeRequested = false;
    bool closed = false;
    bool disconnected = false;
    bool writeFailed = false;  // a flush met a write error; the runner reports it
    std::deque<Pending> queue;
    std::deque<Pending> sent;  // written out, send-complete callback still to come
    SOCKBENCH_RecvDataCB recvCb = nullptr;
    void* recvUser = nullptr;
    SOCKBENCH_SendCompleteCB sendCb = nullptr;
    void* sendUser = nullptr;
    SOCKBENCH_DisConnectCB discCb = nullptr;
    void* discUser = nullptr;
    SOCKBENCH_FreeConnectCB freeCb = nullptr;
    void* freeUser = nullptr;
};

using ConnPtr = std::shared_ptr<Conn>;

struct Pool {
    std::mutex m;  // handles, buffers, run queue
    std::condition_variable cv;
    bool running = false;
    bool stopping = false;
    uint32_t maxConns = 0;
    uint32_t maxBuffers = 0;
    uint32_t nextId = 1;
    std::unordered_map<uint32_t, ConnPtr> conns;
    std::vector<char*> freeBufs;
    std::unordered_set<char*> outBufs;
    std::deque<ConnPtr> runQueue;
    int ep = -1;
    std::unique_ptr<platform::net::WakeEvent> wake;  // ends the epoll thread's wait
    std::thread epollThread;
    std::vector<std::thread> workers;
    std::atomic<bool> quit{false};
};

std::mutex g_lifeMutex;  // serialises start and stop
Pool g_pool;

ConnPtr findConn(uint32_t id) {
    std::lock_guard<std::mutex> lk(g_pool.m);
    auto it = g_pool.conns.find(id);
    return it == g_pool.conns.end() ? nullptr : it->second;
}

void post(const ConnPtr& c) {
    if (c->pending.fetch_add(1) != 0) return;
    {
        std::lock_guard<std::mutex> lk(g_pool.m);
        g_pool.runQueue.push_back(c);
    }
    g_pool.cv.notify_one();
}

void releaseBuffer(char* p) {
    std::lock_guard<std::mutex> lk(g_pool.m);
    if (g_pool.outBufs.erase(p)) g_pool.freeBufs.push_back(p);
}

// Closes the descriptor, drops queued sends and calls the free callback.
void finish(const ConnPtr& c) {
    std::deque<Pending> dropped, sent;
    SOCKBENCH_FreeConnectCB freeCb;
    void* freeUser;
    {
        // A flush in progress keeps the descriptor until it is done.
        std::lock_guard<std::mutex> wlk(c->writeM);
        int fd;
        {
            std::lock_guard<std::mutex> lk(c->m);
            if (c->closed) return;
            c->closed = true;
            fd = c->fd;
            c->fd = -1;
            dropped.swap(c->queue);
            sent.swap(c->sent);
            freeCb = c->freeCb;
            freeUser = c->freeUser;
        }
        if (fd >= 0) {
            epoll_ctl(g_pool.ep, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
        }
    }
    for (auto& p : dropped) releaseBuffer(p.rec.pData);
    for (auto& p : sent) releaseBuffer(p.rec.pData);
    {
        std::lock_guard<std::mutex> lk(g_pool.m);
        g_pool.conns.erase(c->id);
    }
    g_pool.cv.notify_all();  // a stop may wait for the handle count
    if (freeCb) freeCb(freeUser);
}

void disconnect(const ConnPtr& c) {
    SOCKBENCH_DisConnectCB cb = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lk(c->m);
        if (c->disconnected || c->closeRequested) {
            c->closeRequested = true;
            return;
        }
        c->disconnected = true;
        cb = c->discCb;
        user = c->discUser;
    }
    if (cb) cb(user);
    std::lock_guard<std::mutex> lk(c->m);
    c->closeRequested = true;  // the pool lets go after a failure
}

bool closing(Conn& c) {
    std::lock_guard<std::mutex> lk(c.m);
    return c.closeRequested;
}

// Reads what is there (up to a budget). Returns true when more may be waiting.
bool doRead(const ConnPtr& c, int fd, std::vector<char>& buf) {
    size_t total = 0;
    while (total < kRecvBudget) {
        if (closing(*c)) return false;
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        ssize_t n;
        if (c->tcp)
            n = recv(fd, buf.data(), kRecvChunk, 0);
        else
            n = recvfrom(fd, buf.data(), kRecvChunk, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            if (!c->tcp) continue;  // ICMP errors on an unconnected endpoint
            disconnect(c);
            return false;
        }
        if (n == 0 && c->tcp) {
            disconnect(c);
            return false;
        }
        total += static_cast<size_t>(n);
        SOCKBENCH_BUFFER rec{};
        rec.pData = buf.data();
        rec.wCapacity = static_cast<uint16_t>(kRecvChunk);
        rec.wLength = static_cast<uint16_t>(n);
        if (!c->tcp) {
            memcpy(rec.reserved, &from.sin_addr.s_addr, 4);
            memcpy(rec.reserved + 4, &from.sin_port, 2);
        }
        SOCKBENCH_RecvDataCB cb;
        void* user;
        {
            std::lock_guard<std::mutex> lk(c->m);
            cb = c->recvCb;
            user = c->recvUser;
        }
        if (cb) cb(&rec, 0, user);
    }
    return true;
}

enum class WriteState { kIdle, kWrote, kWouldBlock, kFailed };

// Writes the front buffer of the queue until it is out (it moves to the
// sent list), the socket would block or the write fails; kIdle when the
// queue is empty or the handle is closing. The caller holds the write lock.
WriteState writeOne(const ConnPtr& c, int fd) {
    for (;;) {
        Pending* p;
        {
            std::lock_guard<std::mutex> lk(c->m);
            if (c->closeRequested || c->queue.empty()) return WriteState::kIdle;
            p = &c->queue.front();  // only a holder of the write lock pops
        }
        ssize_t n;
        if (c->tcp)
            n = send(fd, p->rec.pData + p->sent, p->rec.wLength - p->sent, MSG_NOSIGNAL);
        else
            n = sendto(fd, p->rec.pData, p->rec.wLength, MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&p->to), sizeof(p->to));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return WriteState::kWouldBlock;
            if (c->tcp) return WriteState::kFailed;
            n = p->rec.wLength;  // a datagram that cannot go is dropped
        }
        p->sent += static_cast<size_t>(n);
        if (!c->tcp) p->sent = p->rec.wLength;
        if (p->sent < p->rec.wLength) continue;
        std::lock_guard<std::mutex> lk(c->m);
        c->sent.push_back(c->queue.front());
        c->queue.pop_front();
        return WriteState::kWrote;
    }
}

// The send-complete callbacks of the buffers written out, in order (runner).
void deliverSent(const ConnPtr& c) {
    for (;;) {
        Pending done;
        SOCKBENCH_SendCompleteCB cb;
        void* user;
        {
            std::lock_guard<std::mutex> lk(c->m);
            if (c->sent.empty()) return;
            done = c->sent.front();
            c->sent.pop_front();
            cb = c->sendCb;
            user = c->sendUser;
        }
        if (cb) cb(&done.rec, 0, user);
        releaseBuffer(done.rec.pData);
    }
}

// Sends queued buffers until the socket would block (runner), each one's
// send-complete callback before the next is written. While a flush is
// writing, the runner leaves the queue to it (the flush posts the handle
// when it is done) and only makes the callbacks.
void doWrite(const ConnPtr& c, int fd) {
    for (;;) {
        WriteState state = WriteState::kIdle;
        {
            std::unique_lock<std::mutex> wlk(c->writeM, std::try_to_lock);
            if (wlk.owns_lock()) state = writeOne(c, fd);
        }
        bool failed = state == WriteState::kFailed;
        {
            std::lock_guard<std::mutex> lk(c->m);
            failed = failed || c->writeFailed;
            c->writeFailed = false;
        }
        deliverSent(c);
        if (failed) {
            disconnect(c);
            return;
        }
        if (state != WriteState::kWrote) return;
    }
}

void runConn(const ConnPtr& c, std::vector<char>& buf) {
    int n = c->pending.load();
    for (;;) {
        bool again = false;
        int fd;
        bool doClose;
        {
            std::lock_guard<std::mutex> lk(c->m);
            fd = c->fd;
            doClose = c->closeRequested || c->closed;
        }
        if (!doClose && fd >= 0) {
            doWrite(c, fd);
            again = doRead(c, fd, buf);
            doWrite(c, fd);
        }
        if (closing(*c)) finish(c);
        if (again) {
            // Budget used up: keep the token (pending stays non-zero, so no
            // one else queues the handle) and go behind the other handles.
            {
                std::lock_guard<std::mutex> lk(g_pool.m);
                g_pool.runQueue.push_back(c);
            }
            g_pool.cv.notify_one();
            return;
        }
        int prev = c->pending.fetch_sub(n);
        if (prev == n) return;
        n = prev - n;
    }
}

void workerMain() {
    std::vector<char> buf(kRecvChunk);
    for (;;) {
        ConnPtr c;
        {
            std::unique_lock<std::mutex> lk(g_pool.m);
            g_pool.cv.wait(lk, [] { return g_pool.quit.load() || !g_pool.runQueue.empty(); });
            if (g_pool.runQueue.empty()) return;
            c = std::move(g_pool.runQueue.front());
            g_pool.runQueue.pop_front();
        }
        runConn(c, buf);
    }
}

void epollMain() {
    epoll_event evs[64];
    while (!g_pool.quit.load()) {
        int n = epoll_wait(g_pool.ep, evs, 64, 500);
        for (int i = 0; i < n; ++i) {
            uint32_t id = static_cast<uint32_t>(evs[i].data.u64);
            if (id == 0) {
                g_pool.wake->Clear();
                continue;
            }
            if (ConnPtr c = findConn(id)) post(c);
        }
    }
}

ConnPtr newConn(bool tcp) {
    std::lock_guard<std::mutex> lk(g_pool.m);
    if (!g_pool.running || g_pool.stopping || g_pool.conns.size() >= g_pool.maxConns) return nullptr;
    auto c = std::make_shared<Conn>();
    c->tcp = tcp;
    do {
        c->id = g_pool.nextId++;
    } while (c->id == 0 || g_pool.conns.count(c->id));
    g_pool.conns[c->id] = c;
    return c;
}

int watch(const ConnPtr& c, int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.u64 = c->id;
    return epoll_ctl(g_pool.ep, EPOLL_CTL_ADD, fd, &ev);
}

int requestClose(uint32_t handle, bool tcp) {
    ConnPtr c = findConn(handle);
    if (!c || c->tcp != tcp) return 1;
    {
        std::lock_guard<std::mutex> lk(c->m);
        if (c->closeRequested) return 0;
        c->closeRequested = true;
    }
    post(c);
    return 0;
}

int queueSend(uint32_t handle, SOCKBENCH_BUFFER* rec, const sockaddr_in* to, bool tcp) {
    if (!rec || !rec->pData || rec->wLength > rec->wCapacity) return 1;
    ConnPtr c = findConn(handle);
    if (!c || c->tcp != tcp) return 1;
    {
        std::lock_guard<std::mutex> plk(g_pool.m);
        if (!g_pool.outBufs.count(rec->pData)) return 1;  // not one of ours
    }
    {
        std::lock_guard<std::mutex> lk(c->m);
        if (c->closeRequested || c->closed || c->fd < 0) return 1;
        if (c->queue.size() >= SOCKBENCH_MAX_SEND_QUEUE) return 1;
        Pending p;
        p.rec = *rec;
        if (to) p.to = *to;
        c->queue.push_back(p);
    }
    post(c);
    return 0;
}

int flushTcp(uint32_t handle, uint32_t timeoutMs) {
    ConnPtr c = findConn(handle);
    if (!c || !c->tcp) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool empty;
    {
        std::lock_guard<std::mutex> wlk(c->writeM);
        int fd;
        {
            std::lock_guard<std::mutex> lk(c->m);
            if (c->closeRequested || c->closed || c->fd < 0) return 1;
            fd = c->fd;
        }
        for (;;) {
            const WriteState state = writeOne(c, fd);
            if (state == WriteState::kWrote) continue;
            if (state == WriteState::kFailed) {
                std::lock_guard<std::mutex> lk(c->m);
                c->writeFailed = true;
            }
            if (state != WriteState::kWouldBlock) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
        std::lock_guard<std::mutex> lk(c->m);
        empty = c->queue.empty();
    }
    // The runner makes the callbacks of what was written, reports a failure,
    // and writes what was queued while the flush held the queue.
    post(c);
    return empty ? 0 : 1;
}

template <typename CB>
int setCb(uint32_t handle, void* user, CB cb, CB Conn::*cbField, void* Conn::*userField) {
    ConnPtr c = findConn(handle);
    if (!c) return 1;
    std::lock_guard<std::mutex> lk(c->m);
    (*c).*cbField = cb;
    (*c).*userField = user;
    return 0;
}

// Destroyed before the pool: a pool still running at unload or exit is
// stopped (its threads joined) while its state is intact. Libraries that
// use the pool are unloaded before it, so their own unload comes first.
struct StopAtUnload {
    ~StopAtUnload() { SOCKBENCH_StopSockbench(); }
} g_stopAtUnload;

}  // namespace

extern "C" {

int SOCKBENCH_Initialize() { return 0; }
int SOCKBENCH_UnInitialize() {
    SOCKBENCH_StopSockbench();
    return 0;
}

int SOCKBENCH_StartSockbench(uint32_t connections, uint32_t buffers) {
    std::lock_guard<std::mutex> life(g_lifeMutex);
    {
        std::lock_guard<std::mutex> lk(g_pool.m);
        if (g_pool.running) return 1;
    }
    int ep = epoll_create1(EPOLL_CLOEXEC);
    auto wake = std::make_unique<platform::net::WakeEvent>();
    if (ep < 0 || wake->Fd() < 0) {
        if (ep >= 0) close(ep);
        return 1;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(ep, EPOLL_CTL_ADD, wake->Fd(), &ev);
    {
        std::lock_guard<std::mutex> lk(g_pool.m);
        g_pool.ep = ep;
        g_pool.wake = std::move(wake);
        g_pool.maxConns = connections;
        g_pool.maxBuffers = buffers;
        g_pool.running = true;
        g_pool.stopping = false;
        g_pool.quit = false;
    }
    g_pool.epollThread = std::thread(epollMain);
    for (int i = 0; i < kWorkers; ++i) g_pool.workers.emplace_back(workerMain);
    return 0;
}

int SOCKBENCH_StopSockbench() {
    std::lock_guard<std::mutex> life(g_lifeMutex);
    std::vector<ConnPtr> all;
    {
        std::lock_guard<std::mutex> lk(g_pool.m);
        if (!g_pool.running) return 1;
        g_pool.stopping = true;
        for (auto& kv : g_pool.conns) all.push_back(kv.second);
    }
    for (auto& c : all) {
        {
            std::lock_guard<std::mutex> lk(c->m);
            c->closeRequested = true;
        }
        post(c);
    }
    all.clear();
    {
        // Every free callback runs before the threads go (bounded wait).
        std::unique_lock<std::mutex> lk(g_pool.m);
        g_pool.cv.wait_for(lk, std::chrono::seconds(5), [] { return g_pool.conns.empty(); });
        g_pool.quit = true;
    }
    g_pool.cv.notify_all();
    g_pool.wake->Wake();
    if (g_pool.epollThread.joinable()) g_pool.epollThread.join();
    for (auto& t : g_pool.workers) t.join();
    g_pool.workers.clear();
    std::lock_guard<std::mutex> lk(g_pool.m);
    g_pool.runQueue.clear();
    g_pool.conns.clear();
    close(g_pool.ep);
    g_pool.ep = -1;
    g_pool.wake.reset();
    // Buffers still held by callers stay valid until they are freed.
    for (char* p : g_pool.freeBufs) delete[] p;
    g_pool.freeBufs.clear();
    g_pool.running = false;
    return 0;
}

int SOCKBENCH_GetNetIOBuffer(SOCKBENCH_BUFFER* rec) {
    if (!rec) return 1;
    memset(rec, 0, sizeof(*rec));
    std::lock_guard<std::mutex> lk(g_pool.m);
    if (!g_pool.running || g_pool.outBufs.size() >= g_pool.maxBuffers) return 1;
    char* p;
    if (!g_pool.freeBufs.empty()) {
        p = g_pool.freeBufs.back();
        g_pool.freeBufs.pop_back();
    } else {
        p = new (std::nothrow) char[SOCKBENCH_BUFFER_SIZE];
        if (!p) return 1;
    }
    g_pool.outBufs.insert(p);
    rec->pData = p;
    rec->wCapacity = SOCKBENCH_BUFFER_SIZE;
    return 0;
}

int SOCKBENCH_FreeNetIOBuffer(SOCKBENCH_BUFFER* rec) {
    if (!rec || !rec->pData) return 1;
    std::lock_guard<std::mutex> lk(g_pool.m);
    if (!g_pool.outBufs.erase(rec->pData)) return 1;
    if (g_pool.running)
        g_pool.freeBufs.push_back(rec->pData);
    else
        delete[] rec->pData;
    rec->pData = nullptr;
    return 0;
}

int SOCKBENCH_SendTcpData(uint32_t handle, SOCKBENCH_BUFFER* rec) { return queueSend(handle, rec, nullptr, true); }
int SOCKBENCH_SendUdpData(uint32_t handle, SOCKBENCH_BUFFER* rec, const sockaddr_in* to) {
    if (!to) return 1;
    return queueSend(handle, rec, to, false);
}
int SOCKBENCH_FlushTcpConn(uint32_t handle, uint32_t timeoutMs) { return flushTcp(handle, timeoutMs); }

int SOCKBENCH_OpenUdpListen(uint32_t* handle) {
    if (!handle) return 1;
    *handle = 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return 1;
    }
    ConnPtr c = newConn(false);
    if (!c) {
        close(fd);
        return 1;
    }
    {
        std::lock_guard<std::mutex> lk(c->m);
        c->fd = fd;
    }
    if (watch(c, fd) != 0) {
        std::lock_guard<std::mutex> lk(c->m);
        c->closeRequested = true;
    }
    *handle = c->id;
    return 0;
}

int SOCKBENCH_CloseUdpListen(uint32_t handle) { return requestClose(handle, false); }

int SOCKBENCH_OpenConnect(uint32_t* handle) {
    if (!handle) return 1;
    *handle = 0;
    ConnPtr c = newConn(true);
    if (!c) return 1;
    *handle = c->id;
    return 0;
}

int SOCKBENCH_BindTcpConn(uint32_t handle, int fd) {
    if (fd < 0) return 1;
    ConnPtr c = findConn(handle);
    if (!c || !c->tcp) return 1;
    {
        std::lock_guard<std::mutex> lk(c->m);
        if (c->fd >= 0 || c->closeRequested || c->closed) return 1;
        int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) return 1;
        if (watch(c, fd) != 0) return 1;
        c->fd = fd;
    }
    post(c);  // data may already be waiting
    return 0;
}

int SOCKBENCH_CloseConnect(uint32_t handle) { return requestClose(handle, true); }
int SOCKBENCH_CloseTcpConn(uint32_t handle) { return requestClose(handle, true); }

int SOCKBENCH_SetConnRecvDataCB(uint32_t h, void* user, SOCKBENCH_RecvDataCB cb) {
    return setCb(h, user, cb, &Conn::recvCb, &Conn::recvUser);
}
int SOCKBENCH_SetConnSendCompleteCB(uint32_t h, void* user, SOCKBENCH_SendCompleteCB cb) {
    return setCb(h, user, cb, &Conn::sendCb, &Conn::sendUser);
}
int SOCKBENCH_SetConnDisConnectCB(uint32_t h, void* user, SOCKBENCH_DisConnectCB cb) {
    return setCb(h, user, cb, &Conn::discCb, &Conn::discUser);
}
int SOCKBENCH_SetConnFreeConnectCB(uint32_t h, void* user, SOCKBENCH_FreeConnectCB cb) {
    return setCb(h, user, cb, &Conn::freeCb, &Conn::freeUser);
}

void SOCKBENCH_GetRecvFrom(const SOCKBENCH_BUFFER* rec, sockaddr_in* from) {
    if (!from) return;
    memset(from, 0, sizeof(*from));
    from->sin_family = AF_INET;
    if (!rec) return;
    memcpy(&from->sin_addr.s_addr, rec->reserved, 4);
    memcpy(&from->sin_port, rec->reserved + 4, 2);
}

uint16_t SOCKBENCH_GetLocalPort(uint32_t handle) {
    ConnPtr c = findConn(handle);
    if (!c) return 0;
    std::lock_guard<std::mutex> lk(c->m);
    if (c->fd < 0) return 0;
    sockaddr_in a{};
    socklen_t l = sizeof(a);
    if (getsockname(c->fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) return 0;
    return ntohs(a.sin_port);
}

uint32_t SOCKBENCH_GetBuffersOut() {
    std::lock_guard<std::mutex> lk(g_pool.m);
    return static_cast<uint32_t>(g_pool.outBufs.size());
}

uint32_t SOCKBENCH_GetOpenHandles() {
    std::lock_guard<std::mutex> lk(g_pool.m);
    return static_cast<uint32_t>(g_pool.conns.size());
}
}
