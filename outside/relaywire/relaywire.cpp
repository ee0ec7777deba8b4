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

// The worker's side of one subscription: its link to the server, what the
// link has been told, and the records it has handed on. Only the worker
// thread uses it.
class Link {
public:
    explicit Link(Sub& sub) : m_sub(sub), m_chunk(65536) {}

    // Until the subscription is stopped: connect, subscribe, keep the link
    // alive, hand the records on; a lost link is made again.
    void Run() {
        while (!m_sub.stop) {
            if (m_fd < 0) MaybeConnect();
            if (m_fd >= 0 && !Tend()) continue;
            const int r = m_fd >= 0 ? platform::net::WaitReady(m_fd, false, 1000, &m_sub.wake)
                                    : (m_sub.wake.WaitFor(200) ? -2 : 0);
            if (r == -2) {
                m_sub.wake.Clear();
                continue;
            }
            if (m_fd >= 0 && r == 1) Receive();
        }
        End();
    }

private:
    // The first attempt, one at once after a lost link, then one per retry interval.
    void MaybeConnect() {
        const uint32_t now = platform::GetTickCount();
        if (!(m_first || m_soon || platform::TickDiff(now, m_lastAttempt) >= kReconnectTicks)) return;
        m_first = m_soon = false;
        m_lastAttempt = now;
        std::string addr;
        uint16_t p;
        {
            std::lock_guard<std::mutex> lock(m_sub.mutex);
            addr = m_sub.address;
            p = m_sub.port;
        }
        m_fd = ConnectTo(addr, p);
        if (m_fd < 0) {
            platform::DebugTrace(L"relaywire: subscription %d cannot connect to %S:%d", m_sub.id, addr.c_str(), int(p));
            return;
        }
        m_lastRecv = m_lastKeep = platform::GetTickCount();
        m_sentDevices = m_sentSession = 0;
        m_acked = m_sequenced = m_asked = false;
        m_duplicates = 0;
    }

    // A subscribe when the set or the session changed, the keep-alive, and the
    // silence limits; false when the link was dropped.
    bool Tend() {
        if (!SendSubscribe()) return false;
        const uint32_t now = platform::GetTickCount();
        if (platform::TickDiff(now, m_lastKeep) >= kKeepAliveTicks) {
            m_lastKeep = now;
            if (!SendAll(m_fd, MakeMessage(kKeepAlive, ++m_seq, m_session, nullptr, 0)))
                return Drop("keep-alive not sent");
        }
        if (platform::TickDiff(now, m_lastRecv) >= kSilenceTicks) return Drop("server silent");
        // A server that answers keep-alives but never the subscribe is silent as well.
        if (m_asked && platform::TickDiff(now, m_askedAt) >= kSilenceTicks) return Drop("subscribe not answered");
        return true;
    }

