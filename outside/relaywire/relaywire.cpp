// relaywire: one TCP link per running subscription, see docs/relaywire.md.
#include "outside/relaywire/relaywire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"

namespace {

constexpr uint8_t kMainType = 9;
constexpr uint16_t kSubscribe = 1, kSubscribeAck = 2, kRecord = 3, kKeepAlive = 5, kKeepAliveAck = 6;
constexpr size_t kHead = 48;
constexpr uint32_t kMaxRecord = 64 * 1024;
constexpr uint32_t kKeepAliveTicks = 10000;
constexpr uint32_t kReconnectTicks = 10000;
constexpr uint32_t kSilenceTicks = 60000;
constexpr uint32_t kConnectTicks = 5000;
constexpr int kMaxDevices = 1000000;

std::vector<uint8_t> MakeMessage(uint16_t sub, uint16_t seq, const std::string& session, const uint8_t* payload,
                                 size_t size) {
    std::vector<uint8_t> b(kHead + size, 0);
    b[0] = 0x23;
    b[1] = 0x08;
    std::memcpy(&b[2], &seq, 2);
    b[5] = kMainType;
    std::memcpy(&b[6], &sub, 2);
    uint32_t total = uint32_t(b.size());
    std::memcpy(&b[8], &total, 4);
    std::memcpy(&b[12], session.data(), std::min<size_t>(session.size(), 32));
    if (size) std::memcpy(&b[kHead], payload, size);
    return b;
}

struct Sub {
    int id = 0;
    int kind = 0;
    std::mutex mutex;  // every field below except the worker's own locals
    std::string address;
    uint16_t port = 0;
    void* user = nullptr;
    RELAYWIRE_DATACB cb = nullptr;
    std::vector<RELAYWIRE_DEVINFO> devices;
    uint64_t devicesGen = 1;
    std::set<RELAYWIRE_DEVINFO*> handedOut;  // arrays from CreateDevInfo not yet taken back
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    int wake = -1;  // eventfd that interrupts the worker's wait

