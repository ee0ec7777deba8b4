// The push-to-talk link: "%%dc" text packets as UDP datagrams to the
// platform's talk server; login, heartbeat, requests, audio and notices.
#include <cerrno>
#include <cstring>

#include "pwk.h"

// ---------------------------------------------------------------- notices
bool PwkReadNotice(const char *data, int length, PwkNotice &n) {
    if (!data || length <= 0) return false;
    // The positions stored in the notice are offsets into data, so the buffer must stay unchanged
    // for as long as the notice is used.
    if (!nvq::FindPacket(data, length, 0, n.start, n.end, "%%dc")) return false;
    if (!nvq::ParseHeader(data, n.start + 9, n.end, n.letter, n.command, n.deviceId, &n.fields)) return false;
    n.sequence = nvq::FieldInt(data, n.fields, 0);
    return true;
}

bool PwkLengthField(const char *data, const PwkNotice &n, size_t index, int length, int limit, const char *&p) {
    (void)data;
    // The payload length comes from another field of the packet, so only the start of field index
    // is used and a comma inside the payload does not cut it short. Negative lengths and those
    // above limit are refused.
    if (index >= n.fields.size() || length < 0 || length > limit) return false;
    int from = n.fields[index].first;
    // Subtracting from n.end avoids the overflow that from + length could have. With from at 90
    // and n.end at 100, a length of 10 passes and 11 fails; p is left untouched on failure.
    if (from < 0 || from > n.end || length > n.end - from) return false;
    p = data + from;
    return true;
}

// ---------------------------------------------------------------- UDP
bool CPwkUdpConnect::Open() {
    if (m_sock >= 0) return true;
    return CreateUdpSocket(m_sock) == 0;
}

void CPwkUdpConnect::Close() { CloseSocket(m_sock); }

// The address and port are stored together after both have been checked, so a failed lookup leaves
// the previous server in place.
bool CPwkUdpConnect::SetServer(const char *address, int port) {
    uint32_t a = 0;
    if (kvoGetHostIP(address, a) != 0 || port <= 0 || port > 65535) return false;
    m_addr = a;
    m_port = port;
    return true;
}

int CPwkUdpConnect::Send(const char *data, int len) {
    if (m_sock < 0 || m_port == 0) return -1;
    return UdpSend(m_sock, data, len, m_addr, m_port, 50);
}

int CPwkUdpConnect::Recv(char *buf, int size, int waitMs) {
    if (m_sock < 0) return -1;
    uint32_t addr = 0;
    int port = 0;
    int n = UdpRecv(m_sock, buf, size, addr, port, waitMs);
    if (n <= 0) return n;
    if (addr != m_addr || port != m_port) {
        // Only the talk server may speak on this link.
        m_dropped++;
        // Zero looks like a quiet interval to the callers, so a foreign datagram does not refresh
        // m_lastRecv and cannot keep a dead login alive.
        return 0;
    }
    return n;
}

// ---------------------------------------------------------------- link
CPwkLogin::CPwkLogin(CPwkManager *owner) : m_pOwner(owner) {
    m_SendQueue.Initialize(200, 102400);
    m_SendAudio.SetSequence([this] { return NextSequence(); });
    // Group and terminal are read when a frame is played, not when it was received, so it is
    // reported under the talk current at that moment.
    m_RecvAudio.SetPlay([this](int frame, const char *d, int len, uint64_t ts) {
        if (CKVOPttWork *a = Adapter()) a->DoRecvAudio(m_nTalkGroup, m_nTalkTerminal, frame, d, len, ts);
    });
}

CPwkLogin::~CPwkLogin() { StopLogin(); }

CKVOPttWork *CPwkLogin::Adapter() { return m_pOwner ? m_pOwner->Adapter() : nullptr; }

