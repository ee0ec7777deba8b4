/*
 * Logs in to a directory server over UDP and then keeps the session going on one background
 * thread. StartLogin stores the credentials, opens the socket and starts the thread. LoginProcess
 * then alternates between two states: logged out it runs LoginAttempt, logged in it sends
 * keep-alives and hands the server's datagrams to AnalyRecvData. Either may change the logged-in
 * and allowed marks, which decide the next turn of the loop. Host callbacks for login messages run
 * outside the state lock. Logout has to end the thread before the socket is closed, since the
 * thread still sends its log-out through it.
 */
#include "hubwire/client/CIDirLogin.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>

#include "hubwire/client/HubwireApi.h"
#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "outside/relaywire/relaywire.h"
#include "platform/core/Ini.h"
#include "streamio/StreamioApi.h"

using netcommon::_tagNetPackHead;

namespace {
constexpr const char* kVersionText = "V3.0.1.2 120109";
constexpr int kLoginRequestSize = 468;
constexpr int kLoginReplyMin = 294;      // session at 52 and the u16 at 292
constexpr int kRedirectReplyMin = 296;   // address area 96..295 with the port at 290
constexpr int kLongReplySize = 540;
// Counted over a whole login attempt, not per target, so servers that redirect to each other
// cannot keep an attempt going for ever. The ninth redirect is refused.
constexpr int kMaxRedirects = 8;
constexpr uint32_t kKeepAliveMs = 10000;
constexpr uint32_t kSilenceMs = 120000;
constexpr uint32_t kReloginMs = 10000;
constexpr uint32_t kReplyWaitMs = 5000;

// Turns the result of a refused login into the message number the host gets, for example result 4
// into message 6. Results 0 and 8 do not arrive here because LoginAttempt handles success and
// redirect itself; a result without a case becomes the general failure 1.
int MessageOfResult(int result) {
    switch (result) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 6;
    case 6: return 9;
    case 9: return 10;
    case 13: return 13;
    case 14: return 14;
    case 15: return 16;
    default: return 1;
    }
}

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Copies the bytes rather than casting the pointer, because a packet offset need not be aligned
// for a 32-bit read.
uint32_t GetU32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
// Stops at the first zero byte or at the field size, so a field filled to its end without a
// terminator is not read past.
std::string TextAt(const uint8_t* p, size_t size) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size)); }
}  // namespace

// --- CIDirDev ------------------------------------------------------------------

CIDirDev& CIDirDev::Instance() {
    static CIDirDev holder;
    return holder;
}

void CIDirDev::SetCallback(void* user, HUBWIRE_DEVCHANGE_CB cb) {
    CAutoLock lock(&m_lock);
    m_cb = cb;
    m_user = user;
}

// The callback runs with m_lock held. SetCallback on another thread therefore waits for a running
// call, and once it returns the old callback and user pointer are no longer used.
void CIDirDev::Notify(int value) {
    CAutoLock lock(&m_lock);
    if (m_cb) m_cb(value, m_user);
}

void CIDirDev::Reset() { SetCallback(nullptr, nullptr); }

// --- CIDirLogin ----------------------------------------------------------------

namespace {
// The login object lives from its first use until the library unloads
// (ReleaseInstance from the unload step, after the log-out has stopped its
// thread). Workers read it at any time before that, so it is never destroyed
// while the library can still run.
std::mutex g_loginMutex;
std::atomic<CIDirLogin*> g_login{nullptr};
}  // namespace

CIDirLogin& CIDirLogin::Instance() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the fully constructed object and needs no lock.
    if (CIDirLogin* login = g_login.load(std::memory_order_acquire)) return *login;
    std::lock_guard<std::mutex> lock(g_loginMutex);
    // Checked again under the lock, because another thread may have created the object between the
    // first look and taking the lock.
    if (!g_login.load(std::memory_order_relaxed)) g_login.store(new CIDirLogin(), std::memory_order_release);
    return *g_login.load(std::memory_order_relaxed);
}

void CIDirLogin::ReleaseInstance() {
    CIDirLogin* login = g_login.load(std::memory_order_acquire);
    if (!login) return;
    login->Reset();  // the login thread, which may still call Instance, ends here
    std::lock_guard<std::mutex> lock(g_loginMutex);
    // The pointer is cleared before the object is destroyed, so a later Instance call creates a
    // new object.
    delete g_login.exchange(nullptr, std::memory_order_acq_rel);
}