    ~Sub() {
        for (auto* p : handedOut) delete[] p;
        if (wake >= 0) close(wake);
    }
    void Wake() {
        uint64_t one = 1;
        if (wake >= 0) (void)!write(wake, &one, sizeof(one));
    }
    void Run();
};

std::mutex g_mutex;  // the handle table, the session
std::map<int, std::shared_ptr<Sub>> g_subs;
int g_nextId = 1;
std::string g_session;
uint64_t g_sessionGen = 1;

std::shared_ptr<Sub> Find(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_subs.find(handle);
    return it == g_subs.end() ? nullptr : it->second;
}

int ConnectTo(const std::string& address, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &res) != 0 || !res) return -1;
    sockaddr_in sa = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
    freeaddrinfo(res);
    sa.sin_port = htons(port);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int r = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (r != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    if (r != 0) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof(err);
        if (poll(&p, 1, int(platform::TicksToRealMs(kConnectTicks))) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            close(fd);
            return -1;
        }
    }
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool SendAll(int fd, const std::vector<uint8_t>& b) {
    size_t done = 0;
    while (done < b.size()) {
        ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void Sub::Run() {
    int fd = -1;
    bool first = true;
    uint32_t lastAttempt = 0, lastRecv = 0, lastKeep = 0;
    uint64_t sentDevices = 0, sentSession = 0;
    uint16_t seq = 0;
    std::vector<uint8_t> buf;
    std::vector<uint8_t> chunk(65536);
    auto drop = [&](const char* why) {
        platform::DebugTrace(L"relaywire: subscription %d link closed: %S", id, why);
        close(fd);
        fd = -1;
        buf.clear();
        lastAttempt = platform::GetTickCount();
    };
    while (!stop) {
        uint32_t now = platform::GetTickCount();
        if (fd < 0 && (first || platform::TickDiff(now, lastAttempt) >= kReconnectTicks)) {
            first = false;
            lastAttempt = now;
            std::string addr;
            uint16_t p;
            {
                std::lock_guard<std::mutex> lock(mutex);
                addr = address;
                p = port;
            }
            fd = ConnectTo(addr, p);
            if (fd >= 0) {
                lastRecv = lastKeep = platform::GetTickCount();
                sentDevices = sentSession = 0;
            } else {
                platform::DebugTrace(L"relaywire: subscription %d cannot connect to %S:%d", id, addr.c_str(), int(p));
            }
        }
        if (fd >= 0) {
            uint64_t devGen, sessGen;
            std::string session;
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                session = g_session;
                sessGen = g_sessionGen;
            }
            std::vector<uint8_t> payload;
            {
                std::lock_guard<std::mutex> lock(mutex);
                devGen = devicesGen;
                if (devGen != sentDevices || sessGen != sentSession) {
                    payload.resize(8 + devices.size() * sizeof(RELAYWIRE_DEVINFO));
                    uint32_t k = uint32_t(kind), n = uint32_t(devices.size());
                    std::memcpy(&payload[0], &k, 4);
                    std::memcpy(&payload[4], &n, 4);
                    if (n) std::memcpy(&payload[8], devices.data(), devices.size() * sizeof(RELAYWIRE_DEVINFO));
                }
            }
            if (!payload.empty()) {
                if (!SendAll(fd, MakeMessage(kSubscribe, ++seq, session, payload.data(), payload.size()))) {
                    drop("subscribe not sent");
                    continue;
                }
                sentDevices = devGen;
                sentSession = sessGen;
            }
            now = platform::GetTickCount();
            if (platform::TickDiff(now, lastKeep) >= kKeepAliveTicks) {
                lastKeep = now;
                if (!SendAll(fd, MakeMessage(kKeepAlive, ++seq, session, nullptr, 0))) {
                    drop("keep-alive not sent");
                    continue;
                }
            }
            if (platform::TickDiff(now, lastRecv) >= kSilenceTicks) {
                drop("server silent");
                continue;
            }
        }
        pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
        int r = poll(fds, fd >= 0 ? 2 : 1, int(platform::TicksToRealMs(fd >= 0 ? 1000 : 200)));
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            (void)!read(wake, &v, sizeof(v));
        }
        if (fd < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            drop("closed by the server");
            continue;
        }
        lastRecv = platform::GetTickCount();
        buf.insert(buf.end(), chunk.begin(), chunk.begin() + n);
        size_t off = 0;
        bool bad = false;
        RELAYWIRE_DATACB f;
        void* u;
        {
            std::lock_guard<std::mutex> lock(mutex);  // one snapshot per read, not per record
            f = cb;
            u = user;
        }
        while (buf.size() - off >= kHead && !stop) {
            const uint8_t* h = buf.data() + off;
            uint32_t total;
            uint16_t sub;
            std::memcpy(&total, h + 8, 4);
            std::memcpy(&sub, h + 6, 2);
            if (h[0] != 0x23 || h[1] != 0x08 || h[5] != kMainType || total < kHead || total > kHead + kMaxRecord) {
                bad = true;
                break;
            }
            if (buf.size() - off < total) break;
            if (sub == kRecord) {
                if (f) f(kind, h + kHead, int(total - kHead), 0, u);
            } else if (sub == kSubscribeAck && h[4] != 0) {
                platform::DebugTrace(L"relaywire: subscription %d refused by the server (%d)", id, int(h[4]));
            } else if (sub != kSubscribeAck && sub != kKeepAliveAck) {
                platform::DebugTrace(L"relaywire: subscription %d unknown message %d", id, int(sub));
            }
            off += total;
        }
        if (bad) {
            drop("malformed message");
            continue;
        }
        buf.erase(buf.begin(), buf.begin() + off);
    }
    if (fd >= 0) close(fd);
    running = false;
}

bool StopSub(const std::shared_ptr<Sub>& s) {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->worker.joinable()) return false;
        s->stop = true;
        s->Wake();
        if (s->worker.get_id() == std::this_thread::get_id()) {
            s->worker.detach();  // asked from inside its own callback: it ends after the callback
            return true;
        }
        t = std::move(s->worker);
    }
    t.join();
    return true;
}

}  // namespace