// Falls back to 10 seconds without an adapter and does not go below 1, which keeps HandleHeart
// from sending on each pass and HandleTimeout from having a zero limit.
int CPwkLogin::HeartSeconds() {
    CKVOPttWork *a = Adapter();
    int s = a ? a->GetPttHeartInterval() : 10;
    return s < 1 ? 1 : s;
}

std::string CPwkLogin::InfoServer() {
    // ParseLoginResp writes the name on the link thread, so it is copied out under the lock. Until
    // a login has supplied one, the configured server is used.
    CKvoAutoLock lock(m_InfoMutex);
    if (m_szInfoServer[0]) return m_szInfoServer;
    return m_pOwner->Kit().Settings().szServer;
}

void CPwkLogin::SetTalking(bool on) {
    // The resend timer belongs to the link thread; it restarts it.
    m_bResendRestart = true;
    m_bTalking = on;
}

// An empty string means the packet could not be finished; SendLoginReq treats that as a failed
// send and SendPacket refuses the zero length.
std::string CPwkLogin::BuildPacket(int sequence, int command, const std::string &body) {
    std::string p = nvq::BuildHeader(sequence, command, m_pOwner->Kit().Settings().szIDNO, "", "%%dc");
    p += body;
    if (!nvq::FinishPacket(p)) return std::string();
    return p;
}

bool CPwkLogin::StartLogin() {
    if (m_bRunning) {
        KVO_INF("CPwkLogin::StartLogin() Already Running Now");
        return false;
    }
    if (!m_Connect.Open()) {
        KVO_ERR("CPwkLogin::StartLogin() InitConnect failed");
        return false;
    }
    const NvqSettings &s = m_pOwner->Kit().Settings();
    m_server = s.szServer;
    m_serverPort = s.nServerPort;
    m_Connect.SetServer(m_server.c_str(), m_serverPort);
    m_Connect.m_bConnectNow = true;
    // The session state is reset before the thread starts, because from then on Loop works with
    // it.
    m_bLoginSuc = false;
    m_bLoginSent = false;
    m_bLoginReply = false;
    m_bReconnNow = false;
    m_bTalkActive = false;
    m_bTalking = false;
    m_RecvAudio.Reset();
    m_SendAudio.Reset();
    m_SendQueue.Reset();
    m_sendLen = m_sendPos = 0;
    m_u64TimeNoData = 0;
    m_bRunning = true;
    if (!m_Thread.StartThread(&CPwkLogin::LoginProcess, this)) {
        m_bRunning = false;
        m_Connect.Close();
        return false;
    }
    return true;
}

bool CPwkLogin::StopLogin() {
    if (!m_bRunning) {
        KVO_INF("CPwkLogin::StopLogin() No Running");
        return false;
    }
    // The thread is stopped before the socket is closed, since Loop sends the logout packet on its
    // way out.
    m_Thread.StopThread();
    m_Connect.Close();
    m_bRunning = false;
    return true;
}

int CPwkLogin::LoginProcess(void *self) {
    static_cast<CPwkLogin *>(self)->Loop();
    return 0;
}

// One thread does receiving, heartbeat, sending, timeouts and audio timing in turn, so a slow
// adapter callback delays all of them. While not logged in it runs the login steps instead,
// provided the kit wants a login.
void CPwkLogin::Loop() {
    m_Thread.RegisterDog("CPwkLogin::LoginProcess()");
    while (!m_Thread.IsStop()) {
        m_Thread.FeedDog();
        if (m_bReconnNow) {
            KVO_INF("CPwkLogin::LoginProcess m_bReconnNow");
            LoginFailed(202, true);
            m_bReconnNow = false;
        }
        if (m_bLoginSuc) {
            HandleRecv();
            // The flag is tested again before each step because the one before may have called
            // LoginFailed. Receiving comes first, so a datagram already waiting refreshes
            // m_lastRecv before HandleTimeout looks at it.
            if (m_bLoginSuc) HandleHeart();
            if (m_bLoginSuc) HandleSend();
            if (m_bLoginSuc) HandleTimeout();
            ManageCmdRecv();
            if (m_bResendRestart.exchange(false)) m_resendTimer = GetTick();
            if (m_bLoginSuc && m_bTalking && kvoTIMEIsTimeOut(m_resendTimer, 100)) {
                m_resendTimer = GetTick();
                m_SendAudio.CheckResend([this](PwkAudioSlot &s) { SendAudioBuffer(s); });
            }
            HandleAudioRecv();
        } else if (m_pOwner->Kit().LoginToServers()) {
            HandleLogin();
        }
        Sleep(5);
    }
    if (m_bLoginSuc) {
        HandleLogOut();
        m_bLoginSuc = false;
    }
    m_Thread.UnregisterDog();
}

