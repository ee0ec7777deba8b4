// relaywire: one TCP link per running subscription, see docs/relaywire.md.
#include "outside/relaywire/relaywire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
#include "platform/net/Socket.h"

namespace {

constexpr uint8_t kMainType = 9;
constexpr uint16_t kSubscribe = 1, kSubscribeAck = 2, kRecord = 3, kKeepAlive = 5, kKeepAliveAck = 6, kEnd = 7;
constexpr uint8_t kResumeRefused = 3;  // ack result: the server cannot resume the named stream
constexpr size_t kHead = 48;
constexpr size_t kSeqSize = 8;
constexpr size_t kAckSize = 24;  // u64 stream, u64 next sequence, u64 missed
constexpr uint32_t kMaxRecord = 64 * 1024;
constexpr uint32_t kKeepAliveTicks = 10000;
constexpr uint32_t kReconnectTicks = 10000;
constexpr uint32_t kSilenceTicks = 60000;
constexpr uint32_t kConnectTicks = 5000;
constexpr int kMaxDevices = 1000000;

uint64_t GetU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void PutU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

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
    platform::net::WakeEvent wake;  // interrupts the worker's wait
    // The server's stream of this subscription and the last sequence handed
    // to the callback; the worker alone uses them (0: no stream yet).
    uint64_t stream = 0;
    uint64_t last = 0;