extern "C" {

RELAYWIRE_API int RELAYWIRE_Initialize(int) { return 0; }

RELAYWIRE_API int RELAYWIRE_UnInitialize() {
    std::map<int, std::shared_ptr<Sub>> all;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        all.swap(g_subs);
    }
    for (auto& [id, s] : all) StopSub(s);
    return 0;
}

RELAYWIRE_API int RELAYWIRE_SetSession(const char* session) {
    std::vector<std::shared_ptr<Sub>> wake;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::string s = session ? std::string(session).substr(0, 39) : std::string();
        if (s == g_session) return 0;
        g_session = s;
        ++g_sessionGen;
        for (auto& [id, sub] : g_subs) wake.push_back(sub);
    }
    for (auto& s : wake) s->Wake();
    return 0;
}

RELAYWIRE_API int RELAYWIRE_OpenSubscribe(int* handle, int kind) {
    if (!handle) return 1;
    auto s = std::make_shared<Sub>();
    s->kind = kind;
    s->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->wake < 0) return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    s->id = g_nextId++;
    if (g_nextId <= 0) g_nextId = 1;
    g_subs[s->id] = s;
    *handle = s->id;
    return 0;
}

RELAYWIRE_API int RELAYWIRE_SetSubsServer(int handle, const char* address, unsigned short port) {
    auto s = Find(handle);
    if (!s || !address) return 1;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->address = std::string(address).substr(0, 79);
    s->port = port;
    return 0;
}

RELAYWIRE_API int RELAYWIRE_SetSubsDataCB(int handle, void* user, RELAYWIRE_DATACB cb) {
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->user = user;
    s->cb = cb;
    return 0;
}

RELAYWIRE_API int RELAYWIRE_CreateDevInfo(int handle, void** array, int count) {
    auto s = Find(handle);
    if (!s || !array || count <= 0 || count > kMaxDevices) return 1;
    auto* p = new (std::nothrow) RELAYWIRE_DEVINFO[size_t(count)]();
    if (!p) return 1;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->handedOut.insert(p);
    *array = p;
    return 0;
}

RELAYWIRE_API int RELAYWIRE_SetSubsDevice(int handle, void* array, int count) {
    auto s = Find(handle);
    if (!s) return 1;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        auto* p = static_cast<RELAYWIRE_DEVINFO*>(array);
        if (p) {
            // Only arrays this handle gave out are taken over; the count may not
            // exceed what was allocated, which the caller alone knows, so it is
            // bounded by the largest array we hand out.
            auto it = s->handedOut.find(p);
            if (it == s->handedOut.end() || count < 0 || count > kMaxDevices) return 1;
            s->devices.assign(p, p + count);
            for (auto& d : s->devices) d.szDevIDNO[31] = 0;
            s->handedOut.erase(it);
            delete[] p;
        } else {
            if (count != 0) return 1;
            s->devices.clear();
        }
        ++s->devicesGen;
    }
    s->Wake();
    return 0;
}

RELAYWIRE_API int RELAYWIRE_StartWork(int handle) {
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->worker.joinable() && s->running) return 1;
    if (s->worker.joinable()) s->worker.join();  // ended after a stop asked from its callback
    if (s->address.empty()) return 1;
    s->stop = false;
    s->running = true;
    s->worker = std::thread([s] { s->Run(); });
    return 0;
}

RELAYWIRE_API int RELAYWIRE_StopWork(int handle) {
    auto s = Find(handle);
    if (!s) return 1;
    return StopSub(s) ? 0 : 1;
}

RELAYWIRE_API int RELAYWIRE_CloseSubscribe(int handle) {
    std::shared_ptr<Sub> s;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_subs.find(handle);
        if (it == g_subs.end()) return 1;
        s = it->second;
        g_subs.erase(it);
    }
    StopSub(s);
    return 0;
}

}  // extern "C"
