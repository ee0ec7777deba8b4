// The local service (see nvq_service.h).
#include "nvq_service.h"

#include <poll.h>

#include <cstring>
#include <memory>

#include "../link/nvq_command.h"
#include "../session/nvq_sess_file.h"
#include "platform/net/Socket.h"

namespace {
// Guards the two addresses below. StartListen copies them under it, so a change takes effect at
// the next start and does not move sockets already open.
CKvoMutex g_AddrMutex;
std::string g_Listen, g_Broadcast;

// Returns 0 with the socket in out, or -1 with out negative. An address that does not parse fails
// before any socket is opened.
int BindUdp(int &out, const std::string &address, int port) {
    namespace net = platform::net;
    net::Ipv4Address local;
    out = -1;
    if (!net::ParseDotted(address.c_str(), uint16_t(port), local)) return -1;
    out = net::BindUdp(local);
    if (out < 0) return -1;
    net::SetBroadcast(out);
    return 0;
}


// Deletes and removes the finished sessions of a list.
template <class Sess> void DeleteFinished(std::list<Sess *> &list) {
    // erase returns the following element, so the iterator is advanced only when nothing was
    // removed. For m_Alarm the caller must hold m_AlarmMutex; the other lists are handled by the
    // listen thread, or by StopListen after that thread has ended.
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->IsFinished()) {
            delete *it;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Deletes every session of a list.
template <class Sess> void DeleteAll(std::list<Sess *> &list) {
    for (Sess *s : list) delete s;
    list.clear();
}

}  // namespace

// Null is stored as empty. An empty listen address makes StartListen refuse to start, while an
// empty broadcast address just leaves the second UDP socket out.
void NvqSetListenAddress(const char *address, const char *broadcast) {
    CKvoAutoLock lock(g_AddrMutex);
    g_Listen = address ? address : "";
    g_Broadcast = broadcast ? broadcast : "";
}

// The caller owns the returned object.
CNvqService *NvqNewService(CNvqContext &ctx) { return new CNvqLocalService(ctx); }

// ---------------------------------------------------------------- pure parts
namespace nvqsvc {

// Accepts a buffer only if it holds a packet whose header parses and whose letter is 'C'. The
// fields are positions in data and not copies, so the buffer must stay unchanged for as long as r
// is used.
bool ParseRequest(const char *data, int length, Request &r) {
    int start = 0, end = 0;
    if (!data || length <= 0 || !nvq::FindPacket(data, length, 0, start, end)) return false;
    char letter = 0;
    std::string id;
    // Clears what an earlier parse left in r before the header fills it again.
    r = Request();
    if (!nvq::ParseHeader(data, start + 9, end, letter, r.command, id, &r.f)) return false;
    if (letter != 'C') return false;
    r.start = start;
    r.end = end;
    return true;
}

namespace {

// The local service's reply: the text is kept for the caller, who sends it to
// the client that asked.
class CLocalReply : public nvq::CReplyAdapter {
public:
    // Keeps a reference, so the string must outlive the adapter.
    explicit CLocalReply(std::string &out) : m_out(out) {}
    bool Local() const override { return true; }
    void Reply(const char *body, int length) override {
        m_out.assign(body ? body : "", body ? size_t(length) : 0);
        // Recorded apart from the text, because a reply with an empty body still has to be sent.
        m_replied = true;
    }
    bool Replied() const { return m_replied; }
    // A start command needs a connection: a datagram starts no session and
    // gets no reply.
    void StartSession(nvq::CommandCall &, const nvq::SessionOrder &, bool) override {}

private:
    std::string &m_out;
    bool m_replied = false;
};

}  // namespace

// Runs one datagram through the command table and returns true if there is a reply to send, which
// may have an empty body. lastNet belongs to the caller and is handed to the command, so it lasts
// from one datagram to the next.
bool HandleUdp(CNvqContext &kit, const char *p, const Request &r, std::string &out, std::string &lastNet) {
    out.clear();
    CLocalReply reply(out);
    nvq::CommandCall call{kit, r.command, p, r.f, reply, &lastNet, r.start, r.end};
    if (!CNvqCommands::Run(call)) return false;
    return reply.Replied();
}

}  // namespace nvqsvc

// ---------------------------------------------------------------- the service
// A start command on a client's connection: the connection becomes the
// session (the service's side of the command table).
class CNvqLocalService::CConnectionReply : public nvq::CReplyAdapter {
public:
    // Lives only while OnTcpRequest handles one request: it borrows the receive buffer and the
    // parsed request and owns neither them nor the socket.
    CConnectionReply(CNvqLocalService &svc, int sock, const char *data, const nvqsvc::Request &r)
        : m_svc(svc), m_sock(sock), m_data(data), m_r(r) {}
    bool Local() const override { return true; }
    // Sent at once on the connection, unlike the UDP adapter, which keeps the text for its caller.
    void Reply(const char *body, int length) override {
        m_svc.SendReply(m_sock, m_data, m_r, std::string(body ? body : "", body ? size_t(length) : 0), 0, 0, false);
    }
    void StartSession(nvq::CommandCall &, const nvq::SessionOrder &order, bool readOk) override {
        // m_taken stays false if the command never gets here or the session does not start;
        // OnTcpRequest then returns false and Loop closes the socket.
        m_taken = m_svc.StartOnConnection(m_sock, m_data, m_r, order, readOk);
    }
    // Whether a session took the connection.
    bool Taken() const { return m_taken; }

private:
    CNvqLocalService &m_svc;
    int m_sock;
    const char *m_data;
    const nvqsvc::Request &m_r;
    bool m_taken = false;
};

CNvqLocalService::CNvqLocalService(CNvqContext &ctx) : m_Ctx(ctx), m_Recv(10240) {}

CNvqLocalService::~CNvqLocalService() { StopListen(); }

// Opens the UDP socket, the optional broadcast socket and the TCP listener, then starts the thread
// that serves them. Each failure closes what was opened before it, so a failed start can be tried
// again.
bool CNvqLocalService::StartListen(int port) {
    if (m_bRunning) {
        KVO_INF("CNvqService::StartListen() IsRunning Now");
        return false;
    }
    std::string addr, bcast;
    {
        CKvoAutoLock lock(g_AddrMutex);
        addr = g_Listen;
        bcast = g_Broadcast;
    }
    // There is no fallback to listening on all interfaces: an address must have been set first.
    if (addr.empty()) {
        KVO_ERR("CNvqService::StartListen() no listen address was given (KVONET_SetListenAddress)");
        return false;
    }
    if (BindUdp(m_udp, addr, port) != 0) {
        KVO_ERR("CNvqService::StartListen() kvoInitUdpListen Failed");
        return false;
    }
    if (!bcast.empty() && BindUdp(m_bcast, bcast, port) != 0) {
        KVO_ERR("CNvqService::StartListen() broadcast %s Failed", bcast.c_str());
        CloseSocket(m_udp);
        return false;
    }
    if (kvoInitTcpListen(m_listen, port, addr.c_str()) != 0) {
        KVO_ERR("CNvqService::StartListen() kvoInitTcpListen Failed");
        CloseSocket(m_udp);
        CloseSocket(m_bcast);
        return false;
    }
    m_LastNet.clear();
    // The thread uses these values from its first pass, so they are set before it starts. Both
    // timers begin at now, which puts the first clean-ups 5 and 30 seconds away.
    m_lastManage = m_lastDrop = GetTick();
    m_bRunning = true;
    if (!m_Thread.StartThread(&CNvqLocalService::ListenProcess, this)) {
        m_bRunning = false;
        CloseSocket(m_udp);
        CloseSocket(m_bcast);
        CloseSocket(m_listen);
        return false;
    }
    KVO_INF("CNvqService::StartListen() %s:%d", addr.c_str(), port);
    return true;
}

// The thread is stopped first. From then on nothing else here accepts connections or touches the
// session lists, so the sockets can be closed and the sessions deleted.
void CNvqLocalService::StopListen() {
    if (!m_bRunning) {
        KVO_INF("CNvqLocalService::StopListen() No Running");
        return;
    }
    m_Thread.StopThread();
    CloseSocket(m_udp);
    CloseSocket(m_bcast);
    CloseSocket(m_listen);
    {
        CKvoAutoLock lock(m_PendingMutex);
        for (Pending &p : m_Pending) CloseSocket(p.sock);
        m_Pending.clear();
    }
    {
        // Still locked although the thread has ended, because SendTransparentSerial and
        // SendDirectAlarm can be called from other threads.
        CKvoAutoLock lock(m_AlarmMutex);
        DeleteAll(m_Alarm);
    }
    for (auto *l : {&m_Find, &m_Down, &m_Play, &m_Snap, &m_Query}) DeleteAll(*l);
    DeleteAll(m_AV);
    // Taken by reference so that the slot itself is set to null and not a copy of the pointer.
    for (CNvqSession *&t : m_pTalk) {
        delete t;
        t = nullptr;
    }
    m_bRunning = false;
}

int CNvqLocalService::PendingCount() {
    CKvoAutoLock lock(m_PendingMutex);
    return int(m_Pending.size());
}

void CNvqLocalService::SendTransparentSerial(int type, const char *data, int length) {
    // Held for the whole walk: DropFinished deletes alarm sessions under the same mutex and could
    // otherwise free one in use.
    CKvoAutoLock lock(m_AlarmMutex);
    for (CNvqSessAlarm *s : m_Alarm) s->AddTransparentSerial(type, data, length);
}

void CNvqLocalService::SendDirectAlarm(const _tagKVOAlarmInfo &a) {
    CKvoAutoLock lock(m_AlarmMutex);
    for (CNvqSessAlarm *s : m_Alarm) s->AddAlarmInfo(a);
}

int CNvqLocalService::ListenProcess(void *p) {
    static_cast<CNvqLocalService *>(p)->Loop();
    return 0;
}

// One thread does all the receiving: it waits on the sockets, serves waiting connections, then
// UDP, then new connections, and finally runs the timed clean-ups. Handlers run inside the pass,
// so one that blocks delays all other clients and the watchdog feed.
void CNvqLocalService::Loop() {
    m_Thread.RegisterDog("CNvqService::ListenProcess()");
    std::vector<int> socks;
    while (!m_Thread.IsStop()) {
        socks.clear();
        // Positions 0, 1 and 2 are fixed and waiting connections start at 3. m_bcast is added even
        // when it is negative, so that the positions do not shift.
        socks.push_back(m_udp);
        socks.push_back(m_bcast);
        socks.push_back(m_listen);
        std::vector<Pending> pend;
        {
            CKvoAutoLock lock(m_PendingMutex);
            // A copy is polled so that the mutex is free during the wait.
            pend.assign(m_Pending.begin(), m_Pending.end());
        }
        for (const Pending &q : pend) socks.push_back(q.sock);
        std::vector<platform::net::WaitItem> items(socks.size());
        for (size_t i = 0; i < socks.size(); ++i) {
            items[i].fd = socks[i];
            items[i].events = POLLIN;
        }
        // The wait ends after 200 ms at the latest, so an idle service still notices a stop and
        // runs its timers.
        int pr = platform::net::WaitItemsOn(KitWaitClock(), items.data(), int(items.size()), 200);
        std::vector<char> ready(socks.size(), 0);
        // Any event counts, errors and hang-ups included; the read below then fails and the
        // connection is closed.
        for (size_t i = 0; i < socks.size(); ++i) ready[i] = pr > 0 && items[i].revents != 0;
        // Waiting connections are served before Accept, which may close the oldest of them and so
        // make a copied descriptor stale.
        for (size_t i = 3; i < socks.size(); ++i) {
            if (!ready[i]) continue;
            int sock = socks[i];
            {
                CKvoAutoLock lock(m_PendingMutex);
                // Removed before the request is handled, because the socket will then belong to a
                // session or be closed. Left in the list, it would be closed by the 30-second
                // check under a running session.
                m_Pending.remove_if([&](const Pending &q) { return q.sock == sock; });
            }
            char buf[1441];
            // A connection gets a single read, so the whole request must arrive in it. A partial
            // one does not parse and the connection is closed.
            int n = TcpRecvNow(sock, buf, 1440);
            if (n <= 0) {
                KVO_INF("CNvqService::DoTcpConnectRecv() Failed");
                CloseSocket(sock);
                continue;
            }
            KVO_INF("CNvqService::DoTcpConnectRecv() %s", nvq::PacketSummary(buf, n).c_str());
            // True means a session now owns the socket; on false it is still ours to close.
            if (!OnTcpRequest(sock, buf, n)) CloseSocket(sock);
        }
        if (ready[0]) OnUdp(m_udp);
        if (m_bcast >= 0 && ready[1]) OnUdp(m_bcast);
        if (ready[2]) Accept();
        uint64_t now = GetTick();
        if (now - m_lastManage >= 5000) {
            m_lastManage = now;
            CKvoAutoLock lock(m_PendingMutex);
            for (auto it = m_Pending.begin(); it != m_Pending.end();) {
                // The check runs every 5 seconds, so a silent client is dropped after about 30 to
                // 35 seconds.
                if (now - it->at >= 30000) {
                    KVO_INF("CNvqService::ManageTcpConnect() Timeout Close Socket");
                    CloseSocket(it->sock);
                    it = m_Pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (now - m_lastDrop >= 30000) {
            m_lastDrop = now;
            DropFinished();
        }
        Sleep(1);
        m_Thread.FeedDog();
    }
    m_Thread.UnregisterDog();
}

// Makes room before accepting: with kMaxPending connections waiting, the oldest is closed in
// favour of the new one. The mutex is not held during the accept call itself.
void CNvqLocalService::Accept() {
    {
        CKvoAutoLock lock(m_PendingMutex);
        if (int(m_Pending.size()) >= nvqsvc::kMaxPending) {
            KVO_INF("CNvqService::DoTcpConnect() lstConnect Max Then 62");
            CloseSocket(m_Pending.front().sock);
            m_Pending.pop_front();
        }
    }
    int s = platform::net::Accept(m_listen);
    if (s < 0) {
        KVO_INF("CNvqService::DoTcpConnect() Failed");
        return;
    }
    CKvoAutoLock lock(m_PendingMutex);
    // The time stored here is what the 30-second check in Loop measures from.
    m_Pending.push_back({s, GetTick()});
}

// Frees sessions that have ended by themselves. Only the alarm list needs the mutex, as other
// threads walk it; the rest are used by the listen thread alone.
void CNvqLocalService::DropFinished() {
    for (auto *l : {&m_Find, &m_Down, &m_Play, &m_Snap, &m_Query}) DeleteFinished(*l);
    DeleteFinished(m_AV);
    for (CNvqSession *&t : m_pTalk) {
        if (t && t->IsFinished()) {
            delete t;
            t = nullptr;
        }
    }
    CKvoAutoLock lock(m_AlarmMutex);
    DeleteFinished(m_Alarm);
}

// Starts a live session on the connection: command 508 goes to m_AV, the other live command to a
// talk slot. Returns true once the session has the socket; on false a refusal has been sent and
// the caller closes the socket.
bool CNvqLocalService::OnLiveRequest(int sock, const char *data, const nvqsvc::Request &r,
                                     const nvq::SessionOrder &order) {
    const NvqSettings &st = m_Ctx.Settings();
    nvq::SessionOrder o = order;
    CNvqSession *s = nullptr;
    int talkSlot = -1;
    if (r.command == 508) {
        // With this setting stream 0 becomes 2 and any other becomes 3, so the range check below
        // must follow it.
        if (st.bAVDiffBuffer) o.stream = o.stream != 0 ? 3 : 2;
        int ch = o.channel, stream = o.stream;
        // Channel and stream index the encoder registry: both are checked.
        bool valid = ch >= 0 && ch < st.nChnCount && ch < 16 && stream >= 0 && stream <= 3;
        // The limit is three sessions per channel, so 4 channels allow 12. Finished sessions are
        // cleared out only when it is reached, and the size is then tested again.
        if (m_AV.size() >= size_t(st.nChnCount) * 3) {
            DeleteFinished(m_AV);
        }
        if (!valid) {
            KVO_INF("CNvqLocalService::OnLiveRequest() channel %d stream %d refused", ch, stream);
        } else if (m_AV.size() >= size_t(st.nChnCount) * 3) {
            KVO_INF("CNvqLocalService::OnLiveRequest() SessAV MAX_AV_COUNT");
        } else {
            s = CNvqSessFactory::NewLive(m_Ctx, o);
        }
    } else {
        int ch = o.channel;
        // Talk has four slots, 0 to 3, with one session each. A slot can be reused as soon as its
        // session has finished, without waiting for DropFinished.
        if (ch < 0 || ch > 3) {
            KVO_INF("CNvqLocalService::OnLiveRequest() nChn Unvalid (%d)", ch);
        } else if (m_pTalk[ch] && !m_pTalk[ch]->IsFinished()) {
            KVO_INF("CNvqLocalService::OnLiveRequest() channel %d in use", ch);
        } else {
            // Frees the finished session still in the slot; deleting a null pointer does nothing.
            // The slot stays null until the new session has started.
            delete m_pTalk[ch];
            m_pTalk[ch] = nullptr;
            s = CNvqSessFactory::NewLive(m_Ctx, o);
            talkSlot = ch;
        }
    }
    // Covers both a refused request and a factory that returned nothing.
    if (!s) {
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    s->SetName(r.command == 508 ? "CNvqService::RealAV()" : "CNvqService::Talkback()");
    // The acceptance is built here but handed to the session together with the socket. 7 is the
    // length of ",1,1,,0".
    std::string reply = m_Ctx.BuildReply(data, r.f, 0, ",1,1,,0", 7);
    // On failure the refusal still goes out on sock and Loop closes it afterwards, so StartSession
    // must leave the socket open when it returns false.
    if (!s->StartSession(sock, 10240, reply)) {
        delete s;
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    if (talkSlot >= 0) m_pTalk[talkSlot] = s;
    else m_AV.push_back(s);
    return true;
}

// Handles one datagram per call; further ones make the socket ready again on the next pass. The
// request's fields point into m_Recv, so the buffer must not be refilled before the reply is
// built.
void CNvqLocalService::OnUdp(int sock) {
    uint32_t addr = 0;
    int port = 0;
    int n = UdpRecvNow(sock, m_Recv.data(), int(m_Recv.size()), addr, port);
    if (n <= 0) return;
    platform::net::Ipv4Address from;
    from.address = addr;
    // The datagram is described, never logged whole (controls carry a password,
    // Wi-Fi settings their keys).
    KVO_INF("CNvqLocalService::OnUdp() %s:%d %s", from.Text().c_str(), port,
            nvq::PacketSummary(m_Recv.data(), n).c_str());
    nvqsvc::Request r;
    if (!nvqsvc::ParseRequest(m_Recv.data(), n, r)) return;
    KVO_INF("CNvqLocalService::OnUdp() Begin %d", r.command);
    std::string text;
    if (nvqsvc::HandleUdp(m_Ctx, m_Recv.data(), r, text, m_LastNet)) {
        // Replies go out on the unicast socket (a broadcast search is
        // answered from the device's own address).
        SendReply(m_udp, m_Recv.data(), r, text, addr, port, true);
    }
    KVO_INF("CNvqLocalService::OnUdp() End %d", r.command);
}

// Wraps the text in a reply to the given packet and returns true only if every byte was sent. addr
// and port matter only for UDP.
bool CNvqLocalService::SendReply(int sock, const char *packet, const nvqsvc::Request &r, const std::string &text,
                                 uint32_t addr, int port, bool udp) {
    std::string reply = m_Ctx.BuildReply(packet, r.f, 0, text.data(), int(text.size()));
    if (reply.empty()) return false;
    if (udp) return UdpSend(sock, reply.data(), int(reply.size()), addr, port, 100) == int(reply.size());
    return TcpSend(sock, reply.data(), int(reply.size()), 100) == int(reply.size());
}

// Returns true only when a session has taken the connection. Start commands go through the command
// table, 707 and 530 are set up here, and any other command returns false.
bool CNvqLocalService::OnTcpRequest(int sock, const char *data, int n) {
    nvqsvc::Request r;
    if (!nvqsvc::ParseRequest(data, n, r)) return false;
    const nvq::FieldList &f = r.f;
    auto txt = [&](size_t i) { return nvq::FieldText(data, f, i); };
    auto num = [&](size_t i) { return nvq::FieldInt(data, f, i); };
    for (auto *l : {&m_Find, &m_Down, &m_Play, &m_Snap, &m_Query}) {
        if (l->size() < size_t(nvqsvc::kKindLimit)) continue;
        // At the limit: finished sessions of the kind make room first.
        DeleteFinished(*l);
    }
    if (CNvqSessFactory::IsStartCommand(r.command)) {
        // The command table's start handler; the connection adapter starts
        // the session on this connection.
        CConnectionReply reply(*this, sock, data, r);
        nvq::CommandCall call{m_Ctx, r.command, data, f, reply, nullptr, r.start, r.end};
        // Both are needed: a command may run and answer without any session taking the connection.
        return CNvqCommands::Run(call) && reply.Taken();
    }
    std::list<CNvqFileSess *> *list = nullptr;
    CNvqFileSess *s = nullptr;
    CNvqSessAlarm *alarm = nullptr;
    const char *name = "";
    switch (r.command) {
    case 707: {
        list = &m_Play;
        name = "CNvqService::Playback";
        struct tm b = nvq::FieldDateTime(data, f, 11), e = nvq::FieldDateTime(data, f, 12);
        KVO_INF("CNvqLocalService::OnTcpRequest() %s - %s, channel:%d", txt(11).c_str(), txt(12).c_str(), num(7));
        // With the list still full s stays null, and StartFileSession sends the refusal.
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessPlayback(m_Ctx, "", uint32_t(num(7)), num(8), num(9), num(10) != 0, true, b, e);
        break;
    }
    case 530: {
        // Held only to the end of this block, so it is released before StartFileSession locks it
        // again to store the session.
        CKvoAutoLock lock(m_AlarmMutex);
        if (m_Alarm.size() >= size_t(nvqsvc::kKindLimit)) {
            DeleteFinished(m_Alarm);
        }
        if (m_Alarm.size() < size_t(nvqsvc::kKindLimit)) alarm = new CNvqSessAlarm(m_Ctx);
        // list stays null for an alarm; the alarm pointer tells StartFileSession which list to
        // use.
        s = alarm;
        name = "CNvqService::Alarm";
        break;
    }
    default:
        return false;   // other commands close the connection
    }
    return StartFileSession(sock, data, r, list, s, alarm, name);
}

// Reached from the command table through CConnectionReply. It picks the list for the command and
// creates the session; 703 shares m_Play, and so its limit, with 707.
bool CNvqLocalService::StartOnConnection(int sock, const char *data, const nvqsvc::Request &r,
                                         const nvq::SessionOrder &order, bool readOk) {
    if (r.command == 508 || r.command == 550) return OnLiveRequest(sock, data, r, order);
    std::list<CNvqFileSess *> *list = nullptr;
    const char *name = "";
    switch (r.command) {
    case 701: case 710: list = &m_Find; name = "CNvqService::RecFind"; break;
    case 702: list = &m_Down; name = "CNvqService::FileDown"; break;
    case 703: list = &m_Play; name = "CNvqService::Playback"; break;
    case 704: list = &m_Query; name = "CNvqService::TranQuery"; break;
    case 510: list = &m_Snap; name = "CNvqService::Snapshot"; break;
    default: return false;
    }
    CNvqFileSess *s = nullptr;
    // An unreadable order or a full list leaves s null, which StartFileSession answers with a
    // refusal. OnTcpRequest has already removed finished sessions from a full list.
    if (readOk && list->size() < size_t(nvqsvc::kKindLimit)) s = CNvqSessFactory::NewFile(m_Ctx, order);
    return StartFileSession(sock, data, r, list, s, nullptr, name);
}

// Takes over s, which may be null to mean refused. When alarm is set it is the same object as s
// and list is null; otherwise list says where the session goes.
bool CNvqLocalService::StartFileSession(int sock, const char *data, const nvqsvc::Request &r,
                                        std::list<CNvqFileSess *> *list, CNvqFileSess *s, CNvqSessAlarm *alarm,
                                        const char *name) {
    if (!s && list) {
        KVO_INF("CNvqLocalService::OnTcpRequest() %d MAX", r.command);
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    if (!s) {
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    s->SetName(name);
    std::string reply = m_Ctx.BuildReply(data, r.f, 0, ",1,1,,0", 7);
    // As with live sessions, a failed start must leave the socket open for the refusal.
    if (!s->StartDirect(sock, 10240, reply)) {
        delete s;
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    // The session is listed only after it has started, so a failed one can be deleted above
    // without being removed from a list.
    if (alarm) {
        CKvoAutoLock lock(m_AlarmMutex);
        m_Alarm.push_back(alarm);
    } else {
        list->push_back(s);
    }
    return true;
}

// Returns 0 whatever it is given; a bad address shows up only when StartListen tries to bind it.
int KVONET_SetListenAddress(const char *address, const char *broadcast) {
    KVO_INF("KVONET_SetListenAddress %s %s", address ? address : "", broadcast ? broadcast : "");
    NvqSetListenAddress(address, broadcast);
    return 0;
}
