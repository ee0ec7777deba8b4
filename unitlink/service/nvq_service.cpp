// The local service (see nvq_service.h).
#include "nvq_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "../link/nvq_command.h"
#include "../session/nvq_sess_file.h"

struct _tagKVONetParam_S {
    uint8_t bytes[224];
};

namespace {
CKvoMutex g_AddrMutex;
std::string g_Listen, g_Broadcast;

std::string Fmt(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *fmt, ...) {
    char b[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b, sizeof(b), fmt, ap);
    va_end(ap);
    return b;
}

int BindUdp(int &out, const std::string &address, int port) {
    if (CreateUdpSocket(out) != 0) return -1;
    SetBroadcast(out);
    int on = 1;
    setsockopt(out, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(out, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        CloseSocket(out);
        return -1;
    }
    return 0;
}

std::string Ip(const uint8_t *p) { return Fmt("%d.%d.%d.%d", p[0], p[1], p[2], p[3]); }
std::string Text(const uint8_t *p, size_t n) {
    size_t k = 0;
    while (k < n && p[k]) ++k;
    return std::string(reinterpret_cast<const char *>(p), k);
}
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// Deletes and removes the finished sessions of a list.
template <class Sess> void DeleteFinished(std::list<Sess *> &list) {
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

int SecondsOfDay(const struct tm &t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; }
}  // namespace

void NvqSetListenAddress(const char *address, const char *broadcast) {
    CKvoAutoLock lock(g_AddrMutex);
    g_Listen = address ? address : "";
    g_Broadcast = broadcast ? broadcast : "";
}

CNvqService *NvqNewService() { return new CNvqLocalService(); }

// ---------------------------------------------------------------- pure parts
namespace nvqsvc {

bool ParseRequest(const char *data, int length, Request &r) {
    int start = 0, end = 0;
    if (!data || length <= 0 || !nvq::FindPacket(data, length, 0, start, end)) return false;
    char letter = 0;
    std::string id;
    r = Request();
    if (!nvq::ParseHeader(data, start + 9, end, letter, r.command, id, &r.f)) return false;
    if (letter != 'C') return false;
    r.start = start;
    r.end = end;
    return true;
}

void ParseMac(const std::string &t, uint8_t mac[6]) {
    memset(mac, 0, 6);
    std::vector<std::string> parts;
    SplitString(t, '-', parts);
    if (parts.size() != 6) return;
    uint8_t v[6];
    for (int i = 0; i < 6; ++i) {
        const std::string &p = parts[size_t(i)];
        if (p.empty() || p.size() > 2) return;
        unsigned x = 0;
        for (char c : p) {
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return;
            x = x * 16 + unsigned(d);
        }
        v[i] = uint8_t(x);
    }
    memcpy(mac, v, 6);
}

void ParseIPv4(const std::string &t, uint8_t ip[4]) {
    memset(ip, 0, 4);
    std::vector<std::string> parts;
    SplitString(t, '.', parts);
    if (parts.size() != 4) return;
    uint8_t v[4];
    for (int i = 0; i < 4; ++i) {
        const std::string &p = parts[size_t(i)];
        if (p.empty() || p.size() > 3) return;
        int x = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return;
            x = x * 10 + (c - '0');
        }
        if (x > 255) return;
        v[i] = uint8_t(x);
    }
    memcpy(ip, v, 4);
}

bool ConstantTimeEqual(const std::string &a, const std::string &b) {
    // Walks the longer text whole, whatever the first difference.
    size_t n = std::max(a.size(), b.size());
    unsigned diff = unsigned(a.size() ^ b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? uint8_t(a[i]) : 0, y = i < b.size() ? uint8_t(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

bool HandleUdp(const char *p, const Request &r, std::string &out, std::string &lastNet) {
    CNvqManager &mgr = CNvqManager::Instance();
    const NvqSettings &s = mgr.Settings();
    CKVONetWork *ad = mgr.Adapter();
    const nvq::FieldList &f = r.f;
    auto txt = [&](size_t i) { return nvq::FieldText(p, f, i); };
    auto num = [&](size_t i) { return nvq::FieldInt(p, f, i); };
    out.clear();
    switch (r.command) {
    case 150: {
        if (f.size() < 8) {
            out = ",0,,";
            return true;
        }
        int type = num(5);
        std::string user = txt(6);
        // The control runs only with the device's password; without a
        // password set, no local control runs.
        bool accepted = s.szPassword[0] && ConstantTimeEqual(txt(7), s.szPassword);
        if (!accepted) {
            KVO_WRN("CNvqService::DoSendCtrl() refused: nCtrlType:%d, user:%s", type, user.c_str());
            out = ",0,,";
            return true;
        }
        if ((type & 0xFF) == 13) {
            if ((unsigned(type) >> 16) == 0) {
                KVO_WRN("CNvqService::DoSendCtrl() Close Write Log");
                CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_DBG, 0);
            } else {
                CKvoLog::Instance().SetLevelAndOutputs(KVO_LOG_INF, KVO_LOG_FILE);
                KVO_WRN("CNvqService::DoSendCtrl() Set Write Log");
            }
        }
        bool ok = ad && ad->DoControl(type);
        KVO_INF("CNvqService::DoSendCtrl() nCtrlType:%d, user:%s", type, user.c_str());
        out = Fmt(",%d,,", ok ? 1 : 0);
        return true;
    }
    case 517: {
        std::string data;
        if (f.size() < 8 || !nvq::RawField(p, f, 7, num(6), nvq::kMaxConfigData, data)) {
            out = ",0,,";
            return true;
        }
        auto *in = new _tagKVOConfigData_S(), *res = new _tagKVOConfigData_S();
        in->nLength = int(data.size());
        memcpy(in->data, data.data(), data.size());
        bool ok = ad && ad->DoTransparentConfig(num(5), in, res);
        if (ok && res->nLength >= 0 && res->nLength <= nvq::kMaxConfigData) {
            out = Fmt(",1,%d,", res->nLength);
            out.append(reinterpret_cast<const char *>(res->data), size_t(res->nLength));
        } else {
            out = ",0,,";
        }
        delete in;
        delete res;
        return true;
    }
    case 589:
        out = Fmt(",1,%d,%s,%d,%d,%d,%d,%s,%s,%s,%s,0,%d,", s.nNetworkType, s.szNetTextA, s.nAudioType, s.nDevNo1,
                  s.nDevNo2, s.nDevNo3, s.szNetTextB, s.szDeviceText, kKitVersion, s.szImsi, s.nChnCount);
        KVO_INF("CNvqService::DoDeviceStatus() %s", out.c_str());
        return true;
    case 620: {
        std::string data;
        if (f.size() < 9 || !nvq::RawField(p, f, 8, num(7), nvq::kMaxTransparent, data)) {
            out = ",0,,";
            return true;
        }
        KVO_INF("CNvqService::DoTransparentSerialEx(1) length: %d nSequence:%d, type:%d", int(data.size()), num(5),
                num(6));
        if (ad)
            ad->DoRecvTransparentSerial(num(6), reinterpret_cast<const unsigned char *>(data.data()),
                                        int(data.size()));
        out = ",1,,";
        return true;
    }
    case 720: {
        char ver[65] = {0};
        char names[257] = {0};
        _tagKVONetParam_S np;
        memset(&np, 0, sizeof(np));
        if (ad) {
            ad->GetSoftwareVersion(ver, 64);
            ad->DoGetNetParam(np);
            ad->DoGetChannelName(names, 256);
        }
        ver[64] = 0;
        names[256] = 0;
        const uint8_t *b = np.bytes;
        int32_t n20;
        memcpy(&n20, b + 20, 4);
        std::string mac = Fmt("%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        out = Fmt(",1,%s,%d,%d,%d,%d,%d,%d,%s,", ver, s.nAudioType, s.nDevNo1, s.nDevNo2, s.nDevNo3, s.nChnCount,
                  s.nNetworkType, s.szNetTextA);
        out += Ip(b + 6) + "," + Ip(b + 10) + "," + Ip(b + 14) + "," + mac + ",";
        out += Fmt("%d,%s,%d,%d,%d,%s,%s,,,,", n20, Text(b + 24, 64).c_str(), U16(b + 88), U16(b + 90), U16(b + 92),
                   Text(b + 96, 128).c_str(), names);
        return true;
    }
    case 721: {
        std::string text(p + r.start, size_t(r.end - r.start + 1));
        if (text == lastNet) return false;
        lastNet = text;
        uint8_t mac[6];
        _tagKVONetParam_S np;
        memset(&np, 0, sizeof(np));
        ParseMac(txt(7), mac);
        ParseMac(txt(8), np.bytes);
        ParseIPv4(txt(10), np.bytes + 6);
        ParseIPv4(txt(11), np.bytes + 10);
        ParseIPv4(txt(12), np.bytes + 14);
        int32_t n13 = num(13);
        memcpy(np.bytes + 20, &n13, 4);
        std::string t14 = txt(14).substr(0, 63);
        memcpy(np.bytes + 24, t14.data(), t14.size());
        uint16_t a = uint16_t(num(15)), c = uint16_t(num(16));
        memcpy(np.bytes + 88, &a, 2);
        memcpy(np.bytes + 90, &c, 2);
        KVO_INF("CNvqService::DoSetNetParam()");
        if (ad) ad->DoSetNetParam(mac, txt(9).c_str(), np);
        out = ",1,";
        return true;
    }
    case 724:
        if (f.size() < 10 || txt(7) != s.szIDNO) return false;
        KVO_INF("CNvqService::DoSetWifiParam()");
        if (ad) ad->DoSetWifiParam(txt(5).c_str(), txt(6).c_str(), txt(8).c_str(), txt(9).c_str());
        out = ",1,,";
        return true;
    case 725:
        KVO_INF("CNvqService::DoTestConnect()");
        out = ",1,,";
        return true;
    case 1111:
        if (f.size() >= 9 && ad) ad->DoPtzContrl(num(5), num(6), num(7), num(8));
        return false;
    default:
        return false;
    }
}

}  // namespace nvqsvc

// ---------------------------------------------------------------- the service
CNvqLocalService::CNvqLocalService() : m_Recv(10240) {}

CNvqLocalService::~CNvqLocalService() { StopListen(); }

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

void CNvqLocalService::StopListen() {
    if (!m_bRunning) {
        KVO_INF("CNvqService::StopListen() No Running");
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
        CKvoAutoLock lock(m_AlarmMutex);
        DeleteAll(m_Alarm);
    }
    for (auto *l : {&m_Find, &m_Down, &m_Play, &m_Snap, &m_Query}) DeleteAll(*l);
    DeleteAll(m_AV);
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

void CNvqLocalService::Loop() {
    m_Thread.RegisterDog("CNvqService::ListenProcess()");
    std::vector<int> socks;
    while (!m_Thread.IsStop()) {
        socks.clear();
        socks.push_back(m_udp);
        socks.push_back(m_bcast);
        socks.push_back(m_listen);
        std::vector<Pending> pend;
        {
            CKvoAutoLock lock(m_PendingMutex);
            pend.assign(m_Pending.begin(), m_Pending.end());
        }
        for (const Pending &q : pend) socks.push_back(q.sock);
        std::vector<pollfd> pfd(socks.size());
        for (size_t i = 0; i < socks.size(); ++i) pfd[i] = pollfd{socks[i], POLLIN, 0};
        int pr = poll(pfd.data(), nfds_t(pfd.size()), kvoRealWaitMs(200));
        std::vector<char> ready(socks.size(), 0);
        for (size_t i = 0; i < socks.size(); ++i) ready[i] = pr > 0 && pfd[i].revents != 0;
        for (size_t i = 3; i < socks.size(); ++i) {
            if (!ready[i]) continue;
            int sock = socks[i];
            {
                CKvoAutoLock lock(m_PendingMutex);
                m_Pending.remove_if([&](const Pending &q) { return q.sock == sock; });
            }
            char buf[1441];
            int n = TcpRecvNow(sock, buf, 1440);
            if (n <= 0) {
                KVO_INF("CNvqService::DoTcpConnectRecv() Failed");
                CloseSocket(sock);
                continue;
            }
            KVO_INF("CNvqService::DoTcpConnectRecv() %s", nvq::PacketSummary(buf, n).c_str());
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

void CNvqLocalService::Accept() {
    {
        CKvoAutoLock lock(m_PendingMutex);
        if (int(m_Pending.size()) >= nvqsvc::kMaxPending) {
            KVO_INF("CNvqService::DoTcpConnect() lstConnect Max Then 62");
            CloseSocket(m_Pending.front().sock);
            m_Pending.pop_front();
        }
    }
    int s = ::Accept(m_listen);
    if (s < 0) {
        KVO_INF("CNvqService::DoTcpConnect() Failed");
        return;
    }
    SetNonBlockReuse(s);
    CKvoAutoLock lock(m_PendingMutex);
    m_Pending.push_back({s, GetTick()});
}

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

bool CNvqLocalService::OnLiveRequest(int sock, const char *data, const nvqsvc::Request &r) {
    const NvqSettings &st = CNvqManager::Instance().Settings();
    auto num = [&](size_t i) { return nvq::FieldInt(data, r.f, i); };
    CNvqSession *s = nullptr;
    int talkSlot = -1;
    if (r.command == 508) {
        int ch = num(7), stream = num(8);
        if (st.bAVDiffBuffer) stream = stream != 0 ? 3 : 2;
        // Channel and stream index the encoder registry: both are checked.
        bool valid = ch >= 0 && ch < st.nChnCount && ch < 16 && stream >= 0 && stream <= 3;
        if (m_AV.size() >= size_t(st.nChnCount) * 3) {
            DeleteFinished(m_AV);
        }
        if (!valid) {
            KVO_INF("CNvqService::DoRequireVideo() channel %d stream %d refused", ch, stream);
        } else if (m_AV.size() >= size_t(st.nChnCount) * 3) {
            KVO_INF("CNvqService::DoRequireVideo() SessAV MAX_AV_COUNT");
        } else {
            s = new CNvqSessAV(ch, stream);
        }
    } else {
        int ch = num(5);
        if (ch < 0 || ch > 3) {
            KVO_INF("CNvqService::DoRequireTalkback() nChn Unvalid (%d)", ch);
        } else if (m_pTalk[ch] && !m_pTalk[ch]->IsFinished()) {
            KVO_INF("CNvqService::DoRequireTalkback() channel %d in use", ch);
        } else {
            delete m_pTalk[ch];
            m_pTalk[ch] = nullptr;
            s = new CNvqSessTalkback(ch, 1);
            talkSlot = ch;
        }
    }
    if (!s) {
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    s->SetName(r.command == 508 ? "CNvqService::RealAV()" : "CNvqService::Talkback()");
    std::string reply = CNvqManager::Instance().Login().BuildReply(data, r.f, 0, ",1,1,,0", 7);
    if (!s->StartSession(sock, 10240, reply)) {
        delete s;
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    if (talkSlot >= 0) m_pTalk[talkSlot] = s;
    else m_AV.push_back(s);
    return true;
}

void CNvqLocalService::OnUdp(int sock) {
    uint32_t addr = 0;
    int port = 0;
    int n = UdpRecvNow(sock, m_Recv.data(), int(m_Recv.size()), addr, port);
    if (n <= 0) return;
    char a[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &addr, a, sizeof(a));
    // The datagram is described, never logged whole (controls carry a password,
    // Wi-Fi settings their keys).
    KVO_INF("CNvqService::DoUdpRecv() %s:%d %s", a, port, nvq::PacketSummary(m_Recv.data(), n).c_str());
    nvqsvc::Request r;
    if (!nvqsvc::ParseRequest(m_Recv.data(), n, r)) return;
    KVO_INF("CNvqService::DoClientCommand() Begin %d", r.command);
    std::string text;
    if (nvqsvc::HandleUdp(m_Recv.data(), r, text, m_LastNet)) {
        // Replies go out on the unicast socket (a broadcast search is
        // answered from the device's own address).
        SendReply(m_udp, m_Recv.data(), r, text, addr, port, true);
    }
    KVO_INF("CNvqService::DoClientCommand() End %d", r.command);
}

bool CNvqLocalService::SendReply(int sock, const char *packet, const nvqsvc::Request &r, const std::string &text,
                                 uint32_t addr, int port, bool udp) {
    std::string reply = CNvqManager::Instance().Login().BuildReply(packet, r.f, 0, text.data(), int(text.size()));
    if (reply.empty()) return false;
    if (udp) return UdpSend(sock, reply.data(), int(reply.size()), addr, port, 100) == int(reply.size());
    return TcpSend(sock, reply.data(), int(reply.size()), 100) == int(reply.size());
}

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
    std::list<CNvqFileSess *> *list = nullptr;
    CNvqFileSess *s = nullptr;
    CNvqSessAlarm *alarm = nullptr;
    const char *name = "";
    switch (r.command) {
    case 701: {
        struct tm b = nvq::FieldDateTime(data, f, 6);
        list = &m_Find;
        name = "CNvqService::RecFind";
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessRecFind(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                                    SecondsOfDay(b), nvq::FieldSecondsOfDay(data, f, 7),
                                    uint32_t(num(8)), num(9));
        break;
    }
    case 710: {
        struct tm b = nvq::FieldDateTime(data, f, 6), e = nvq::FieldDateTime(data, f, 7);
        list = &m_Find;
        name = "CNvqService::RecFind";
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessRecFind(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                                    SecondsOfDay(b), e.tm_year + 1900, e.tm_mon + 1,
                                    e.tm_mday, SecondsOfDay(e), uint32_t(num(8)), num(9));
        break;
    }
    case 702:
        list = &m_Down;
        name = "CNvqService::FileDown";
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessFileDown(num(6), num(7), num(8), txt(11).c_str());
        break;
    case 703: {
        list = &m_Play;
        name = "CNvqService::Playback";
        struct tm z;
        memset(&z, 0, sizeof(z));
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessPlayback(txt(6).c_str(), uint32_t(num(7)), num(8), num(9), num(10) != 0, false, z, z);
        break;
    }
    case 707: {
        list = &m_Play;
        name = "CNvqService::Playback";
        struct tm b = nvq::FieldDateTime(data, f, 11), e = nvq::FieldDateTime(data, f, 12);
        KVO_INF("CNvqService::DoPlayTime() %s - %s, channel:%d", txt(11).c_str(), txt(12).c_str(), num(7));
        if (list->size() < size_t(nvqsvc::kKindLimit))
            s = new CNvqSessPlayback("", uint32_t(num(7)), num(8), num(9), num(10) != 0, true, b, e);
        break;
    }
    case 704: {
        std::string text;
        list = &m_Query;
        name = "CNvqService::TranQuery";
        if (!nvq::RawField(data, f, 10, num(9), 511, text)) break;
        if (list->size() < size_t(nvqsvc::kKindLimit)) s = new CNvqSessTranQuery(num(8), text);
        break;
    }
    case 510:
        list = &m_Snap;
        name = "CNvqService::Snapshot";
        if (list->size() < size_t(nvqsvc::kKindLimit)) s = new CNvqSessSnapshot(num(6));
        break;
    case 530: {
        CKvoAutoLock lock(m_AlarmMutex);
        if (m_Alarm.size() >= size_t(nvqsvc::kKindLimit)) {
            DeleteFinished(m_Alarm);
        }
        if (m_Alarm.size() < size_t(nvqsvc::kKindLimit)) alarm = new CNvqSessAlarm();
        s = alarm;
        name = "CNvqService::Alarm";
        break;
    }
    case 508:
    case 550:
        return OnLiveRequest(sock, data, r);
    default:
        return false;   // other commands close the connection
    }
    if (!s && list) {
        KVO_INF("CNvqService::DoTcpRequest() %d MAX", r.command);
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    if (!s) {
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    s->SetName(name);
    std::string reply = CNvqManager::Instance().Login().BuildReply(data, f, 0, ",1,1,,0", 7);
    if (!s->StartDirect(sock, 10240, reply)) {
        delete s;
        SendReply(sock, data, r, ",0,1,,0", 0, 0, false);
        return false;
    }
    if (alarm) {
        CKvoAutoLock lock(m_AlarmMutex);
        m_Alarm.push_back(alarm);
    } else {
        list->push_back(s);
    }
    return true;
}

int KVONET_SetListenAddress(const char *address, const char *broadcast) {
    KVO_INF("KVONET_SetListenAddress %s %s", address ? address : "", broadcast ? broadcast : "");
    NvqSetListenAddress(address, broadcast);
    return 0;
}