// Runs once per pass while logged out: send the request, wait for the answer, or give up after 15
// seconds and start over.
void CPwkLogin::HandleLogin() {
    if (!m_bLoginSent) {
        SendLoginReq();
    } else if (kvoTIMEIsTimeOut(m_dbSendLoginReqTime, 15000)) {
        KVO_INF("CPwkLogin::HandleLogin() kvoTIMEIsTimeOut(m_dbSendLoginReqTime, 15000)");
        LoginFailed(202, true);
    } else {
        WaitLoginResp();
    }
}

void CPwkLogin::SendLoginReq() {
    // Tries are at least 3 seconds apart unless m_bConnectNow is set, which LoginFailed does when
    // told to retry immediately.
    if (!m_Connect.m_bConnectNow && !kvoTIMEIsTimeOut(m_lastLoginTry, 3000)) return;
    m_lastLoginTry = GetTick();
    m_Connect.m_bConnectNow = false;
    const NvqSettings &s = m_pOwner->Kit().Settings();
    // Server and port are read from the settings for each try, so a changed setting takes effect
    // at the next login.
    m_server = s.szServer;
    m_serverPort = s.nServerPort;
    m_Connect.SetServer(m_server.c_str(), m_serverPort);
    // One byte longer than the setting, so a password that fills its array without a terminator
    // still ends in the copy.
    char pwd[sizeof(s.szPassword) + 1];
    memcpy(pwd, s.szPassword, sizeof(s.szPassword));
    pwd[sizeof(s.szPassword)] = 0;
    std::string body = ",A1.0.0.1,V6.1.5 20180613,";
    body += pwd;
    body += ",";
    memset(pwd, 0, sizeof(pwd));
    std::string p = BuildPacket(NextSequence(), 101, body);
    std::fill(body.begin(), body.end(), '\0');
    int r = p.empty() ? -1 : m_Connect.Send(p.data(), int(p.size()));
    size_t len = p.size();
    std::fill(p.begin(), p.end(), '\0');
    if (r != int(len)) {
        KVO_ERR("CPwkLogin::SendLoginReq() Send Failed (%d, errno %d, port %d)", r, errno, m_serverPort);
        // Not immediate, so a send that keeps failing is repeated after the 3 second gap rather
        // than on each pass.
        LoginFailed(202, false);
        return;
    }
    m_dbSendLoginReqTime = GetTick();
    m_bLoginSent = true;
    m_bLoginReply = false;
    KVO_INF("CPwkLogin::SendLoginReq() sent %d bytes", int(len));
}

void CPwkLogin::WaitLoginResp() {
    int n = m_Connect.Recv(m_RecvBuf, int(sizeof(m_RecvBuf)) - 1, 50);
    if (n > 0) {
        m_lastRecv = GetTick();
        if (!ParseLoginResp(m_RecvBuf, n)) {
            // Not the login answer: a notice before the login is ignored.
        }
        return;
    }
    if (n < 0) {
        KVO_ERR("CPwkLogin::WaitLoginResp() RecvDataFromSvr Failed Disconnect");
        LoginFailed(202, false);
        return;
    }
    // Reached when nothing arrived. After 5 seconds without an answer, and if the kit has no login
    // either, the next pass of Loop restarts the login through m_bReconnNow; otherwise the 15
    // second limit in HandleLogin applies.
    uint64_t mark = m_dbSendLoginReqTime;
    if (kvoTIMEIsTimeOut(mark, 5000) && m_pOwner->Kit().IsLoginSuc() == false) {
        KVO_INF("CPwkLogin::WaitLoginResp() 5000 IsLoginSuc re connect");
        m_bReconnNow = true;
    }
}

