/*
 * Submit numbers a command, files it in the table and sends it over UDP, or starts the command's
 * own thread when it uses TCP. One worker thread reads the UDP replies and runs a regular pass
 * that resends or gives up; both kinds of command end in Deliver, which hands the host a message
 * holding a reference. m_lock guards the table, the live set and the command flags. m_delivered is
 * set under it before a delivery starts, so a reply and a timeout cannot both finish one command.
 */
#include "hubwire/client/CIMngCmdMgr.h"

#include <arpa/inet.h>

#include <vector>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/netcommon/NetPackHead.h"

namespace {
// Set on a thread while it delivers a TCP command's message: a StopWork from
// inside that callback does not wait for itself.
thread_local bool t_inTcpDelivery = false;
// With m_maxTries of 3 a command goes out at about 0, 10 and 20 seconds and, unanswered, ends with
// code 101 near 41 seconds. CIMngCmdTcp::Run repeats the 10000 and 21000 as plain numbers and
// relies on the pass to deliver the 101, so change them together.
constexpr uint32_t kResendMs = 10000;
constexpr uint32_t kGiveUpMs = 21000;
constexpr uint32_t kPassMs = 500;
}  // namespace

CIMngCmdMgr& CIMngCmdMgr::Instance() {
    static CIMngCmdMgr* mgr = new CIMngCmdMgr();  // lives until the process ends
    return *mgr;
}

// A pair not listed is refused: 7/5 passes, 7/4 does not. A new UDP command needs its reply's pair
// here, or its answers are dropped and it times out.
bool CIMngCmdMgr::IsAcceptedReply(uint8_t mainType, uint16_t sub) {
    switch (mainType) {
    case 1: return sub == 10;
    case 2:
        switch (sub) {
        case 4: case 6: case 8: case 10: case 12: case 16: case 18: case 20: case 22: case 24: case 26:
        case 28: case 30: case 35: case 37: case 47: case 49: case 51: case 53: case 55: case 57: case 69:
        case 84: case 86:
            return true;
        default: return false;
        }
    case 6:
        switch (sub) {
        case 2: case 8: case 20: case 24: case 35: case 37: case 39: case 41: case 43: case 55: case 71: case 95:
            return true;
        default: return false;
        }
    case 7: return sub == 3 || sub == 5;
    default: return false;
    }
}

// Returns 1 when the worker is already held as well as on failure. The thread starts under m_lock,
// and Run takes that lock to read m_sock, so it sees the finished setup.
int CIMngCmdMgr::StartWork() {
    CAutoLock lock(&m_lock);
    if (m_worker.IsHeld()) return 1;
    int sock = -1;
    if (netcommon::CreateUdpSock(&sock) != 0) return 1;
    // A bulk send to a fleet can bring thousands of replies at once; a larger
    // receive buffer keeps them from being dropped before the worker reads them.
    netcommon::SetSockRecvBuf(sock, 4 * 1024 * 1024);
    m_sock = sock;
    if (!m_worker.StartThread(&CIMngCmdMgr::ThreadProc, this)) {
        netcommon::CloseSock(m_sock);
        m_sock = -1;
        return 1;
    }
    return 0;
}

int CIMngCmdMgr::StopWork() {
    // The worker must end before the socket is closed, since Run keeps its own copy of the
    // descriptor. It also takes m_lock, so the lock is not held during this wait.
    m_worker.StopThread(platform::kInfinite);
    std::vector<CIMngCmd*> pending;
    {
        CAutoLock lock(&m_lock);
        netcommon::CloseSock(m_sock);
        m_sock = -1;
        for (auto& [seq, c] : m_table) {
            pending.push_back(c);
            c->AddRef();  // held while we finish it below
        }
        m_table.clear();
        // An undelivered UDP command without a handle stands at 2 here, counting the reference
        // just added; this Release makes it 1 and the Unref below deletes it. A delivered one
        // keeps its message's reference for ReleaseMsg to drop.
        for (CIMngCmd* c : pending) {
            c->m_dead = true;
            if (!c->m_delivered) {
                c->m_delivered = true;  // no message will come: its reference goes
                c->Release();
            }
        }
    }
    for (CIMngCmd* c : pending) {
        if (c->UsesTcp()) static_cast<CIMngCmdTcp*>(c)->StopWorker();
        Unref(c);
    }
    // Workers that saw their command alive before it was marked dead above
    // are delivering now; none can begin after.
    if (!t_inTcpDelivery) {
        std::unique_lock<std::mutex> l(m_deliveryMutex);
        m_deliveryDone.wait(l, [this] { return m_tcpDeliveries == 0; });
    }
    return 0;
}