void CIDirLogin::RegLoginMsg(void* user, HUBWIRE_LOGINMSG_CB cb) {
    CAutoLock lock(&m_stateLock);
    m_cb = cb;
    m_cbUser = user;
}

// Copies the callback and its user pointer as a pair under the lock, then calls without it. The
// host may thus call the getters from inside its callback, and a slow callback does not block
// other threads that read the state.
void CIDirLogin::Report(int message) {
    HUBWIRE_LOGINMSG_CB cb;
    void* user;
    {
        CAutoLock lock(&m_stateLock);
        cb = m_cb;
        user = m_cbUser;
    }
    if (cb) cb(message, user);
}

// Sets the login server and the logged-in mark without any exchange with a server and without
// starting the thread. The session id stays as it was. The address is cut to 79 characters.
void CIDirLogin::SetUserSvrInfo(const char* address, int port) {
    CAutoLock lock(&m_stateLock);
    m_loginAddr = address ? std::string(address).substr(0, 79) : std::string();
    m_loginPort = uint16_t(port);
    m_loggedIn = true;
}

bool CIDirLogin::IsLogin() { CAutoLock l(&m_stateLock); return m_loggedIn; }
// Returned by value: a reference would let the caller read the string while the login thread
// replaces it.
std::string CIDirLogin::Session() { CAutoLock l(&m_stateLock); return m_session; }
std::string CIDirLogin::LoginServer(uint16_t* port) {
    CAutoLock l(&m_stateLock);
    if (port) *port = m_loginPort;
    return m_loginAddr;
}
int CIDirLogin::ServerVersion() { CAutoLock l(&m_stateLock); return m_svrVersion; }
int CIDirLogin::WorkMode() { CAutoLock l(&m_stateLock); return m_workMode; }
int CIDirLogin::Dispatch() { CAutoLock l(&m_stateLock); return m_dispatch; }
int CIDirLogin::ModifyPwd() { CAutoLock l(&m_stateLock); return m_modifyPwd; }
void CIDirLogin::SvrAddrInfo(netcommon::_tagSvrAddrInfo* out) { CAutoLock l(&m_stateLock); *out = m_svrAddr; }
std::string CIDirLogin::DirServer() { CAutoLock l(&m_stateLock); return m_dirAddr; }
// One counter serves the login requests, the keep-alives and outside callers. It is 16 bits wide
// and goes from 65535 to 0.
uint16_t CIDirLogin::NextSequence() { CAutoLock l(&m_stateLock); return ++m_sequence; }
std::vector<int> CIDirLogin::LoginPorts() { CAutoLock l(&m_stateLock); return m_ports; }

void CIDirLogin::ReadLoginPorts() {
    // The address of a function in this module tells GetModuleIniFile which module's ini file is
    // meant.
    std::string ini = netcommon::GetModuleIniFile(reinterpret_cast<const void*>(&CIDirLogin::ThreadProc));
    char text[128] = {};
    platform::GetProfileString("CONFIG", "LoginPort", "", text, sizeof(text), ini.c_str());
    std::vector<int> ports;
    if (text[0]) {
        std::vector<std::string> pieces;
        netcommon::SplitString(text, ';', pieces);
        // The text "7001;7002" gives the ports 7001 and 7002; a piece that does not start with a
        // number becomes 0. An empty setting leaves the list empty, and LoginAttempt then falls
        // back on the addresses of the last redirect.
        for (const auto& p : pieces) ports.push_back(std::atoi(p.c_str()));
    }
    CAutoLock lock(&m_stateLock);
    m_ports = ports;
}