// Accepts the general answer, command 100, when its field 5 refers to request 101. False means the
// packet was something else; true also covers a refused login, told by m_bLoginSuc staying false.
bool CPwkLogin::ParseLoginResp(const char *data, int len) {
    PwkNotice n;
    if (!PwkReadNotice(data, len, n) || n.letter != 'C' || n.command != 100) return false;
    if (nvq::FieldNumberAfterLetter(data, n.fields, 5) != 101) return false;
    m_bLoginReply = true;
    int ret = nvq::FieldInt(data, n.fields, 8);
    // A refusal leaves m_bLoginSent set, so the next request goes out after one of the login
    // timeouts and not at once.
    if (ret != 0) {
        KVO_ERR("CPwkLogin::ParseLoginResp Center Response Login Failed, nRet=%d", ret);
        return true;
    }
    m_nGroupID = nvq::FieldInt(data, n.fields, 9);
    m_nTerminalID = nvq::FieldInt(data, n.fields, 10);
    {
        CKvoAutoLock lock(m_InfoMutex);
        std::string list = nvq::FieldText(data, n.fields, 11);
        if (list.size() > sizeof(m_szInfoList) - 1) list.resize(sizeof(m_szInfoList) - 1);
        snprintf(m_szInfoList, sizeof(m_szInfoList), "%s", list.c_str());
        std::vector<std::string> items;
        SplitString(list, '|', items);
        // Picks the entry equal to the login server, else the first non-empty one, else the whole
        // list. With "a|b|c" and login server "b" the choice is "b"; with login server "x" it is
        // "a". An empty list leaves the name empty, and InfoServer then falls back to the
        // settings.
        std::string chosen;
        for (auto &it : items)
            if (!it.empty() && it == m_server) chosen = it;
        if (chosen.empty())
            for (auto &it : items)
                if (!it.empty()) {
                    chosen = it;
                    break;
                }
        if (chosen.empty()) chosen = list;
        snprintf(m_szInfoServer, sizeof(m_szInfoServer), "%s", chosen.c_str());
        int port = nvq::FieldInt(data, n.fields, 12);
        // A port out of range becomes 0 instead of wrapping; 70000 would otherwise turn into 4464.
        m_usInfoPort = uint16_t(port > 0 && port <= 65535 ? port : 0);
        KVO_INF("CPwkLogin::ParseLoginResp Info Server: %s,%d", m_szInfoServer, int(m_usInfoPort));
    }
    // Called after m_InfoMutex is released, so the adapter's login callback can ask for InfoServer
    // without waiting on this thread's lock.
    LoginSuc();
    return true;
}

void CPwkLogin::LoginSuc() {
    {
        CKvoAutoLock lock(m_CmdMutex);
        // Keys from the previous session would make HandlePacket drop new notices that happen to
        // use the same command and sequence.
        m_CmdRecv.clear();
    }
    m_SendQueue.Reset();
    m_sendLen = m_sendPos = 0;
    // Set after the queue is emptied: SendPacket refuses packets until this flag is true, so what
    // it accepts for the new session is not wiped by the reset.
    m_bLoginSuc = true;
    m_lastRecv = m_lastHeart = m_lastSweep = GetTick();
    m_u64TimeNoData = 0;
    KVO_INF("CPwkLogin::LoginSuc m_nTerminalID=%d, m_nGroupID=%d", int(m_nTerminalID), int(m_nGroupID));
    if (CKVOPttWork *a = Adapter()) a->DoLogin(true, m_nGroupID, m_nTerminalID, 0);
}