void CIMngCmdMgr::BeginTcpDelivery() {
    std::lock_guard<std::mutex> l(m_deliveryMutex);
    ++m_tcpDeliveries;
}

void CIMngCmdMgr::EndTcpDelivery() {
    std::lock_guard<std::mutex> l(m_deliveryMutex);
    if (--m_tcpDeliveries == 0) m_deliveryDone.notify_all();
}

void CIMngCmdMgr::RegMsgCB(void* user, HUBWIRE_MNGCMD_CB cb) {
    CAutoLock lock(&m_lock);
    m_cb = cb;
    m_user = user;
}

// Answered commands count too: they stay in the table, with their number in use, until the last
// reference goes or StopWork empties it.
size_t CIMngCmdMgr::PendingCount() {
    CAutoLock lock(&m_lock);
    return m_table.size();
}

// The delete comes after the lock is left, because a TCP command's destructor may join its thread.
void CIMngCmdMgr::Unref(CIMngCmd* c) {
    bool remove = false;
    {
        CAutoLock lock(&m_lock);
        if (c->Release() == 0) {
            auto it = m_table.find(c->m_seq);
            // StopWork empties the table while commands may live on, so this number can by now
            // belong to a newer command, whose entry must stay.
            if (it != m_table.end() && it->second == c) m_table.erase(it);
            m_live.erase(c);
            remove = true;
        }
    }
    if (remove) delete c;
}

int CIMngCmdMgr::ReleaseMsg(_tagMngCmdMsg* message) {
    if (!message) return 0;
    CIMngCmd* c = message->pCmd;
    bool live;
    {
        CAutoLock lock(&m_lock);
        live = m_live.count(c) != 0;
    }
    delete message;
    if (live) Unref(c);
    return 0;
}

// The pointer is looked up before it is used, and the extra reference keeps the command alive
// through SetCallback. For a UDP command whose message is still out, the count goes from 2 to 3
// and ends at 1.
int CIMngCmdMgr::ReleaseHandle(CIMngCmd* c) {
    if (!c) return 0;
    {
        CAutoLock lock(&m_lock);
        if (!m_live.count(c)) return 0;  // unknown or already gone
        c->AddRef();
    }
    c->SetCallback(nullptr, nullptr);  // waits for a per-command callback in progress
    Unref(c);                          // the handle's reference
    Unref(c);                          // ours
    return 0;
}

int CIMngCmdMgr::Submit(CIMngCmd* c, CIMngCmd** handle) {
    if (!CIDirLogin::Instance().IsLogin()) {
        delete c;
        return 101;
    }
    std::string session = CIDirLogin::Instance().Session();
    c->AddRef();  // travels with the message
    {
        CAutoLock lock(&m_lock);
        // A table with all 65536 numbers in use would keep the loop below from ending. Otherwise
        // the counter wraps from 65535 to 0, and if 0 and 1 are taken the command gets 2.
        if (m_table.size() >= 65536) {
            lock.Unlock();
            delete c;
            return 101;
        }
        // Numbers still in use are skipped, so a wrap never replaces a command.
        do {
            ++m_seq;
        } while (m_table.count(m_seq));
        c->m_seq = m_seq;
        m_table[m_seq] = c;
        m_live.insert(c);
        // Stored and counted before the command goes out, since its message may be delivered on
        // another thread before Submit returns.
        if (handle) {
            *handle = c;
            c->AddRef();
        }
        c->BuildMessage(session.c_str());
        if (c->UsesTcp()) static_cast<CIMngCmdTcp*>(c)->StartWorker();
        else Send(c);
    }
    return 0;
}

void CIMngCmdMgr::Send(CIMngCmd* c) {
    // Without a socket m_tries stays 0, which makes the pass send the command once a worker runs.
    // TCP commands count their tries in their own thread.
    if (c->UsesTcp() || m_sock < 0) return;
    c->m_tries++;
    c->m_lastSend = platform::GetTickCount();
    sockaddr_in to = CIDirLogin::Instance().LoginServerAddress().ToSockaddr();
    netcommon::SendToAddr(m_sock, c->Message(), c->MessageLength(), &to, 200);
}