    bool SendSubscribe() {
        uint64_t devGen, sessGen;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            m_session = g_session;
            sessGen = g_sessionGen;
        }
        std::vector<uint8_t> payload;
        {
            std::lock_guard<std::mutex> lock(m_sub.mutex);
            devGen = m_sub.devicesGen;
            // A change while a subscribe for a new stream waits for its
            // answer goes out once the answer names the stream: sent at
            // once, it would ask for a second stream, and the first one
            // would stay behind at the server with its records.
            const bool awaitingStream = m_asked && m_sub.stream == 0;
            if (!awaitingStream && (devGen != m_sentDevices || sessGen != m_sentSession)) payload = SubscribeBody();
        }
        if (payload.empty()) return true;
        if (!SendAll(m_fd, MakeMessage(kSubscribe, ++m_seq, m_session, payload.data(), payload.size())))
            return Drop("subscribe not sent");
        m_sentDevices = devGen;
        m_sentSession = sessGen;
        if (!m_asked) m_askedAt = platform::GetTickCount();
        m_asked = true;
        return true;
    }
    // kind, count, the entries, then where to resume: the stream and the last
    // sequence delivered (0, 0 for a new stream). Under the subscription's lock.
    std::vector<uint8_t> SubscribeBody() const {
        const auto& devices = m_sub.devices;
        const size_t entries = devices.size() * sizeof(RELAYWIRE_DEVINFO);
        std::vector<uint8_t> payload(8 + entries + 16);
        uint32_t k = uint32_t(m_sub.kind), n = uint32_t(devices.size());
        std::memcpy(&payload[0], &k, 4);
        std::memcpy(&payload[4], &n, 4);
        if (n) std::memcpy(&payload[8], devices.data(), entries);
        PutU64(&payload[8 + entries], m_sub.stream);
        PutU64(&payload[16 + entries], m_sub.last);
        return payload;
    }

    // Reads what the server sent and handles every whole message of it.
    void Receive() {
        const ssize_t n = recv(m_fd, m_chunk.data(), m_chunk.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            Drop("closed by the server");
            return;
        }
        m_lastRecv = platform::GetTickCount();
        m_buf.insert(m_buf.end(), m_chunk.begin(), m_chunk.begin() + n);
        {
            std::lock_guard<std::mutex> lock(m_sub.mutex);  // one snapshot per read, not per record
            m_cb = m_sub.cb;
            m_user = m_sub.user;
        }
        size_t off = 0;
        const char* bad = nullptr;
        while (m_buf.size() - off >= kHead && !m_sub.stop && !bad) {
            const uint8_t* h = m_buf.data() + off;
            uint32_t total;
            uint16_t sub;
            std::memcpy(&total, h + 8, 4);
            std::memcpy(&sub, h + 6, 2);
            if (h[0] != 0x23 || h[1] != 0x08 || h[5] != kMainType || total < kHead ||
                total > kHead + kSeqSize + kMaxRecord) {
                bad = "malformed message";
                break;
            }
            if (m_buf.size() - off < total) break;
            off += total;
            bad = OnMessage(sub, h[4], h + kHead, total - kHead);
        }
        if (bad) {
            Drop(bad);
            return;
        }
        m_buf.erase(m_buf.begin(), m_buf.begin() + off);
    }

    // One message; why the link must be dropped, or null.
    const char* OnMessage(uint16_t sub, uint8_t result, const uint8_t* body, size_t size) {
        if (sub == kRecord) return OnRecord(body, size);
        if (sub == kSubscribeAck) return OnSubscribeAck(result, body, size);
        if (sub != kKeepAliveAck) platform::DebugTrace(L"relaywire: subscription %d unknown message %d", m_sub.id, int(sub));
        return nullptr;
    }

    const char* OnRecord(const uint8_t* body, size_t size) {
        if (!m_acked) return "record before the subscribe was accepted";
        if (!m_sequenced) {
            if (size > kMaxRecord) return "record too long";
            if (m_cb) m_cb(m_sub.kind, body, int(size), 0, m_user);
            return nullptr;
        }
        if (size < kSeqSize) return "record without its sequence";
        const uint64_t q = GetU64(body);
        uint64_t& last = m_sub.last;
        if (q <= last) {
            // A replay of what was delivered already (or a server going
            // backwards): dropped by its sequence.
            if (m_duplicates++ == 0)
                platform::DebugTrace(L"relaywire: subscription %d dropped record %llu (delivered up to %llu)", m_sub.id,
                                     (unsigned long long)q, (unsigned long long)last);
            return nullptr;
        }
        if (q != last + 1) {
            platform::DebugTrace(L"relaywire: subscription %d: sequence jumped from %llu to %llu", m_sub.id,
                                 (unsigned long long)last, (unsigned long long)q);
            return "sequence jumped";  // resumes from the last record delivered
        }
        last = q;
        if (m_cb) m_cb(m_sub.kind, body + kSeqSize, int(size - kSeqSize), 0, m_user);
        return nullptr;
    }

    const char* OnSubscribeAck(uint8_t result, const uint8_t* body, size_t size) {
        m_asked = false;
        uint64_t& stream = m_sub.stream;
        uint64_t& last = m_sub.last;
        if (result == kResumeRefused) {
            // The server does not know where we stopped: a new stream, and a
            // gap of a size nobody can tell.
            platform::DebugTrace(L"relaywire: subscription %d: the server cannot resume stream %llu at %llu", m_sub.id,
                                 (unsigned long long)stream, (unsigned long long)last);
            const bool hadStream = stream != 0;
            stream = last = 0;
            m_sentDevices = 0;  // subscribes again at once, for a new stream
            if (hadStream) m_sub.Notice(RELAYWIRE_GAP_UNKNOWN);
            return nullptr;
        }
        if (result != 0) {
            platform::DebugTrace(L"relaywire: subscription %d refused by the server (%d)", m_sub.id, int(result));
            return nullptr;
        }
        if (size == 0) {
            if (!m_acked) platform::DebugTrace(L"relaywire: subscription %d: the server keeps no backlog", m_sub.id);
            m_acked = true;
            m_sequenced = false;
            return nullptr;
        }
        if (size != kAckSize) return "malformed subscribe answer";
        const uint64_t s = GetU64(body), next = GetU64(body + 8);
        if (s == 0 || next == 0) return "malformed subscribe answer";
        uint64_t missed = 0;
        if (stream != 0 && s != stream) {
            platform::DebugTrace(L"relaywire: subscription %d: the server moved stream %llu to %llu", m_sub.id,
                                 (unsigned long long)stream, (unsigned long long)s);
            missed = RELAYWIRE_GAP_UNKNOWN;
        } else if (stream != 0 && next > last + 1) {
            missed = next - last - 1;  // no longer held by the server
        }
        // A new stream starts at next; a resumed one goes on after the last
        // record delivered, or after the gap. A replay from before that is
        // dropped record by record.
        if (stream != s || next > last + 1) last = next - 1;
        stream = s;
        m_acked = m_sequenced = true;
        if (missed) m_sub.Notice(missed);
        return nullptr;
    }

    // Closes the link; always false (the link is gone).
    bool Drop(const char* why) {
        platform::DebugTrace(L"relaywire: subscription %d link closed: %S", m_sub.id, why);
        if (m_duplicates)
            platform::DebugTrace(L"relaywire: subscription %d dropped %llu records already delivered", m_sub.id,
                                 (unsigned long long)m_duplicates);
        close(m_fd);
        m_fd = -1;
        m_buf.clear();
        m_lastAttempt = platform::GetTickCount();
        // One attempt at once after a lost link, at most once per retry
        // interval, so that a server that keeps dropping us is not hammered.
        if (!m_everSoon || platform::TickDiff(m_lastAttempt, m_lastSoon) >= kReconnectTicks) {
            m_soon = true;
            m_everSoon = true;
            m_lastSoon = m_lastAttempt;
        }
        return false;
    }

    // Stopped: the server may forget the stream and its backlog.
    void End() {
        if (m_fd >= 0) {
            if (m_sequenced && m_sub.stream) {
                uint8_t p[8];
                PutU64(p, m_sub.stream);
                SendAll(m_fd, MakeMessage(kEnd, ++m_seq, m_session, p, sizeof(p)));
            }
            close(m_fd);
        }
        m_sub.stream = m_sub.last = 0;
        m_sub.running = false;
    }

    Sub& m_sub;
    int m_fd = -1;
    bool m_first = true;
    bool m_soon = false;  // the next attempt goes out at once (the first after a lost link)
    uint32_t m_lastAttempt = 0, m_lastRecv = 0, m_lastKeep = 0, m_lastSoon = 0;
    bool m_everSoon = false;
    uint64_t m_sentDevices = 0, m_sentSession = 0;
    uint16_t m_seq = 0;
    // Per link: whether its subscribe was answered, and whether its records
    // carry sequences (a server answering with an empty ack keeps no backlog).
    bool m_acked = false, m_sequenced = false;
    bool m_asked = false;  // a subscribe waits for its answer (since m_askedAt)
    uint32_t m_askedAt = 0;
    uint64_t m_duplicates = 0;
    std::string m_session;
    std::vector<uint8_t> m_buf;
    std::vector<uint8_t> m_chunk;
    RELAYWIRE_DATACB m_cb = nullptr;  // the callback of the current read
    void* m_user = nullptr;
};

void Sub::Run() { Link(*this).Run(); }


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