// Ends the session or login try and tells the adapter; the flags are cleared first, so SendPacket
// already refuses packets during that callback. Loop then goes back to HandleLogin.
void CPwkLogin::LoginFailed(int error, bool immediate) {
    KVO_INF("CPwkLogin::LoginFailed");
    m_bLoginSuc = false;
    m_bLoginSent = false;
    m_bLoginReply = false;
    m_Connect.Renew();
    m_Connect.m_bConnectNow = immediate;
    if (CKVOPttWork *a = Adapter()) a->DoLogin(false, m_nGroupID, 0, error);
}

void CPwkLogin::HandleRecv() {
    int n = m_Connect.Recv(m_RecvBuf, int(sizeof(m_RecvBuf)) - 1, 50);
    if (n < 0) {
        KVO_ERR("CPwkLogin::HandleRecv Failed");
        LoginFailed(202, true);
        return;
    }
    if (n == 0) {
        m_u64TimeNoData = GetTick() - m_lastRecv;
        return;
    }
    // A datagram from the server counts as a sign of life even if HandlePacket cannot read it.
    m_lastRecv = GetTick();
    m_u64TimeNoData = 0;
    HandlePacket(m_RecvBuf, n);
}

void CPwkLogin::HandlePacket(const char *data, int len) {
    PwkNotice n;
    if (!PwkReadNotice(data, len, n) || n.letter != 'C') return;
    char key[32];
    // The key joins command and sequence, such as "851-17". A repeated datagram finds its key and
    // is dropped, so its action runs once; the lock is released before DoCommand calls the
    // adapter.
    snprintf(key, sizeof(key), "%d-%d", n.command, n.sequence);
    {
        CKvoAutoLock lock(m_CmdMutex);
        if (m_CmdRecv.count(key)) {
            KVO_DBG("CPwkLogin::DoCommand() Command:%d, sequence:%d, already exist", n.command, n.sequence);
            return;
        }
        m_CmdRecv[key] = GetTick();
    }
    DoCommand(data, n);
}

// Sweeps once a minute and removes keys at least a minute old, so a key lives for roughly one to
// two minutes. One stored a second after a sweep is 59 seconds old at the next and goes at the one
// after.
void CPwkLogin::ManageCmdRecv() {
    if (!kvoTIMEIsTimeOut(m_lastSweep, 60000)) return;
    m_lastSweep = GetTick();
    uint64_t now = GetTick();
    CKvoAutoLock lock(m_CmdMutex);
    for (auto it = m_CmdRecv.begin(); it != m_CmdRecv.end();) {
        if (now - it->second >= 60000) {
            KVO_DBG("CPwkLogin::ManageCmdRecv() remove command:%s", it->first.c_str());
            it = m_CmdRecv.erase(it);
        } else {
            ++it;
        }
    }
}

// Queues a general answer under the notice's own sequence and echoes its fields 1, 3 and 4. With
// result 1 and text "5" the end reads ",0,1,5,"; without a text it reads ",0,1,,".
void CPwkLogin::Reply(const char *data, const PwkNotice &n, int result, const char *text) {
    std::string extra = nvq::FieldText(data, n.fields, 3);
    std::string p = nvq::BuildHeader(n.sequence, 100, m_pOwner->Kit().Settings().szIDNO, extra.c_str(),
                                     "%%dc");
    p += ",";
    p += nvq::FieldText(data, n.fields, 1);
    p += ",";
    p += nvq::FieldText(data, n.fields, 4);
    p += ",0";
    char t[256];
    if (text && *text)
        snprintf(t, sizeof(t), ",%d,%s,", result, text);
    else
        snprintf(t, sizeof(t), ",%d,,", result);
    p += t;
    if (!nvq::FinishPacket(p)) return;
    tagKvoFrameHead h{};
    h.nKind = 100;
    h.nLength = int(p.size());
    h.u64Time = GetTick();
    if (!m_SendQueue.WriteFrame(h, p.data())) {
        // With the queue full, the first frame offered to the predicate is dropped and the write
        // is tried once more.
        m_SendQueue.RemoveIf([done = false](const tagKvoFrameHead &) mutable {
            if (done) return false;
            done = true;
            return true;
        });
        m_SendQueue.WriteFrame(h, p.data());
    }
}