// The command's own callback comes before the manager's. The caller's extra reference is needed
// because a callback may release the message at once, and the command must not be deleted while
// its m_cbLock is held here.
void CIMngCmdMgr::Deliver(CIMngCmd* c, uint32_t code) {
    auto make = [&] {
        auto* m = new _tagMngCmdMsg{};
        m->nCmdType = c->Kind();
        m->nMsgCode = code;
        m->nValue1 = c->Value(1);
        m->nValue2 = c->Value(2);
        m->nValue3 = c->Value(3);
        m->nValue4 = c->Value(4);
        m->nValue5 = c->Value(5);
        m->nValue6 = c->Value(6);
        m->pCmd = c;
        return m;
    };
    {
        CAutoLock lock(&c->m_cbLock);
        if (c->m_cb) {
            c->m_cb(make(), c->m_user);
            return;
        }
    }
    HUBWIRE_MNGCMD_CB cb;
    void* user;
    uint16_t counter;
    {
        CAutoLock lock(&m_lock);
        cb = m_cb;
        user = m_user;
        counter = m_seq;
    }
    // A manager callback registered with a null user counts as no receiver.
    if (cb && user) {
        netcommon::DebugTrace(" CIMngCmdMgr::CBCmdMsg %d-%d", int(counter), int(code));
        cb(make(), user);
        return;
    }
    Unref(c);  // nobody receives the message
}

// Called on the worker thread alone, so the cached address needs no lock. A failed lookup leaves
// the cache unchanged, and the next datagram tries again.
bool CIMngCmdMgr::FromLoginServer(const sockaddr_in& from) {
    uint16_t port;
    std::string host = CIDirLogin::Instance().LoginServer(&port);
    if (host != m_hostText) {
        uint32_t addr = 0;
        if (netcommon::GetHostAddr(host.c_str(), &addr) != 0) return false;
        m_hostText = host;
        m_hostAddr = addr;
    }
    return from.sin_addr.s_addr == m_hostAddr && ntohs(from.sin_port) == port;
}

unsigned CIMngCmdMgr::ThreadProc(void* self) {
    static_cast<CIMngCmdMgr*>(self)->Run();
    return 0;
}

void CIMngCmdMgr::Run() {
    std::vector<uint8_t> buffer(CIMngCmd::kMessageBuffer);
    uint32_t lastPass = platform::GetTickCount();
    int sock;
    {
        CAutoLock lock(&m_lock);
        sock = m_sock;
    }
    while (!m_worker.IsStopSet()) {
        sockaddr_in from{};
        int n = netcommon::RecvFromAddrWait(sock, buffer.data(), int(buffer.size()), &from, 200);
        if (n > 0) {
            auto* head = reinterpret_cast<const netcommon::_tagNetPackHead*>(buffer.data());
            // The sender is checked first, then the size, before a header field is read. A 60-byte
            // datagram must state a length of 60 and passes 12 bytes of payload to OnReply.
            if (!FromLoginServer(from)) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
                hubwire::Log().Log(2, "CIMngCmdMgr::RecvProcess dropped a datagram from %s:%d", text,
                                   int(ntohs(from.sin_port)));
            } else if (n < 48 || !netcommon::IsNetPackHead(buffer.data()) || head->length != uint32_t(n)) {
                hubwire::Log().Log(2, "CIMngCmdMgr::RecvProcess refused a reply of %d bytes", n);
            } else if (!IsAcceptedReply(head->mainType, head->subType)) {
                hubwire::Log().Log(2, "CIMngCmdMgr::RecvProcess dropped reply type %d/%d", int(head->mainType),
                                   int(head->subType));
            } else {
                OnReply(head->sequence, head->result, buffer.data() + 48, n - 48);
            }
        }
        if (netcommon::IsTickElapsed(&lastPass, kPassMs)) {
            lastPass = platform::GetTickCount();
            Pass();
        }
    }
}

void CIMngCmdMgr::OnReply(uint16_t seq, uint8_t result, const uint8_t* payload, int length) {
    CIMngCmd* c = nullptr;
    {
        CAutoLock lock(&m_lock);
        auto it = m_table.find(seq);
        if (it == m_table.end() || it->second->m_answered || it->second->m_delivered) return;
        c = it->second;
        // Result 22 on the first try leaves the command open, and the pass sends it again 10
        // seconds after that send if m_maxTries allows. A second 22 finds m_tries at 2 and is
        // delivered as the result.
        if (result == 22 && c->m_tries <= 1) {
            hubwire::Log().Log(1, "CIMngCmdMgr[%08X]::DoCmdSMSRtn GPS_ERR_DEV_NO_RESP Retran", unsigned(seq));
            return;
        }
        c->m_answered = true;
        c->m_tries = 0;
        c->TakeReply(payload, length);
        c->m_delivered = true;
        c->AddRef();
    }
    Deliver(c, result);
    Unref(c);
}