int CIDirLogin::StartLogin(const char* address, int port, const char* company, const char* user,
                           const char* password, int loginType, bool passwordIsDigest) {
    // Has to come first: it ends the old thread, which uses the socket and these fields, and it
    // wipes m_digest, which would destroy a digest stored before it.
    Logout();
    {
        CAutoLock lock(&m_stateLock);
        m_dirAddr = address ? std::string(address).substr(0, 79) : std::string();
        m_dirPort = uint16_t(port);
        hubwire::PutField(m_company, sizeof(m_company), company);
        hubwire::PutField(m_user, sizeof(m_user), user);
        // The server gets a digest, not the password. A caller that already has the digest passes
        // it through unchanged, and a null or empty password leaves the field wiped.
        if (passwordIsDigest) {
            hubwire::PutField(m_digest, sizeof(m_digest), password);
        } else if (password && *password) {
            std::string hex = hubwire::Md5Hex(password);
            hubwire::PutField(m_digest, sizeof(m_digest), hex.c_str());
            // The temporary hex text is wiped because freeing the string would leave the digest
            // readable in released memory.
            hubwire::WipeSecret(hex.data(), hex.size());
        } else {
            hubwire::WipeSecret(m_digest, sizeof(m_digest));
        }
        m_loginType = loginType == 0 ? 1 : loginType;
        m_endReason = m_endResult = 0;
        m_endAddr.clear();
        m_endPort = 0;
    }
    STREAMIO_SetDirSvr(m_dirAddr.c_str(), uint16_t(port));
    int sock = -1;
    if (netcommon::CreateUdpSock(&sock) != 0) return 1;
    m_sock = sock;
    // LoginAttempt compares this with each target's port and makes a new socket when they differ.
    m_sockPort = uint16_t(port);
    {
        CAutoLock lock(&m_stateLock);
        m_allowed = true;
        // Makes the first attempt start at once instead of waiting for the ten-second pause.
        m_loginNow = true;
    }
    ReadLoginPorts();
    // Logout has just set the waker. It is cleared before the new thread starts, or the old wake
    // would cut short the new login's waits for replies.
    m_waker.Clear();
    m_thread.StartThread(&CIDirLogin::ThreadProc, this);
    return 0;
}

void CIDirLogin::Logout() {
    m_waker.Wake();  // a login attempt that waits for a reply gives up at once
    m_thread.StopThread(platform::kInfinite);
    // The thread has ended here, so nothing waits on the socket any more and the log-out packets
    // have already gone out through it.
    netcommon::CloseSock(m_sock);
    m_sock = -1;
    CAutoLock lock(&m_stateLock);
    m_loggedIn = false;
    // Without the digest no later login can be made from the stored fields; StartLogin has to
    // supply the password again.
    hubwire::WipeSecret(m_digest, sizeof(m_digest));
}

void CIDirLogin::Reset() {
    Logout();
    CAutoLock lock(&m_stateLock);
    m_cb = nullptr;
    m_cbUser = nullptr;
    m_ports.clear();
    m_dirAddr.clear();
    m_dirPort = 0;
    m_loginAddr.clear();
    m_loginPort = 0;
    hubwire::WipeSecret(m_company, sizeof(m_company));
    hubwire::WipeSecret(m_user, sizeof(m_user));
    m_redirect.clear();
    m_redirectPort = 0;
    m_loginType = 1;
    m_session.clear();
    m_allowed = true;
    m_lastAttempt = platform::GetTickCount();
    m_loginNow = true;
    m_sequence = 0;
    m_svrVersion = m_workMode = m_dispatch = 0;
    m_svrAddr = netcommon::_tagSvrAddrInfo{};
    m_modifyPwd = 1;
    m_endReason = m_endResult = 0;
    m_endAddr.clear();
    m_endPort = 0;
}

unsigned CIDirLogin::ThreadProc(void* self) {
    static_cast<CIDirLogin*>(self)->LoginProcess();
    return 0;
}

// Gives false with a length of 0 on a timeout, a wake, an error or an empty datagram, so callers
// that care about a stop must test the stop flag themselves.
bool CIDirLogin::WaitDatagram(uint32_t ms, uint8_t* buffer, int size, int* length, sockaddr_in* from) {
    *length = 0;
    int r = netcommon::WaitSockReadyWake(m_sock, 0, ms, &m_waker);
    if (r <= 0) return false;
    int n = netcommon::RecvFromAddr(m_sock, buffer, size, from);
    if (n <= 0) return false;
    *length = n;
    return true;
}