// Answers and the commands 500 and 501 are dealt with first and get no reply. The rest are checked
// for their field count, passed to the adapter and answered with 1, or with 0 if their content
// cannot be used.
void CPwkLogin::DoCommand(const char *data, const PwkNotice &n) {
    const auto &f = n.fields;
    auto I = [&](size_t i) { return nvq::FieldInt(data, f, i); };
    auto T = [&](size_t i) { return nvq::FieldText(data, f, i); };
    CKVOPttWork *a = Adapter();
    static const struct {
        int command;
        size_t min;
    } kMin[] = {{851, 8}, {852, 9}, {853, 8}, {854, 8}, {855, 6}, {856, 7}, {857, 8}, {858, 11}, {859, 13}};
    switch (n.command) {
    case 100: {
        if (f.size() < 9) return;
        int cmd = nvq::FieldNumberAfterLetter(data, f, 5);
        // Field 9 lists the audio slots the server has received, as in "3|4". Entries that are not
        // one or two digits are skipped, so "3|x|120" acknowledges slot 3 alone.
        if (cmd == 803 && f.size() > 9) {
            std::vector<std::string> parts;
            SplitString(T(9), '|', parts);
            std::vector<int> slots;
            for (auto &s : parts)
                if (!s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos)
                    slots.push_back(atoi(s.c_str()));
            if (!slots.empty()) m_SendAudio.Acknowledge(slots.data(), int(slots.size()));
        }
        if (m_pOwner) m_pOwner->OnAnswer(cmd, n.sequence, data, n.end + 1, f);
        return;
    }
    case 500:
        KVO_INF("CPwkLogin::DoCommand() 500");
        LoginFailed(0, true);
        return;
    case 501:
        return;
    default:
        break;
    }
    size_t need = 0;
    for (auto &m : kMin)
        if (m.command == n.command) need = m.min;
    if (need == 0) {
        KVO_INF("CPwkLogin::DoCommand() Unkown: %d", n.command);
        return;
    }
    if (f.size() < need) {
        Reply(data, n, 0, nullptr);
        return;
    }
    switch (n.command) {
    case 851: {
        m_nTalkGroup = I(5);
        m_nTalkTerminal = I(6);
        int state = I(7);
        // The notice that ends a talk can carry a last piece of audio: slot in field 8, length in
        // 9, data in 10. It is added before PlayPendingAndReset, so it is played with what is
        // still waiting.
        if (state == 0 && m_bTalkActive && f.size() >= 11 && I(9) > 0) {
            const char *p = nullptr;
            if (PwkLengthField(data, n, 10, I(9), kPwkPacketSize, p))
                m_RecvAudio.AddRecvAudioData(n.sequence, I(8), p, I(9), nullptr, 0);
        }
        m_bTalkActive = state > 0;
        if (m_bTalkActive)
            m_talkTimer = GetTick();
        else
            m_RecvAudio.PlayPendingAndReset();
        if (a) a->DoTalk(m_nTalkGroup, m_nTalkTerminal, m_bTalkActive);
        Reply(data, n, 1, nullptr);
        return;
    }
    case 852:
        if (a) a->DoSwitchGroup(I(5), I(6), I(7), I(8));
        break;
    case 853: {
        int slot = I(5), len = I(6);
        char ack[200];
        snprintf(ack, sizeof(ack), "%d", slot);
        const char *p = nullptr;
        // Audio outside a talk is not stored but is still answered with 1 and its slot number.
        // Otherwise the length check must come first, because it sets p for AddRecvAudioData.
        if (!m_bTalkActive) {
            KVO_INF("CPwkLogin::DoRecvAudio() is not accept talking, nAudioIndex:%d, nAudioLength:%d", slot, len);
        } else if (!PwkLengthField(data, n, 7, len, kPwkPacketSize, p) ||
                   m_RecvAudio.AddRecvAudioData(n.sequence, slot, p, len, ack, int(sizeof(ack))) < 0) {
            Reply(data, n, 0, ack);
            return;
        }
        Reply(data, n, 1, ack);
        return;
    }
    case 854:
        if (a) a->DoUpdateGroupInfo(I(5), T(6).c_str(), T(7).c_str());
        break;
    case 855:
        if (a) a->DoUpdateGroupMember(I(5));
        break;
    case 856:
        if (a) a->DoAppendToGroup(I(5), I(6));
        break;
    case 857:
        if (a) a->DoRemoveFromGroup(I(5), I(6), I(7));
        break;
    case 858: {
        const char *p = nullptr;
        if (!PwkLengthField(data, n, 10, I(9), 4096, p)) {
            Reply(data, n, 0, nullptr);
            return;
        }
        // The text is not terminated inside the packet, so it is copied by length before c_str is
        // handed on.
        std::string text(p, size_t(I(9)));
        if (a) a->DoTts(I(5), I(6), I(7), I(8), text.c_str());
        break;
    }
    case 859: {
        const char *p = nullptr;
        if (!PwkLengthField(data, n, 12, I(11), 4096, p)) {
            Reply(data, n, 0, nullptr);
            return;
        }
        std::string text(p, size_t(I(11)));
        struct tm t = nvq::FieldDateTime(data, f, 5);
        if (a) a->DoFile(&t, I(10), I(6), I(7), I(8), I(9), text.c_str());
        break;
    }
    }
    Reply(data, n, 1, nullptr);
}