// Expired commands are gathered under the lock and delivered after it, because Deliver calls the
// host and can lead to Unref, which may erase from the table being walked.
void CIMngCmdMgr::Pass() {
    std::vector<CIMngCmd*> expired;
    {
        CAutoLock lock(&m_lock);
        for (auto& [seq, c] : m_table) {
            if (c->m_answered || c->m_delivered) continue;
            if (c->m_tries < c->m_maxTries) {
                if (!c->UsesTcp() && (c->m_tries == 0 || netcommon::IsTickElapsed(&c->m_lastSend, kResendMs))) Send(c);
            } else if (netcommon::IsTickElapsed(&c->m_lastSend, kGiveUpMs)) {
                netcommon::DebugTrace("CIMngCmdMgr::ManageMngCmd(%d)", int(seq));
                c->m_delivered = true;
                c->AddRef();
                expired.push_back(c);
            }
        }
    }
    for (CIMngCmd* c : expired) {
        Deliver(c, 101);
        Unref(c);
    }
}

// --- CIMngCmdTcp -------------------------------------------------------------------

CIMngCmdTcp::~CIMngCmdTcp() {
    m_stop.Set();
    if (m_worker.joinable()) {
        // If the worker dropped the last reference, this runs on its own thread, which cannot join
        // itself. It is detached, since destroying a joinable std::thread ends the process.
        if (m_worker.get_id() == std::this_thread::get_id()) m_worker.detach();
        else m_worker.join();
    }
}

void CIMngCmdTcp::StartWorker() {
    AddRef();  // the worker's own reference
    m_worker = std::thread([this] { Run(); });
}

void CIMngCmdTcp::StopWorker() { m_stop.Set(); }

void CIMngCmdTcp::Run() {
    CIMngCmdMgr& mgr = CIMngCmdMgr::Instance();
    if (!m_stop.Wait(100)) {
        for (;;) {
            bool due;
            {
                CAutoLock lock(&mgr.Lock());
                if (m_delivered || m_answered || m_dead) break;
                if (m_tries >= m_maxTries) {
                    if (netcommon::IsTickElapsed(&m_lastSend, 21000)) break;  // the pass delivers 101
                    due = false;
                } else {
                    due = m_tries == 0 || netcommon::IsTickElapsed(&m_lastSend, 10000);
                }
            }
            if (due) {
                uint16_t port;
                std::string host = CIDirLogin::Instance().LoginServer(&port);
                std::string session = CIDirLogin::Instance().Session();
                int sock = -1;
                int r = 1;
                uint8_t result = 0;
                uint8_t* reply = nullptr;
                int replyLength = 0;
                if (netcommon::ConnectTcpHost(&sock, host.c_str(), port, 10000) == 0) {
                    r = netcommon::TcpRequest(sock, session.c_str(), 2, 83, m_seq, m_payload.data(),
                                              int(m_payload.size()), 84, &result, &reply, &replyLength, 30000, 30000);
                    netcommon::CloseSock(sock);
                }
                bool deliver = false;
                {
                    CAutoLock lock(&mgr.Lock());
                    // Counting after the request keeps m_tries below the limit while the last one
                    // is under way, so the pass cannot time it out meanwhile. A failed connect
                    // counts as a try too.
                    m_tries++;
                    m_lastSend = platform::GetTickCount();
                    // StopWork or a timeout may have come during the request, so the flags are
                    // read again. StopWork marks commands dead under this same lock, so it either
                    // prevents this delivery or finds it already counted.
                    if (r == 0 && !m_delivered && !m_dead) {
                        if (result == 0) TakeReply(reply, replyLength);
                        m_answered = true;
                        m_tries = 0;
                        m_delivered = true;
                        deliver = true;
                        mgr.BeginTcpDelivery();
                    }
                }
                delete[] reply;
                if (deliver) {
                    t_inTcpDelivery = true;
                    mgr.Deliver(this, result);
                    t_inTcpDelivery = false;
                    mgr.EndTcpDelivery();
                    netcommon::DebugTrace("CIMngCmdTcp:%p RecvProcess Return:%d", static_cast<void*>(this), int(result));
                    break;
                }
            }
            if (m_stop.Wait(100)) break;
        }
    }
    mgr.Unref(this);  // last: may delete this command
}