    ~Sub() {
        for (auto* p : handedOut) delete[] p;
    }
    void Wake() { wake.Wake(); }
    void Run();
    void Notice(uint64_t missed);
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
    platform::net::Ipv4Address to;
    if (!platform::net::Resolve(address.c_str(), port, to)) return -1;
    int fd = platform::net::ConnectTcp(to, kConnectTicks);
    if (fd < 0) return -1;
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

void Sub::Notice(uint64_t missed) {
    RELAYWIRE_DATACB f;
    void* u;
    {
        std::lock_guard<std::mutex> lock(mutex);
        f = cb;
        u = user;
    }
    if (missed == RELAYWIRE_GAP_UNKNOWN)
        platform::DebugTrace(L"relaywire: subscription %d: records missed, the server cannot tell how many", id);
    else
        platform::DebugTrace(L"relaywire: subscription %d: %llu records missed", id, (unsigned long long)missed);
    if (f) f(kind, &missed, int(sizeof(missed)), RELAYWIRE_NOTICE_GAP, u);
}

void Sub::Run() {
    int fd = -1;
    bool first = true;
    bool soon = false;  // the next attempt goes out at once (the first after a lost link)
    uint32_t lastAttempt = 0, lastRecv = 0, lastKeep = 0, lastSoon = 0;
    bool everSoon = false;
    uint64_t sentDevices = 0, sentSession = 0;
    uint16_t seq = 0;
    // Per link: whether its subscribe was answered, and whether its records
    // carry sequences (a server answering with an empty ack keeps no backlog).
    bool acked = false, sequenced = false;
    bool asked = false;  // a subscribe waits for its answer (since askedAt)
    uint32_t askedAt = 0;
    uint64_t duplicates = 0;
    std::string session;
    std::vector<uint8_t> buf;
    std::vector<uint8_t> chunk(65536);
    auto drop = [&](const char* why) {
        platform::DebugTrace(L"relaywire: subscription %d link closed: %S", id, why);
        if (duplicates)
            platform::DebugTrace(L"relaywire: subscription %d dropped %llu records already delivered", id,
                                 (unsigned long long)duplicates);
        close(fd);
        fd = -1;
        buf.clear();
        lastAttempt = platform::GetTickCount();
        // One attempt at once after a lost link, at most once per retry
        // interval, so that a server that keeps dropping us is not hammered.
        if (!everSoon || platform::TickDiff(lastAttempt, lastSoon) >= kReconnectTicks) {
            soon = true;
            everSoon = true;
            lastSoon = lastAttempt;
        }
    };
    while (!stop) {
        uint32_t now = platform::GetTickCount();
        if (fd < 0 && (first || soon || platform::TickDiff(now, lastAttempt) >= kReconnectTicks)) {
            first = soon = false;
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
                acked = sequenced = asked = false;
                duplicates = 0;
            } else {
                platform::DebugTrace(L"relaywire: subscription %d cannot connect to %S:%d", id, addr.c_str(), int(p));
            }
        }
        if (fd >= 0) {
            uint64_t devGen, sessGen;
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                session = g_session;
                sessGen = g_sessionGen;
            }
            std::vector<uint8_t> payload;
            {
                std::lock_guard<std::mutex> lock(mutex);
                devGen = devicesGen;
                // A change while a subscribe for a new stream waits for its
                // answer goes out once the answer names the stream: sent at
                // once, it would ask for a second stream, and the first one
                // would stay behind at the server with its records.
                const bool awaitingStream = asked && stream == 0;
                if (!awaitingStream && (devGen != sentDevices || sessGen != sentSession)) {
                    // kind, count, the entries, then where to resume: the stream
                    // and the last sequence delivered (0, 0 for a new stream).
                    const size_t entries = devices.size() * sizeof(RELAYWIRE_DEVINFO);
                    payload.resize(8 + entries + 16);
                    uint32_t k = uint32_t(kind), n = uint32_t(devices.size());
                    std::memcpy(&payload[0], &k, 4);
                    std::memcpy(&payload[4], &n, 4);
                    if (n) std::memcpy(&payload[8], devices.data(), entries);
                    PutU64(&payload[8 + entries], stream);
                    PutU64(&payload[16 + entries], last);
                }
            }
            if (!payload.empty()) {
                if (!SendAll(fd, MakeMessage(kSubscribe, ++seq, session, payload.data(), payload.size()))) {
                    drop("subscribe not sent");
                    continue;
                }
                sentDevices = devGen;
                sentSession = sessGen;
                if (!asked) askedAt = platform::GetTickCount();
                asked = true;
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
            // A server that answers keep-alives but never the subscribe is
            // silent as well.
            if (asked && platform::TickDiff(now, askedAt) >= kSilenceTicks) {
                drop("subscribe not answered");
                continue;
            }
        }
        int r = fd >= 0 ? platform::net::WaitReady(fd, false, 1000, &wake) : (wake.WaitFor(200) ? -2 : 0);
        if (r == -2) {
            wake.Clear();
            continue;
        }
        if (fd < 0 || r != 1) continue;
        ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            drop("closed by the server");
            continue;
        }
        lastRecv = platform::GetTickCount();
        buf.insert(buf.end(), chunk.begin(), chunk.begin() + n);
        size_t off = 0;
        const char* bad = nullptr;
        RELAYWIRE_DATACB f;
        void* u;
        {
            std::lock_guard<std::mutex> lock(mutex);  // one snapshot per read, not per record
            f = cb;
            u = user;
        }
        while (buf.size() - off >= kHead && !stop && !bad) {
            const uint8_t* h = buf.data() + off;
            uint32_t total;
            uint16_t sub;
            std::memcpy(&total, h + 8, 4);
            std::memcpy(&sub, h + 6, 2);
            if (h[0] != 0x23 || h[1] != 0x08 || h[5] != kMainType || total < kHead ||
                total > kHead + kSeqSize + kMaxRecord) {
                bad = "malformed message";
                break;
            }
            if (buf.size() - off < total) break;
            const uint8_t* body = h + kHead;
            const size_t size = total - kHead;
            off += total;
            if (sub == kRecord) {
                if (!acked) {
                    bad = "record before the subscribe was accepted";
                } else if (!sequenced) {
                    if (size > kMaxRecord) bad = "record too long";
                    else if (f) f(kind, body, int(size), 0, u);
                } else if (size < kSeqSize) {
                    bad = "record without its sequence";
                } else {
                    const uint64_t q = GetU64(body);
                    if (q <= last) {
                        // A replay of what was delivered already (or a server
                        // going backwards): dropped by its sequence.
                        if (duplicates++ == 0)
                            platform::DebugTrace(L"relaywire: subscription %d dropped record %llu (delivered up to %llu)",
                                                 id, (unsigned long long)q, (unsigned long long)last);
                    } else if (q != last + 1) {
                        platform::DebugTrace(L"relaywire: subscription %d: sequence jumped from %llu to %llu", id,
                                             (unsigned long long)last, (unsigned long long)q);
                        bad = "sequence jumped";  // resumes from the last record delivered
                    } else {
                        last = q;
                        if (f) f(kind, body + kSeqSize, int(size - kSeqSize), 0, u);
                    }
                }
            } else if (sub == kSubscribeAck) {
                asked = false;
                if (h[4] == kResumeRefused) {
                    // The server does not know where we stopped: a new stream,
                    // and a gap of a size nobody can tell.
                    platform::DebugTrace(L"relaywire: subscription %d: the server cannot resume stream %llu at %llu", id,
                                         (unsigned long long)stream, (unsigned long long)last);
                    const bool hadStream = stream != 0;
                    stream = last = 0;
                    sentDevices = 0;  // subscribes again at once, for a new stream
                    if (hadStream) Notice(RELAYWIRE_GAP_UNKNOWN);
                } else if (h[4] != 0) {
                    platform::DebugTrace(L"relaywire: subscription %d refused by the server (%d)", id, int(h[4]));
                } else if (size == 0) {
                    if (!acked) platform::DebugTrace(L"relaywire: subscription %d: the server keeps no backlog", id);
                    acked = true;
                    sequenced = false;
                } else if (size != kAckSize) {
                    bad = "malformed subscribe answer";
                } else {
                    const uint64_t s = GetU64(body), next = GetU64(body + 8);
                    if (s == 0 || next == 0) {
                        bad = "malformed subscribe answer";
                        continue;
                    }
                    uint64_t missed = 0;
                    if (stream != 0 && s != stream) {
                        platform::DebugTrace(L"relaywire: subscription %d: the server moved stream %llu to %llu", id,
                                             (unsigned long long)stream, (unsigned long long)s);
                        missed = RELAYWIRE_GAP_UNKNOWN;
                    } else if (stream != 0 && next > last + 1) {
                        missed = next - last - 1;  // no longer held by the server
                    }
                    // A new stream starts at next; a resumed one goes on after
                    // the last record delivered, or after the gap. A replay from
                    // before that is dropped record by record.
                    if (stream != s || next > last + 1) last = next - 1;
                    stream = s;
                    acked = sequenced = true;
                    if (missed) Notice(missed);
                }
            } else if (sub != kKeepAliveAck) {
                platform::DebugTrace(L"relaywire: subscription %d unknown message %d", id, int(sub));
            }
        }
        if (bad) {
            drop(bad);
            continue;
        }
        buf.erase(buf.begin(), buf.begin() + off);
    }
    if (fd >= 0) {
        // Stopped: the server may forget the stream and its backlog.
        if (sequenced && stream) {
            uint8_t p[8];
            PutU64(p, stream);
            SendAll(fd, MakeMessage(kEnd, ++seq, session, p, sizeof(p)));
        }
        close(fd);
    }
    stream = last = 0;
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
        // Every login subscribes again, even one that gets the same session
        // back: a subscribe sent while the server was down may never be
        // answered, and the link would hold the stream's records until the
        // answer time-out.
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
    if (s->wake.Fd() < 0) return 1;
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