void CPwkLogin::HandleHeart() {
    if (!kvoTIMEIsTimeOut(m_lastHeart, uint32_t(HeartSeconds()) * 1000)) return;
    // The timer restarts whether or not the packet could be queued, so a failure is followed by a
    // full interval.
    m_lastHeart = GetTick();
    std::string p = BuildPacket(NextSequence(), 109, "");
    SendPacket(109, int(p.size()), p.data());
}

// Only puts the packet in the queue; true means queued, and HandleSend on the link thread sends it
// later. Packets above kPwkPacketSize are refused.
bool CPwkLogin::SendPacket(int command, int length, const char *bytes) {
    if (!m_bLoginSuc) {
        KVO_DBG("CPwkLogin::SendPacket failed m_bLoginSuc = false");
        return false;
    }
    if (!bytes || length <= 0 || length > kPwkPacketSize) return false;
    tagKvoFrameHead h{};
    h.nKind = command;
    h.nLength = length;
    h.u64Time = GetTick();
    // When the queue is full, one queued frame is dropped per try until the new one fits, so new
    // packets are preferred over waiting ones.
    for (int tries = 0; tries < 200; ++tries) {
        if (m_SendQueue.WriteFrame(h, bytes)) return true;
        KVO_WRN("CPwkLogin::SendPacket Full(%d)", m_SendQueue.GetFrameCount());
        m_SendQueue.RemoveIf([done = false](const tagKvoFrameHead &) mutable {
            if (done) return false;
            done = true;
            return true;
        });
    }
    return false;
}