// Keeps the last host name looked up with its address. The port is set on a copy, so the same host
// on ports 7001 and 7002 needs one lookup, while another host name replaces the entry. The mutex
// is held during the lookup, and other callers wait for it.
platform::net::Ipv4Address CIDirLogin::ServerAddress(const std::string& host, uint16_t port) {
    std::lock_guard<std::mutex> lock(m_resolveMutex);
    if (host != m_resolvedHost || !m_resolved.IsSet()) {
        m_resolvedHost = host;
        platform::net::Resolve(host.c_str(), port, m_resolved);
    }
    platform::net::Ipv4Address a = m_resolved;
    a.port = port;
    return a;
}

platform::net::Ipv4Address CIDirLogin::LoginServerAddress() {
    uint16_t port = 0;
    std::string host = LoginServer(&port);
    return ServerAddress(host, port);
}

int CIDirLogin::SendToServer(const void* data, int length, const std::string& host, uint16_t port, uint32_t ms) {
    sockaddr_in to = ServerAddress(host, port).ToSockaddr();
    return netcommon::SendToAddr(m_sock, data, length, &to, ms);
}

// Compares both the sender's address and its port with the expected server. A host that does not
// resolve matches no sender.
bool CIDirLogin::FromServer(const sockaddr_in& from, const std::string& host, uint16_t port) {
    platform::net::Ipv4Address a = ServerAddress(host, port);
    if (!a.IsSet()) return false;
    return from.sin_addr.s_addr == a.address && ntohs(from.sin_port) == port;
}

// Sends a packet that is just the 48-byte head, count times, each copy with a sequence number of
// its own. The lock covers building the head but not the send, which may wait or look up a name.
void CIDirLogin::SendHead(uint16_t subType, int count) {
    std::string session;
    uint16_t port;
    std::string host = LoginServer(&port);
    for (int i = 0; i < count; ++i) {
        _tagNetPackHead head;
        {
            CAutoLock lock(&m_stateLock);
            netcommon::FillNetPackHead(&head, 1, subType, 48, m_session.c_str(), ++m_sequence);
        }
        SendToServer(&head, 48, host, port, 100);
    }
}

void CIDirLogin::LoginProcess() {
    {
        CAutoLock lock(&m_stateLock);
        m_loggedIn = false;
    }
    // Until the first success a failed attempt ends the thread, so wrong credentials are reported
    // once and not retried. After a success, failures are followed by new attempts ten seconds
    // apart.
    bool firstLogin = true;
    uint32_t keepTick = platform::GetTickCount(), recvTick = keepTick;
    uint8_t buffer[netcommon::kUdpPackBuffer];
    while (!m_thread.IsStopSet()) {
        if (IsLogin()) {
            if (netcommon::IsTickElapsed(&keepTick, kKeepAliveMs)) {
                SendHead(5, 1);
                keepTick = platform::GetTickCount();
            }
            int length = 0;
            sockaddr_in from{};
            // The one-second limit lets the loop come round for the keep-alive, the silence check
            // and the stop flag even when the server sends nothing.
            if (WaitDatagram(1000, buffer, sizeof(buffer), &length, &from)) {
                uint16_t port;
                std::string host = LoginServer(&port);
                if (!FromServer(from, host, port)) {
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
                    hubwire::Log().Log(2, "CIDirLogin::LoginProcess dropped a datagram from %s:%d", text,
                                       int(ntohs(from.sin_port)));
                } else {
                    // Set before the content is looked at: a datagram from the login server counts
                    // as a sign of life even if AnalyRecvData ignores it, while one from another
                    // sender does not.
                    recvTick = platform::GetTickCount();
                    AnalyRecvData(buffer, length);
                }
            }
            // Asked again because AnalyRecvData may just have ended the session and reported its
            // own message. The limit of 120 seconds spans twelve keep-alive intervals.
            if (IsLogin() && netcommon::IsTickElapsed(&recvTick, kSilenceMs)) {
                hubwire::Log().Log(2, "CIDirLogin::LoginProcess GPS_LOGIN_DISCNT");
                {
                    CAutoLock lock(&m_stateLock);
                    m_loggedIn = false;
                    // Lets the re-login after a silence start on the next turn instead of waiting
                    // for the pause.
                    m_loginNow = true;
                }
                Report(2);
            }
        } else {
            bool due;
            {
                CAutoLock lock(&m_stateLock);
                // m_allowed is false after a notification or refusal that forbids logging in
                // again. The thread then idles here until it is stopped, and StartLogin sets the
                // mark again.
                due = m_allowed && (m_loginNow || netcommon::IsTickElapsed(&m_lastAttempt, kReloginMs));
            }
            if (due) {
                bool stopped = false;
                int message = LoginAttempt(&stopped);
                {
                    CAutoLock lock(&m_stateLock);
                    // Taken after the attempt, so the ten-second pause runs from its end. An
                    // attempt can itself last longer than that.
                    m_lastAttempt = platform::GetTickCount();
                    m_loginNow = false;
                    if (message == 0) m_loggedIn = true;
                }
                if (message != 0) {
                    Report(message);
                    if (firstLogin) break;
                } else {
                    firstLogin = false;
                    // Both clocks restart with the session; old values could trigger the silence
                    // check straight after a re-login.
                    keepTick = recvTick = platform::GetTickCount();
                    Report(0);
                }
            }
            m_thread.WaitStop(10);
        }
    }
    if (IsLogin()) SendHead(3, 2);
    CAutoLock lock(&m_stateLock);
    m_loggedIn = false;
}