void CPwkLogin::HandleSend() {
    // At most two packets leave per pass, so a long queue does not hold up receiving.
    for (int k = 0; k < 2; ++k) {
        if (m_sendPos >= m_sendLen) {
            tagKvoFrameHead h{};
            int size = int(sizeof(m_SendBuf));
            if (!m_SendQueue.ReadFrameSized(h, m_SendBuf, size)) return;
            // ReadFrameSized reports the frame's size through size; one larger than the buffer is
            // skipped, not sent in part.
            if (size > int(sizeof(m_SendBuf))) continue;
            m_sendLen = size;
            m_sendPos = 0;
        }
        int r = m_Connect.Send(m_SendBuf + m_sendPos, m_sendLen - m_sendPos);
        if (r < 0) {
            KVO_ERR("CNvqLogin::HandleSend Failed(%d)", errno);
            LoginFailed(202, true);
            return;
        }
        // The positions stay as they are, so the same packet is tried again on the next pass.
        if (r == 0) return;
        m_sendPos = m_sendLen;   // one datagram per packet
    }
}

void CPwkLogin::HandleTimeout() {
    uint64_t mark = m_lastRecv;
    // Three heartbeat intervals in milliseconds: at 10 seconds the link is given up after 30000 ms
    // without a datagram from the server.
    uint32_t limit = uint32_t(HeartSeconds()) * 3000;
    if (kvoTIMEIsTimeOut(mark, limit)) {
        KVO_ERR("CNvqLogin::HandleTimeout Login Timeout LoginFailed(%d)", int(limit));
        LoginFailed(202, true);
    }
}

void CPwkLogin::HandleAudioRecv() {
    if (!m_bTalkActive) return;
    if (kvoTIMEIsTimeOut(m_playTimer, 300)) {
        m_playTimer = GetTick();
        m_RecvAudio.CheckRecv();
    }
    // m_talkTimer is set by command 851, not by audio packets, so a talk is closed 30 seconds
    // after its last 851 even while audio keeps arriving.
    if (kvoTIMEIsTimeOut(m_talkTimer, 30000)) {
        KVO_INF("CPwkLogin::HandleAudioRecv() talk has maxtime:%d", 30000);
        if (CKVOPttWork *a = Adapter()) a->DoTalk(m_nTalkGroup, m_nTalkTerminal, false);
        m_bTalkActive = false;
        m_RecvAudio.PlayPendingAndReset();
    }
}

void CPwkLogin::HandleLogOut() {
    // With a packet still waiting in m_SendBuf, the logout is left out.
    if (m_sendPos != m_sendLen) {
        KVO_INF("CPwkLogin::HandleLogOut GetSendPos != GetDataLen");
        return;
    }
    std::string p = BuildPacket(NextSequence(), 110, "");
    // Sent directly, because the loop that empties the send queue has already ended.
    if (m_Connect.Send(p.data(), int(p.size())) == int(p.size()))
        KVO_INF("CPwkLogin::HandleLogOut Send Logout suc");
    else
        KVO_INF("CPwkLogin::HandleLogOut SendData2Svr Failed");
}

// Hands a frame to the slot buffer and sends the slots it closed, up to two. They go out even when
// the frame itself is refused and -1 is returned.
int CPwkLogin::SendAudio(const char *data, int len, uint64_t ts) {
    if (!m_bLoginSuc) return KVOPTT_ERR_NOT_ANSWERED;
    PwkAudioSlot *closed[2] = {nullptr, nullptr};
    int n = m_SendAudio.AddSendAudioFrame(data, len, ts, closed);
    for (PwkAudioSlot *slot : closed)
        if (slot) SendAudioBuffer(*slot);
    return n < 0 ? -1 : 0;  // a refused frame is not sent
}

// Serves both the first sending from SendAudio and the repeats that Loop requests through
// CheckResend. The server's answer to 803 comes back in DoCommand and acknowledges the slots.
void CPwkLogin::SendAudioBuffer(PwkAudioSlot &slot) {
    m_SendAudio.MarkSent(slot);
    SendPacket(803, slot.finalLen, slot.buf);
    KVO_DBG("CPwkLogin::SendAudioBuffer() nIndex:%d, nAudioIndex:%d, nFrmCount:%d", slot.index,
            int(slot.firstFrame), slot.frames);
}