// LoginAttempt records "no answer" before it sends and overwrites it when something better is
// known. If the waits all run out, the record therefore names the last target tried.
void CIDirLogin::SetLoginEnd(int reason, int result, const std::string& host, uint16_t port) {
    CAutoLock lock(&m_stateLock);
    m_endReason = reason;
    m_endResult = result;
    m_endAddr = host.substr(0, 79);
    m_endPort = port;
}

void CIDirLogin::LoginEnd(HUBWIRE_LOGINEND* out) {
    CAutoLock lock(&m_stateLock);
    *out = HUBWIRE_LOGINEND{};
    out->reason = m_endReason;
    out->result = m_endResult;
    hubwire::CopyTerminated(out->server, int(sizeof(out->server)), m_endAddr.c_str());
    out->port = m_endPort;
    out->dirPort = m_dirPort;
}

// Walks a list of targets, sending the request twice to each and three times to the last, and
// waits up to five seconds for each datagram. With the directory port and two listed ports that
// stay silent this is 2 + 2 + 3 = 7 sends, or about 35 seconds. A success, a refusal or a stop
// ends the walk early; a redirect replaces the rest of the list.
int CIDirLogin::LoginAttempt(bool* stopped) {
    struct Target {
        std::string host;
        uint16_t port;
    };
    std::vector<Target> targets;
    {
        CAutoLock lock(&m_stateLock);
        targets.push_back({m_dirAddr, m_dirPort});
        // The walk restarts at every attempt and tries every entry: first the
        // listed login ports at the directory address, else the addresses of
        // the last redirect.
        if (!m_ports.empty()) {
            for (int p : m_ports) targets.push_back({m_dirAddr, uint16_t(p)});
        } else {
            for (const auto& a : m_redirect) targets.push_back({a, m_redirectPort});
        }
    }
    int message = 1;
    int redirects = 0;
    uint8_t buffer[netcommon::kUdpPackBuffer];
    for (size_t index = 0; index < targets.size(); ++index) {
        // A copy, not a reference: a redirect resizes and extends the vector, which can move its
        // elements.
        const Target target = targets[index];
        int sends = index + 1 < targets.size() ? 2 : 3;
        bool redirected = false;
        for (int s = 0; s < sends && !redirected; ++s) {
            if (m_thread.IsStopSet()) {
                *stopped = true;
                return 1;
            }
            // Built anew for each send, because the sequence number changes and a redirect may
            // have changed the session and server version. Bytes not filled below stay zero.
            uint8_t request[kLoginRequestSize] = {};
            {
                CAutoLock lock(&m_stateLock);
                netcommon::FillNetPackHead(reinterpret_cast<_tagNetPackHead*>(request), 1, 1, kLoginRequestSize,
                                           m_session.c_str(), ++m_sequence);
                std::memcpy(request + 48, kVersionText, std::strlen(kVersionText) + 1);
                hubwire::PutField(request + 112, 32, m_company);
                hubwire::PutField(request + 144, 32, m_user);
                hubwire::PutField(request + 176, 256, m_digest);
                int32_t type = m_loginType;
                std::memcpy(request + 432, &type, 4);
                // Tells the server that it was seen as version 2 in an earlier reply; before any
                // such reply the field is 0.
                int32_t v2 = m_svrVersion == 2 ? 1 : 0;
                std::memcpy(request + 436, &v2, 4);
            }
            // An empty entry of a redirect's address list names no server.
            if (target.host.empty() && index > 0) break;
            // The directory server's name not resolving ends the attempt at once:
            // waiting for replies to requests that were never sent tells the user
            // nothing. A redirect address that does not resolve is passed over.
            if (!ServerAddress(target.host, target.port).IsSet()) {
                hubwire::Log().Log(2, "CIDirLogin::LoginAttempt cannot resolve %s", target.host.c_str());
                SetLoginEnd(HUBWIRE_LOGINEND_UNRESOLVED, 0, target.host, target.port);
                if (index == 0 || target.host == DirServer()) return 1;
                break;
            }
            SetLoginEnd(HUBWIRE_LOGINEND_NO_ANSWER, 0, target.host, target.port);
            if (target.port != m_sockPort) {
                netcommon::CloseSock(m_sock);
                // Cleared before the new socket is made, so a failure does not leave a closed
                // descriptor that Logout would close a second time.
                m_sock = -1;
                if (netcommon::CreateUdpSock(&m_sock) != 0) return 1;
                m_sockPort = target.port;
            }
            int sent = SendToServer(request, kLoginRequestSize, target.host, target.port, 5000);
            hubwire::WipeSecret(request + 176, 256);
            if (sent <= 0) {
                message = 1;
                continue;
            }
            // A datagram that is dropped uses up one of the three turns, so stray traffic cannot
            // hold a send for longer than about fifteen seconds.
            for (int k = 0; k < 3; ++k) {
                int length = 0;
                sockaddr_in from{};
                if (!WaitDatagram(kReplyWaitMs, buffer, sizeof(buffer), &length, &from)) {
                    if (m_thread.IsStopSet()) {
                        *stopped = true;
                        return 1;
                    }
                    break;  // no reply within the wait: next send
                }
                if (!FromServer(from, target.host, target.port)) {
                    hubwire::Log().Log(2, "CIDirLogin::LoginAttempt dropped a datagram not from %s:%d",
                                       target.host.c_str(), int(target.port));
                    continue;
                }
                auto* head = reinterpret_cast<const _tagNetPackHead*>(buffer);
                // The length is tested first, since the head's fields may be read only when all 48
                // bytes have arrived.
                if (length < 48 || !netcommon::IsNetPackHead(buffer)) {
                    hubwire::Log().Log(2, "CIDirLogin::LoginAttempt refused a malformed datagram of %d bytes", length);
                    continue;
                }
                if (!netcommon::CheckNetPackHead(head, 1, 2)) continue;
                // The head's result decides; only a success needs the payload behind it,
                // so a refusal may come as a bare head.
                int result = head->result;
                if (head->length != uint32_t(length) || (result == 0 && length < kLoginReplyMin)) {
                    hubwire::Log().Log(2, "CIDirLogin::LoginAttempt refused a login reply of %d bytes (declared %u)",
                                       length, unsigned(head->length));
                    continue;
                }
                if (result == 0) {
                    std::string session = TextAt(buffer + 52, 39);
                    {
                        CAutoLock lock(&m_stateLock);
                        // The target that answered becomes the login server. After a redirect that
                        // is the new address, not the directory server.
                        m_loginAddr = target.host.substr(0, 79);
                        m_loginPort = target.port;
                        m_session = session;
                        // A success can set the version to 2 but does not lower it, so another
                        // value here leaves what a redirect has stored.
                        if (GetU16(buffer + 292) == 2) m_svrVersion = 2;
                        // Only the long reply carries these fields. After a shorter one the values
                        // of an earlier login stay in force. The byte at 508 is turned round: 1
                        // gives m_modifyPwd 0, anything else gives 1.
                        if (length == kLongReplySize) {
                            std::memcpy(&m_svrAddr, buffer + 296, sizeof(m_svrAddr));
                            m_workMode = int(GetU32(buffer + 500));
                            m_dispatch = int(GetU32(buffer + 504));
                            m_modifyPwd = buffer[508] == 1 ? 0 : 1;
                        }
                    }
                    STREAMIO_SetDirSvr(target.host.c_str(), target.port);
                    STREAMIO_SetSession(session.c_str());
                    RELAYWIRE_SetSession(session.c_str());
                    SetLoginEnd(HUBWIRE_LOGINEND_NONE, 0, target.host, target.port);
                    return 0;
                }
                if (result == 8) {
                    if (length < kRedirectReplyMin || ++redirects > kMaxRedirects) {
                        hubwire::Log().Log(2, "CIDirLogin::LoginAttempt refused a redirect (%d bytes, %d redirects)",
                                           length, redirects);
                        continue;
                    }
                    std::vector<std::string> list;
                    std::string dir = DirServer();
                    netcommon::BuildSvrAddrList(list, buffer + 96, dir.c_str());
                    uint16_t rport = GetU16(buffer + 290);
                    if (list.empty()) continue;
                    {
                        CAutoLock lock(&m_stateLock);
                        // Kept beyond this attempt: a later one tries these addresses after the
                        // directory server when no login ports are listed. The session from the
                        // redirect goes out with the next request.
                        m_redirect = list;
                        m_redirectPort = rport;
                        m_session = TextAt(buffer + 52, 39);
                        m_svrVersion = GetU16(buffer + 292);
                    }
                    // Drops the targets not yet tried in favour of the redirect's. If the first of
                    // three targets redirects to two addresses, the list becomes the directory
                    // server and those two.
                    targets.resize(index + 1);
                    for (const auto& a : list) targets.push_back({a, rport});
                    redirected = true;
                    break;
                }
                if (result == 4) {
                    CAutoLock lock(&m_stateLock);
                    // Result 4 also rules out automatic new attempts, whereas other refusals leave
                    // them allowed.
                    m_allowed = false;
                }
                SetLoginEnd(HUBWIRE_LOGINEND_ANSWERED, result, target.host, target.port);
                // A server that refuses has answered, so the remaining targets are not asked.
                return MessageOfResult(result);
            }
        }
    }
    return message;
}

// Handles one datagram the caller has already matched to the login server. It is ignored unless
// its main type is 1 and its declared length equals the bytes received.
void CIDirLogin::AnalyRecvData(const uint8_t* data, int length) {
    if (length < 48) return;
    auto* head = reinterpret_cast<const _tagNetPackHead*>(data);
    if (!netcommon::IsNetPackHead(data) || head->mainType != 1 || head->length != uint32_t(length)) return;
    auto ack = [&]() {
        // The acknowledgement is the server's own head with the subtype raised by one and the
        // length cut to 48, so notification 13 is answered with 14 and the other head fields are
        // echoed.
        _tagNetPackHead reply = *head;
        reply.subType = uint16_t(head->subType + 1);
        reply.length = 48;
        uint16_t port;
        std::string host = LoginServer(&port);
        SendToServer(&reply, 48, host, port, 100);
    };
    // Ends the session locally. With allowAgain false, LoginProcess makes no further attempt until
    // a new StartLogin.
    auto endSession = [&](bool allowAgain) {
        CAutoLock lock(&m_stateLock);
        m_loggedIn = false;
        if (!allowAgain) m_allowed = false;
    };
    switch (head->subType) {
    // Nothing to do: their arrival has already restarted the silence clock in LoginProcess.
    case 5:
    case 25:
        break;
    case 6:
        // A new login stays allowed. It is due ten seconds after the last attempt ended, which for
        // a longer session means at once.
        endSession(true);
        Report(1);
        break;
    case 7:
        // Here the answer goes out before the host's callback runs; for 11, 15 and 17 it goes out
        // after it, so there a slow callback delays the answer.
        ack();
        endSession(false);
        Report(7);
        break;
    case 11:
        endSession(false);
        Report(8);
        ack();
        break;
    case 13:
        ack();
        // The session goes on; only the device-change callback is told.
        CIDirDev::Instance().Notify(0);
        break;
    case 15:
        endSession(false);
        Report(11);
        ack();
        break;
    case 17:
        endSession(false);
        Report(12);
        ack();
        break;
    case 23:
        ack();
        endSession(false);
        Report(15);
        break;
    default:
        netcommon::DebugTrace("CIDirLogin::AnalyRecvData unkown Packet:%d", int(head->subType));
        break;
    }
}
