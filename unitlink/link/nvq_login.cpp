// The connection to the login server and the login link.
#include <unistd.h>

#include <cstring>

#include "nvq_link.h"
#include "platform/net/Socket.h"

// ---------------------------------------------------------------- connection

CNvqConnect::~CNvqConnect() { CloseSocket(m_sock); }

// Stores the target only; an open link stays as it is, and TcpConn2Svr uses the new address on its
// next attempt. A null address is stored as an empty string, and the port is cut to 16 bits.
void CNvqConnect::SetServer(const char *address, int port) {
    snprintf(m_szServer, sizeof(m_szServer), "%s", address ? address : "");
    m_port = uint16_t(port);
    SetLastError("");  // a reason belongs to the server it was met with
}

// One step of the connect sequence, meant to be called again until the link is up, as HandleLogin
// does. With no attempt pending it starts one through TcpConn2Svr; with one pending it waits
// briefly for the socket and sorts the result into connected, failed or still undecided.
void CNvqConnect::Connect(int localPort) {
    if (!m_bWaitConn) {
        TcpConn2Svr(localPort);
        return;
    }
    int error = 0;
    if (WaitConnected(m_sock, 100, &error) == 0) {
        m_bConnected = true;
        m_bWaitConn = false;
        SetLastError("");
        return;
    }
    if (error != 0) {
        // The connect ended with an error (refused, unreachable): the attempt
        // failed, and the next one waits for its turn.  Polled again, the
        // socket would look connected, its error having been read.
        SetLastError("cannot connect to " + std::string(m_szServer) + ":" + std::to_string(m_port) + ": " +
                     kvoErrorText(error));
        KVO_INF("CNvqConnect::Connect() %s", LastError().c_str());
        // Closing here without Disconnect leaves m_bReconnNow alone, so the next attempt keeps the
        // 15 s spacing. If the connect is refused 1 s after it began, about 14 s pass before
        // TcpConn2Svr tries again.
        CloseSocket(m_sock);
        m_bWaitConn = false;
        return;
    }
    // An attempt that neither succeeds nor reports an error is given up after 30 s, but only with
    // m_bAutoReconn set. Disconnect raises m_bReconnNow, so the following call starts a new
    // attempt without further delay.
    if (m_bAutoReconn && kvoTIMEIsTimeOut(m_lastAttempt, 30000)) {
        SetLastError("no answer from " + std::string(m_szServer) + ":" + std::to_string(m_port) + " within 30 s");
        Disconnect();
    }
}

std::string CNvqConnect::LastError() {
    // The text is copied while the lock is held, so the caller gets its own string and
    // SetLastError may replace the member on another thread meanwhile.
    CKvoAutoLock lock(m_ErrorMutex);
    return m_lastError;
}

void CNvqConnect::SetLastError(const std::string &why) {
    CKvoAutoLock lock(m_ErrorMutex);
    m_lastError = why;
}

// Starts a non-blocking connect, at most one per 15 s unless m_bReconnNow asks for one now. The
// old socket is closed before the time check, so a call that returns early still leaves no link
// open.
void CNvqConnect::TcpConn2Svr(int localPort) {
    CloseSocket(m_sock);
    if (!m_bReconnNow && !kvoTIMEIsTimeOut(m_lastAttempt, 15000)) return;
    std::string why;
    if (kvoInitTcpConnectEx(m_sock, m_szServer, m_port, localPort, &why) == 0) m_bWaitConn = true;
    else SetLastError(why);
    KVO_INF("CNvqConnect::TcpConn2Svr() ServerIP:%s, ServerPort:%d m_bWaitConn:%d", m_szServer, int(m_port),
            m_bWaitConn ? 1 : 0);
    // The time is taken whether or not the connect could be started, so an immediate failure waits
    // its 15 s too. The flag is used up by this one attempt; left set, it would turn the retries
    // into a tight loop.
    m_lastAttempt = GetTick();
    m_bReconnNow = false;
}

// Leaves m_bReconnNow set, so the next Connect starts at once. A caller that wants the 15 s
// spacing must call SetReconnNow(false) after this, not before; LoginFailed depends on that order.
void CNvqConnect::Disconnect() {
    CloseSocket(m_sock);
    m_bWaitConn = false;
    m_bConnected = false;
    m_bReconnNow = true;
}

// May take fewer bytes than asked. The caller has to go on from the returned count, as HandleSend
// does, or treat a short count as a failure, as SendLoginReq does.
int CNvqConnect::Send(const char *data, int len) { return TcpSend(m_sock, data, len, 50); }

int CNvqConnect::Recv(char *buf, int size, int waitMs) { return TcpRecv(m_sock, buf, size, waitMs); }

void CNvqConnect::SetLinger(bool on, int seconds) {
    if (m_sock >= 0) platform::net::SetLinger(m_sock, on, seconds);
}

// ---------------------------------------------------------------- login link

CNvqLogin::CNvqLogin(CNvqLinkContext &kit) : CNvqParseBase(20480), m_Kit(kit) {
    // The 102400 is matched by the length check in AddRecvPacket; change the two together.
    m_RecvQueue.Initialize(100, 102400);
    m_SendQueue.Initialize(200, 204800);
    m_SendBuf.resize(size_t(kSendBufSize));
    memset(m_szAuthAnswer, 0, sizeof(m_szAuthAnswer));
    // These three are owned here and hold a pointer back to this object. The worker and both loops
    // use them, so they are created before any thread starts and deleted only after StopLogin has
    // ended the threads.
    m_pStatus = new CNvqStatus(this);
    m_pAlarm = new CNvqAlarm(this);
    m_pInstruction = new CNvqInstruction(this);
}

CNvqLogin::~CNvqLogin() {
    if (m_bRunning) StopLogin();
    delete m_pInstruction;
    delete m_pAlarm;
    delete m_pStatus;
    memset(m_szAuthAnswer, 0, sizeof(m_szAuthAnswer));
}

// Joins header, status block and body, then closes the packet. The body must bring its own leading
// comma, as ",1,2" does. A message that is too long comes back as an empty string, which
// QueuePacket refuses, so callers may pass the result straight on.
std::string CNvqLogin::BuildDeviceMessage(int message, const char *extra, const char *body, int bodyLen,
                                          bool offline) {
    const NvqSettings &s = m_Kit.Settings();
    std::string p = nvq::BuildHeader(NextSequence(), message, s.szIDNO, extra);
    p += CNvqStatus::BuildStatusBlock(m_Kit, offline);
    if (bodyLen > 0 && body) p.append(body, size_t(bodyLen));
    if (!nvq::FinishPacket(p)) {
        KVO_WRN("CNvqLogin::BuildDeviceMessage message %d is longer than a packet allows", message);
        return std::string();
    }
    return p;
}

// Answers the command whose fields are in f: field 0 supplies the number for the header, field 3
// the extra text, and fields 1 and 4 are repeated before the result. The body is joined directly
// to the result, so result 1 with body ",5" ends in "1,5". Too long a reply gives an empty string.
std::string CNvqLogin::BuildReply(const char *command, const nvq::FieldList &f, int result, const char *body,
                                  int bodyLen) {
    const NvqSettings &s = m_Kit.Settings();
    std::string extra = nvq::FieldText(command, f, 3);
    std::string p = nvq::BuildHeader(nvq::FieldInt(command, f, 0), 100, s.szIDNO, extra.c_str());
    p += CNvqStatus::BuildStatusBlock(m_Kit, false);
    p += ",";
    nvq::AppendFieldComma(p, command, f, 1);
    nvq::AppendFieldComma(p, command, f, 4);
    p += std::to_string(result);
    if (bodyLen > 0 && body) p.append(body, size_t(bodyLen));
    if (!nvq::FinishPacket(p)) return std::string();
    return p;
}

bool CNvqLogin::StartLogin() {
    if (m_bRunning) {
        KVO_INF("CNvqLogin::StartLogin() Already Running Now");
        return false;
    }
    KVO_INF("CNvqLogin::StartLogin() Begin");
    CNvqLinkContext &mgr = m_Kit;
    m_Connect.SetServer(mgr.Settings().szServer, mgr.Settings().nServerPort);
    // Lets the first connect after a start skip the 15 s spacing left from an earlier run.
    m_Connect.SetReconnNow(true);
    m_bLogin = false;
    m_bLoginReqSent = false;
    m_bLoginParsed = false;
    // The hardware message is timed from here, so HandleHardware sends the first one no earlier
    // than 60 s after the start.
    m_hardwareTime = GetTick();
    m_bHardwareSent = false;
    m_bServerDeviceExist = true;
    // The caches are opened and the timers reset before the threads start, because both loops work
    // on these reporters from their first round.
    m_pStatus->OpenCacheFile(300, mgr.Settings().nStatusCacheCount);
    m_pAlarm->OpenCacheFile(1400, mgr.Settings().nAlarmCacheCount);
    m_pStatus->ResetTimers(true);
    m_pAlarm->ResetTimers();
    if (!m_LoginThread.StartThread(&CNvqLogin::LoginProcess, this)) return false;
    if (!m_StatusThread.StartThread(&CNvqLogin::StatusProcess, this)) {
        // A start is all or nothing: if the second thread cannot run, the first is stopped again
        // and m_bRunning stays false, so StartLogin can be called once more.
        m_LoginThread.StopThread();
        return false;
    }
    m_pInstruction->StartWorker();
    m_bRunning = true;
    KVO_INF("CNvqLogin::StartLogin() End");
    return true;
}

// Undoes StartLogin in an order that matters: the worker and the threads end first, then the link,
// then the caches are saved while no loop is changing them. Returns false when nothing was
// running.
bool CNvqLogin::StopLogin() {
    if (!m_bRunning) {
        KVO_INF("CNvqLogin::StopLogin() No Running");
        return false;
    }
    KVO_INF("CNvqLogin::StopLogin() Begin");
    m_pInstruction->StopWorker();
    // LoginLoop sends the logout message on its way out, so the socket must still be open here;
    // Disconnect comes only after both threads have been stopped.
    m_LoginThread.StopThread();
    m_StatusThread.StopThread();
    m_Connect.Disconnect();
    m_bRunning = false;
    m_bLogin = false;
    m_pAlarm->SaveAlarm2File(true);
    m_pStatus->SaveStatus2File(true);
    // Packets that never left stay nowhere after a stop: reports and alarms
    // among them are in the cache files already.
    m_SendQueue.Reset();
    m_RecvQueue.Reset();
    m_sendLen = m_sendPos = 0;
    ClearInput();
    KVO_INF("CNvqLogin::StopLogin() End");
    return true;
}

// Takes one whole packet for the command worker. The context may be null, otherwise it must hold
// at least 16 bytes; they travel in the frame head so that a reply can carry them back. C150 is
// run on the caller's thread, which is the login thread when the packet came through
// ParseProtocol.
bool CNvqLogin::AddRecvPacket(const char *packet, int length, const uint8_t *context) {
    // A control command (field 1 is "C150") runs at once on this thread.
    int start, end;
    if (length < 1440 && nvq::FindAnyPacket(packet, length, 0, start, end)) {
        nvq::FieldList f;
        // Fields begin 9 bytes after the marker starts: 4 marker bytes, 4 length digits and one
        // byte more.
        nvq::SplitFields(packet, start + 9, end, f);
        if (nvq::FieldText(packet, f, 1) == "C150") {
            KVO_INF("CNvqLogin::AddRecvPacket Parse Control Commond");
            m_pInstruction->ParseClientCommand(packet, length, context);
            return true;
        }
    }
    KVO_INF("CNvqLogin::AddRecvPacket %d, %s", length, nvq::PacketSummary(packet, length).c_str());
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = 0;
    h.nLength = length;
    h.u64Time = GetTick();
    if (context) memcpy(h.user, context, 16);
    // Tested before the loop on purpose. A frame that can never fit would otherwise make the loop
    // throw away the waiting frames one by one before giving up.
    if (length > 102400) return false;
    // When the queue is full the oldest frame is dropped and the write tried again, so newer
    // commands win. The loop ends with false once there is nothing left to drop.
    while (!m_RecvQueue.WriteFrame(h, packet)) {
        KVO_ERR("CNvqLogin::AddRecvPacket Failed");
        tagKvoFrameHead old;
        if (!m_RecvQueue.ReadFrame(old, nullptr)) return false;
    }
    return true;
}

// Reads the next frame, growing the buffer when it is too small. With a 1000 byte buffer and a
// 3000 byte frame, the first read fails and sets size to 3000, the buffer becomes 3001 bytes and
// the second read fetches the frame. A size of zero or less means there is nothing to read.
bool CNvqLogin::ReadRecvPacket(tagKvoFrameHead &head, std::vector<char> &buf) {
    int size = int(buf.size());
    if (m_RecvQueue.ReadFrameSized(head, buf.data(), size)) return true;
    if (size <= 0) return false;
    buf.resize(size_t(size) + 1);
    size = int(buf.size());
    return m_RecvQueue.ReadFrameSized(head, buf.data(), size);
}

// Accepts lengths from 1 to nvq::kMaxPacketLength. A full queue loses its oldest packets to make
// room, so true means this packet is queued, not that earlier ones are still there.
bool CNvqLogin::WriteSendPacket(const tagKvoFrameHead &head, const char *packet) {
    if (head.nLength <= 0 || head.nLength > nvq::kMaxPacketLength) return false;
    while (!m_SendQueue.WriteFrame(head, packet)) {
        KVO_INF("CNvqLogin::WriteSendPacket Full(%d)", m_SendQueue.GetFrameCount());
        tagKvoFrameHead old;
        if (!m_SendQueue.ReadFrame(old, nullptr)) return false;
    }
    return true;
}

// The kind is kept in the frame head because LoginFailed picks the packets to discard by it; a new
// message that must not outlive its connection needs its kind added there.
bool CNvqLogin::QueuePacket(int kind, const std::string &packet) {
    if (packet.empty()) return false;
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = kind;
    h.nLength = int(packet.size());
    h.u64Time = GetTick();
    return WriteSendPacket(h, packet.data());
}

// Kind 100 is not among those LoginFailed removes, so a reply waits through a reconnect. The
// context follows the packet to HandleSend, which keeps it in m_sendContext.
bool CNvqLogin::QueueReply(const uint8_t *context, const std::string &packet) {
    if (packet.empty()) return false;
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nKind = 100;
    h.nLength = int(packet.size());
    h.u64Time = GetTick();
    if (context) memcpy(h.user, context, 16);
    return WriteSendPacket(h, packet.data());
}

// Sends serial bytes by one of two ways. Reliable data becomes an alarm record of type 48 and is
// handled by the alarm reporter; other data is put in the send queue as message 600, in hex, also
// while offline.
int CNvqLogin::SendTransparentSerial(int type, const char *data, int length, bool reliable) {
    if (length < 0 || (length > 0 && !data)) return -1;
    if (reliable) {
        KVO_INF("CNvqLogin::SendTransparentSerial() Reliable");
        _tagKVOAlarmInfo a;
        memset(&a, 0, sizeof(a));
        a.AlarmType = 48;
        a.Param1 = type;
        return m_pAlarm->AddAlarmInfo(a, reinterpret_cast<const uint8_t *>(data), length, nullptr) == 0 ? 0 : -1;
    }
    char head[64];
    // The length field counts hex digits, not bytes: 3 bytes of data are announced as 6. The
    // sequence number is cut to 16 bits, so 65535 is followed by 0.
    snprintf(head, sizeof(head), ",%d,%d,%d,", int(uint16_t(++m_usTransSequence)), type, length * 2);
    std::string body = head + nvq::BytesToHex(reinterpret_cast<const uint8_t *>(data), length);
    std::string p = BuildDeviceMessage(600, "", body.data(), int(body.size()), !m_bLogin);
    if (p.empty()) return -1;
    QueuePacket(600, p);
    return 0;
}

int CNvqLogin::SendAudioIntercom(int channel) {
    if (!m_bLogin) return -1;
    char body[32];
    snprintf(body, sizeof(body), ",1,%d", channel);
    QueuePacket(130, BuildDeviceMessage(130, "", body, int(strlen(body)), !m_bLogin));
    // Counts as a sign of life: HandleHeart measures its interval from this moment, so the next
    // heartbeat moves back.
    m_lastHeart = GetTick();
    return 0;
}

int CNvqLogin::SendReadUploadFile() {
    if (!m_bLogin) return -1;
    QueuePacket(141, BuildDeviceMessage(141, "", "", 0, !m_bLogin));
    m_lastHeart = GetTick();
    return 0;
}

void CNvqLogin::UploadAuthentication(const char *answer) {
    std::string body = std::string(",") + answer + ",";
    QueuePacket(122, BuildDeviceMessage(122, "", body.data(), int(body.size()), false));
}

// Reported as an alarm record rather than queued directly, so the result goes through the alarm
// reporter and can be given while the link is down.
void CNvqLogin::SendUploadFileComplete(int fileId, int fileType, int result) {
    KVO_INF("CNvqLogin::SendUploadFileComplete() fileId:%d, fileType:%d, result:%d", fileId, fileType, result);
    _tagKVOAlarmInfo a;
    memset(&a, 0, sizeof(a));
    a.AlarmType = 114;
    a.Param1 = fileId;
    a.Param2 = fileType;
    a.Param3 = result;
    m_pAlarm->AddAlarmInfo(a, nullptr, 0, nullptr);
}

// Cuts a byte stream into packets and passes each to AddRecvPacket. The result is the number of
// bytes finished with; the caller must keep the rest and present it again with the new bytes
// behind it. Of the two markers the earlier one in the data is taken.
int CNvqLogin::ParseProtocol(const char *data, int length) {
    int pos = 0;
    while (pos < length && length - pos >= 4) {
        int m = -1;
        for (const char *mk : {"$$dc", "tkvo"}) {
            int s = nvq::FindMarker(data, length, pos, mk);
            if (s >= 0 && (m < 0 || s < m)) m = s;
        }
        if (m < 0) {
            // No marker: keep the last three bytes, which may begin one.
            return length - 3 > pos ? length - 3 : pos;
        }
        // The marker is here but its four length digits are not complete. Returning m drops what
        // lies before it and keeps the marker for the next call.
        if (length < m + 8) return m;
        int L = 0;
        bool digits = true;
        for (int k = 0; k < 4; ++k) {
            char c = data[m + 4 + k];
            if (c < '0' || c > '9') digits = false;
            L = L * 10 + (c - '0');
        }
        if (!digits) {
            // Only the marker is skipped, not the announced length, since a real packet may begin
            // inside the bytes that a broken head claims.
            pos = m + 4;
            continue;
        }
        // The digits count what lies between them and the closing '#'. For "0020" the size is 29:
        // 4 marker bytes, 4 digits, 20 bytes and the '#', which must then stand at offset 28.
        int size = L + 9;
        if (length < m + size) return m;
        if (data[m + size - 1] != '#') {
            pos = m + 4;
            continue;
        }
        uint8_t ctx[16] = {0};
        AddRecvPacket(data + m, size, ctx);
        pos = m + size;
    }
    return pos;
}

int CNvqLogin::LoginProcess(void *self) {
    static_cast<CNvqLogin *>(self)->LoginLoop();
    return 0;
}

int CNvqLogin::StatusProcess(void *self) {
    static_cast<CNvqLogin *>(self)->StatusLoop();
    return 0;
}

// Connection, login, receiving and sending are done in turn on this one thread. When logged in, a
// round runs the Handle steps; otherwise it moves the login forward by one step. Alarm data is
// managed in both states.
void CNvqLogin::LoginLoop() {
    m_LoginThread.RegisterDog("CNvqLogin::LoginProcess()");
    KVO_INF("CNvqLogin::LoginProcess() Begin  pthread_id = %lu, pid = %d", (unsigned long)kvoThreadId(),
            int(getpid()));
    CNvqLinkContext &mgr = m_Kit;
    if (mgr.Settings().bOnlyMedia) {
        OnlyMediaLoop();
    } else {
        while (!m_LoginThread.IsStop()) {
            CKVONetWork *a = mgr.Adapter();
            if (a && !a->IsInitStatus()) {
                Sleep(20);
                continue;
            }
            if (m_bReconnNowReq) {
                KVO_INF("CNvqLogin::LoginProcess m_bReconnNow");
                // The drop is done here, between two rounds, so the socket is not closed under a
                // receive or send of this thread.
                LoginFailed(true);
                m_bReconnNowReq = false;
            }
            if (m_bLogin) {
                HandleHardware();
                HandleSyncTime();
                HandleRecv();
                // A step may end in LoginFailed, which closes the link and clears m_bLogin, so the
                // flag is tested again before each following step.
                if (m_bLogin) HandleHeart();
                if (m_bLogin) HandleSend();
                if (m_bLogin) HandleTimeout();
            } else if (mgr.LoginToServers()) {
                HandleLogin();
            }
            m_pAlarm->ManageAlarmData();
            Sleep(5);
            m_LoginThread.FeedDog();
        }
    }
    if (m_bLogin) {
        HandleLogOut();
        m_bLogin = false;
    }
    KVO_INF("CNvqLogin::LoginProcess() End");
    m_LoginThread.UnregisterDog();
}

// Used when the kit has no login link of its own. CheckOnline, asked every 10 s, decides whether
// the state is logged in, and queued packets leave through mgr.Upload instead of m_Connect.
void CNvqLogin::OnlyMediaLoop() {
    CNvqLinkContext &mgr = m_Kit;
    m_lastOnlineCheck = 0;
    while (!m_LoginThread.IsStop()) {
        Sleep(20);
        m_LoginThread.FeedDog();
        // Worked out once a round, because the time is restarted on the next line; both the
        // offline and the online branch below need the same answer.
        bool check = kvoTIMEIsTimeOut(m_lastOnlineCheck, 10000);
        if (check) m_lastOnlineCheck = GetTick();
        if (!m_bLogin) {
            if (check && mgr.CheckOnline()) {
                KVO_INF("CNvqLogin::ProcJT808Sign GetJT808Online LoginSuc");
                OnLoginSuccess();
                // Makes the network message go out again after each return to online, ahead of
                // other work in the next round.
                m_bNetworkSent = false;
            }
            continue;
        }
        if (!m_bNetworkSent) {
            std::string p = BuildDeviceMessage(143, "", NetworkBody().c_str(), int(NetworkBody().size()), false);
            KVO_INF("CNvqLogin::UploadNetworkStatus (%d) %s", int(p.size()),
                    nvq::PacketSummary(p.data(), int(p.size())).c_str());
            QueuePacket(143, p);
            m_bNetworkSent = true;
        }
        HandleHardware();
        tagKvoFrameHead h;
        int size = int(m_SendBuf.size());
        if (m_SendQueue.ReadFrameSized(h, m_SendBuf.data(), size)) {
            KVO_INF("CNvqLogin::GetSendPacket (%d) %s", size, nvq::PacketSummary(m_SendBuf.data(), size).c_str());
            mgr.Upload(m_SendBuf.data(), size);
        } else {
            // Stored alarms are asked for only when the send queue gave nothing, so current
            // packets go first.
            m_pAlarm->ReadHistoryAlarm();
        }
        if (check && !mgr.CheckOnline()) {
            KVO_INF("CNvqLogin::ProcJT808Sign GetJT808Online LoginFailed");
            LoginFailed(true);
        }
    }
}

// Drives the status reporter about ten times a second, apart from the login thread. In media-only
// mode the loop is skipped and the thread ends at once.
void CNvqLogin::StatusLoop() {
    m_StatusThread.RegisterDog("CNvqLoginStatusProcess()");
    KVO_INF("CNvqLogin::StatusProcess() Begin  pthread_id = %lu, pid = %d", (unsigned long)kvoThreadId(),
            int(getpid()));
    CNvqLinkContext &mgr = m_Kit;
    if (!mgr.Settings().bOnlyMedia) {
        while (!m_StatusThread.IsStop()) {
            CKVONetWork *a = mgr.Adapter();
            if (!a || a->IsInitStatus()) {
                m_pStatus->StatusStep();
                Sleep(100);
                m_StatusThread.FeedDog();
            } else {
                m_StatusThread.FeedDog();
                Sleep(200);
            }
        }
    }
    KVO_INF("CNvqLogin::StatusProcess() End");
    m_StatusThread.UnregisterDog();
}

// Goes one stage further on each call: connect, send the request, then wait for the answer. None
// of the stages blocks for long, so LoginLoop can still feed its watchdog and see a stop request.
void CNvqLogin::HandleLogin() {
    if (!m_Connect.IsConnected()) {
        m_Connect.Connect(m_Kit.Settings().portBind[0]);
        return;
    }
    if (!m_bLoginReqSent) {
        SendLoginReq();
        return;
    }
    // The server has 30 s from the request to answer; after that the link is dropped and a new one
    // started without the 15 s spacing.
    if (kvoTIMEIsTimeOut(m_lastLoginReq, 30000)) {
        LoginFailed(true);
        KVO_INF("CNvqLogin::HandleLogin() kvoTIMEIsTimeOut(m_dbSendLoginReqTime, 30000)");
        return;
    }
    WaitLoginResp();
}

std::string CNvqLogin::NetworkBody() {
    const NvqSettings &s = m_Kit.Settings();
    char buf[512];
    snprintf(buf, sizeof(buf), ",V1.0.0.1,%d,,0,0,0,%s,%d,%s,%d,%d,%d,%d,%s,%s,%s,", 4108, s.szDeviceName,
             s.nNetworkType, s.szNetTextA, s.nAudioType, s.nDevNo1, s.nDevNo2, s.nDevNo3, s.szNetTextB,
             s.szDeviceText, kKitVersion);
    return buf;
}

void CNvqLogin::SendLoginReq() {
    const NvqSettings &s = m_Kit.Settings();
    char body[640];
    int msg;
    if (s.bAuthenticated) {
        msg = 999;
        // The two layouts are not interchangeable: here the order is nDevNo1, nAudioType, nDevNo3,
        // nDevNo2, while the plain request below has nAudioType, nDevNo1, nDevNo2, nDevNo3.
        snprintf(body, sizeof(body), ",A1.0.0.1,%d,,0,0,0,%s,%d,%s,%d,%d,%d,%d,%s,%s,%s,%s,0,%d,%d,", 4108,
                 s.szDeviceName, s.nNetworkType, s.szNetTextA, s.nDevNo1, s.nAudioType, s.nDevNo3, s.nDevNo2,
                 s.szNetTextB, s.szDeviceText, kKitVersion, s.szImsi, s.nChnCount, s.nLoginType);
    } else {
        msg = 101;
        snprintf(body, sizeof(body), ",V1.0.0.1,%d,,0,0,0,%s,%d,%s,%d,%d,%d,%d,%s,%s,%s,%s,0,%d,%d,", 4108,
                 s.szDeviceName, s.nNetworkType, s.szNetTextA, s.nAudioType, s.nDevNo1, s.nDevNo2, s.nDevNo3,
                 s.szNetTextB, s.szDeviceText, kKitVersion, s.szImsi, s.nChnCount, s.nLoginType);
    }
    std::string p = BuildDeviceMessage(msg, "", body, int(strlen(body)), false);
    // Message 999 goes out under the other marker that ParseProtocol knows. Both are four bytes
    // long, so the finished packet keeps its length.
    if (msg == 999 && p.size() >= 4) memcpy(&p[0], "tkvo", 4);
    int sent = p.empty() ? -1 : m_Connect.Send(p.data(), int(p.size()));
    // A partly sent request counts as failed, since nothing here would send the remainder. An
    // empty packet gives -1 and ends here as well. Passing false keeps the 15 s spacing before the
    // next connect.
    if (sent < int(p.size())) {
        LoginFailed(false);
        KVO_INF("CNvqLogin::SendLoginReq() Send Failed");
        return;
    }
    m_lastLoginReq = GetTick();
    m_bLoginReqSent = true;
    m_bLoginParsed = false;
    // Bytes gathered for an earlier request must not be read as the answer to this one.
    m_LoginBuf.clear();
    KVO_INF("CNvqLogin::SendLoginReq() %d, %s", int(p.size()), nvq::PacketSummary(p.data(), int(p.size())).c_str());
}

void CNvqLogin::WaitLoginResp() {
    if (m_bLoginParsed) return;
    // Reads one byte less than 1440, so the terminator written at m_RecvBuf[n] has room even after
    // a full read.
    int n = m_Connect.Recv(m_RecvBuf, 1439);
    if (n > 0) {
        m_RecvBuf[n] = 0;
        KVO_INF("CNvqLogin::HandleLogin RecvDataFromSvr(%d) %s", n, nvq::PacketSummary(m_RecvBuf, n).c_str());
        // An answer may arrive over several receives; gather it (bounded).
        if (m_LoginBuf.size() + size_t(n) > size_t(nvq::kMaxPacketLength) * 2) m_LoginBuf.clear();
        m_LoginBuf.append(m_RecvBuf, size_t(n));
        ParseLoginResp();
    } else if (n < 0) {
        KVO_INF("CNvqLogin::WaitLoginResp() RecvDataFromSvr Failed Disconnect");
        LoginFailed(false);
    }
}

// Looks for the login answer in the gathered bytes and acts on it. Returning without setting
// m_bLoginParsed means "not yet": WaitLoginResp adds more bytes and calls again. The data pointer
// goes into m_LoginBuf, so each erase is followed directly by a return.
void CNvqLogin::ParseLoginResp() {
    CNvqLinkContext &mgr = m_Kit;
    const char *data = m_LoginBuf.data();
    int length = int(m_LoginBuf.size());
    int pos = 0;
    int start = -1, end = -1;
    nvq::FieldList f;
    // Skip whole packets that are not the login answer (the server may send
    // something first); an incomplete packet waits for more bytes.
    for (;;) {
        if (!nvq::FindAnyPacket(data, length, pos, start, end)) {
            if (start < 0) {
                // No marker at all: nothing here can begin an answer.
                if (length > 3) m_LoginBuf.erase(0, size_t(length - 3));
                return;
            }
            // A marker whose packet is incomplete, or whose length is bad.
            if (start + 8 < length) {
                bool digits = true;
                for (int k = 0; k < 4; ++k) {
                    char c = data[start + 4 + k];
                    if (c < '0' || c > '9') digits = false;
                }
                int L = digits ? atoi(std::string(data + start + 4, 4).c_str()) : -1;
                // Tells a broken packet from an unfinished one. With length digits "0020" the
                // packet needs 29 bytes from start: if they are here and it was still not
                // accepted, it is broken; if only 15 are here, the rest is awaited.
                if (!digits || (start + 9 + L <= length)) {
                    pos = start + 4;  // a broken packet: look past its marker
                    continue;
                }
            }
            // What lies before start has been dealt with. Left in the buffer, the packets there
            // would be queued a second time on the next receive.
            if (start > 0) m_LoginBuf.erase(0, size_t(start));
            return;
        }
        char letter;
        int number;
        std::string id;
        // The answer is a packet with letter C and number 100 whose field 5 names the request it
        // belongs to, 101 or 999. Other replies with number 100 are passed on like any packet.
        if (nvq::ParseHeader(data, start + 9, end, letter, number, id, &f) && letter == 'C' && number == 100) {
            int answered = nvq::FieldNumberAfterLetter(data, f, 5);
            if (answered == 101 || answered == 999) break;
        }
        // Another packet before the answer goes to the command worker.
        uint8_t ctx[16] = {0};
        AddRecvPacket(data + start, end + 1 - start, ctx);
        pos = end + 1;
    }
    KVO_INF("CNvqLogin::ParseLoginResp Size(%d, %d)", int(f.size()), 10);
    m_bLoginParsed = true;
    bool ok = nvq::FieldInt(data, f, 8) == 1;
    if (!ok) {
        KVO_INF("CNvqLogin::ParseLoginResp Center Response Login Failed");
    } else {
        m_bServerDeviceExist = true;
        int exist = 0;
        // Field 9 is optional. Only the value 2 clears m_bServerDeviceExist; a missing field or
        // another number leaves it true. OnLoginSuccess hands the flag to the adapter.
        if (f.size() >= 10) {
            exist = nvq::FieldInt(data, f, 9);
            if (exist == 2) m_bServerDeviceExist = false;
        }
        KVO_INF("CNvqLogin::ParseLoginResp nExist(%d), m_bServerDeviceExist:%d", exist,
                m_bServerDeviceExist ? 1 : 0);
        // An authenticated login needs the challenge in field 10, hence at least 11 fields. A
        // missing challenge, no adapter or a failed DoAuthentication turns the accepted login into
        // a failed one.
        if (mgr.Settings().bAuthenticated) {
            std::string challenge = nvq::FieldText(data, f, 10);
            if (f.size() < 11 || challenge.empty()) {
                ok = false;
            } else {
                memset(m_szAuthAnswer, 0, sizeof(m_szAuthAnswer));
                CKVONetWork *a = mgr.Adapter();
                ok = a && a->DoAuthentication(challenge.c_str(), m_szAuthAnswer, int(sizeof(m_szAuthAnswer)));
                m_szAuthAnswer[sizeof(m_szAuthAnswer) - 1] = 0;
                KVO_INF(ok ? "CNvqLogin::ParseLoginResp DoAuthentication Suc"
                           : "CNvqLogin::ParseLoginResp DoAuthentication Failed");
            }
            std::fill(challenge.begin(), challenge.end(), '\0');
        }
    }
    KVO_INF("CNvqLogin::ParseLoginResp Login nPackTail(%d)", end);
    if (ok) {
        // Must come before InputData below: OnLoginSuccess clears the receive queue and the input
        // buffer, and would discard commands that arrived right behind the answer.
        OnLoginSuccess();
        if (mgr.Settings().bAuthenticated) {
            UploadAuthentication(m_szAuthAnswer);
            memset(m_szAuthAnswer, 0, sizeof(m_szAuthAnswer));
        }
        // Copied out before the buffer is overwritten and cleared. The index end is that of the
        // packet's last byte, so the remainder starts at end + 1.
        std::string rest = m_LoginBuf.substr(size_t(end) + 1);
        std::fill(m_LoginBuf.begin(), m_LoginBuf.end(), '\0');
        m_LoginBuf.clear();
        if (!rest.empty()) InputData(rest.data(), int(rest.size()));
    } else {
        std::fill(m_LoginBuf.begin(), m_LoginBuf.end(), '\0');
        m_LoginBuf.clear();
        // A refused login waits out the 15 s spacing, so a server that keeps saying no is not
        // asked in a tight loop.
        LoginFailed(false);
    }
}

void CNvqLogin::OnLoginSuccess() {
    // Commands received on the old link are not run on the new one.  The
    // send queue is kept: it holds what the device program asked to send
    // (transparent data, intercom, time requests, replies) while offline.
    m_RecvQueue.Reset();
    ClearInput();
    m_bLogin = true;
    // Silence is counted from the login. With the old time kept, a long offline period would make
    // HandleTimeout drop the new link at once; a leftover m_bRelogin would do the same.
    m_lastRecv = GetTick();
    m_lastHeart = m_lastRecv;
    m_bRelogin = false;
    m_pStatus->ResetTimers(false);
    m_pAlarm->ResetTimers();
    CNvqLinkContext &mgr = m_Kit;
    if (CKVONetWork *a = mgr.Adapter()) a->DoLoginMsg(true, m_bServerDeviceExist);
    mgr.Upload().OnLoginSuccess();
}

// The common way back to the offline state, from a failed login as well as from a lost link. With
// reconnNow the next connect starts at once, otherwise it keeps the 15 s spacing.
void CNvqLogin::LoginFailed(bool reconnNow) {
    KVO_INF("CNvqLogin::LoginFailed");
    m_bLogin = false;
    m_bLoginReqSent = false;
    m_bLoginParsed = false;
    m_Connect.Disconnect();
    // After Disconnect, which sets the flag itself; the other way round, false would be lost.
    m_Connect.SetReconnNow(reconnNow);
    // A half-sent packet is given up, since its remaining bytes would mean nothing at the start of
    // a new connection.
    m_sendLen = m_sendPos = 0;
    ClearInput();
    m_LoginBuf.clear();
    // Reports and alarms still queued are kept by their reporters (sent
    // list, sent map) and go to the cache files below; heartbeats are stale.
    m_SendQueue.RemoveIf([](const tagKvoFrameHead &h) {
        // Kind 122 is the authentication answer; it belongs to the challenge of the login that has
        // just ended.
        return h.nKind == 114 || h.nKind == 201 || h.nKind == 109 || h.nKind == 122;
    });
    m_pStatus->SaveStatus2File(false);
    m_pAlarm->SaveAlarm2File(false);
    // If the last hardware message is more than 2 h old (7200000 ms), the next login sends a new
    // one. The 60 s wait in HandleHardware has then long passed, so it goes out immediately.
    if (m_bHardwareSent && kvoTIMEIsTimeOut(m_hardwareTime, 7200000)) {
        m_bHardwareSent = false;
        KVO_INF("CNvqLogin::LoginFailed upload hardware again");
    }
    if (CKVONetWork *a = m_Kit.Adapter()) a->DoLoginMsg(false, m_bServerDeviceExist);
}

void CNvqLogin::HandleRecv() {
    // The receive wait paces an idle loop; with packets waiting to be sent
    // the round does not sit in it, so the link carries two packets a round.
    bool busy = m_sendPos < m_sendLen || m_SendQueue.GetFrameCount() > 0;
    int n = m_Connect.Recv(m_RecvBuf, 1439, busy ? 0 : 50);
    if (n < 0) {
        KVO_INF("CNvqLogin::HandleRecv Failed ");
        LoginFailed(true);
        return;
    }
    uint64_t now = GetTick();
    if (n == 0) {
        // The test keeps the unsigned subtraction from turning into a huge number when the tick is
        // below the stored time.
        m_u64TimeNoData = now >= m_lastRecv ? now - m_lastRecv : 0;
        return;
    }
    m_RecvBuf[n] = 0;
    KVO_INF("CNvqLogin::HandleRecv %d, %s", n, nvq::PacketSummary(m_RecvBuf, n).c_str());
    m_lastRecv = now;
    InputData(m_RecvBuf, n);
}

// Queues message 109 when the interval has passed since the last heartbeat, intercom or file
// request. The interval is in seconds, 60 without an adapter and never below 1.
void CNvqLogin::HandleHeart() {
    CKVONetWork *a = m_Kit.Adapter();
    int interval = a ? a->GetHeartInterval() : 60;
    if (interval < 1) interval = 1;
    // Other threads may write m_lastHeart, so the check works on a copy. The time helper can
    // change the mark it is given, and that change is written back only if there was one.
    uint64_t mark = m_lastHeart.load();
    if (!kvoTIMEIsTimeOut(mark, uint32_t(interval) * 1000)) {
        if (mark != m_lastHeart.load()) m_lastHeart = mark;  // the tick wrapped
        return;
    }
    const NvqSettings &s = m_Kit.Settings();
    std::string p = nvq::BuildHeader(NextSequence(), 109, s.szIDNO, "");
    nvq::FinishPacket(p);
    QueuePacket(109, p);
    KVO_INF("CNvqLogin::HandleHeart (%d) %s", int(p.size()), nvq::PacketSummary(p.data(), int(p.size())).c_str());
    m_lastHeart = GetTick();
}

// Makes at most two send calls a round and keeps its place in m_sendPos. If a 3000 byte packet
// goes out as 2000 bytes, the second pass sends the last 1000; a new packet is fetched only when
// the current one is complete.
void CNvqLogin::HandleSend() {
    if (!m_Connect.IsConnected()) return;
    for (int round = 0; round < 2; ++round) {
        if (m_sendPos >= m_sendLen) {
            tagKvoFrameHead h;
            int size = int(m_SendBuf.size());
            if (!m_SendQueue.ReadFrameSized(h, m_SendBuf.data(), size)) {
                if (size > int(m_SendBuf.size())) {
                    // Longer than any packet the kit queues: drop it.
                    m_SendQueue.ReadFrame(h, nullptr);
                    continue;
                }
                // With an empty queue, stored alarms are tried first and status reports only when
                // there was no alarm to read.
                if (!m_pAlarm->ReadHistoryAlarm()) m_pStatus->ReadStatusInfo();
                return;
            }
            m_sendLen = size;
            m_sendPos = 0;
            memcpy(m_sendContext, h.user, 16);
            KVO_INF("CNvqLogin::GetSendPacket (%d) %s", size, nvq::PacketSummary(m_SendBuf.data(), size).c_str());
        }
        int n = m_Connect.Send(m_SendBuf.data() + m_sendPos, m_sendLen - m_sendPos);
        if (n > 0) {
            m_sendPos += n;
        } else if (n < 0) {
            KVO_INF("CNvqLogin::HandleSend Failed(%d)", errno);
            LoginFailed(true);
            return;
        } else {
            // The socket takes nothing at the moment. The position is kept and the same bytes are
            // offered again in the next round.
            return;
        }
    }
}

// Drops the link after 180 s without a received byte, or when m_bRelogin asks for a new login.
// Both reconnect without delay.
void CNvqLogin::HandleTimeout() {
    if (kvoTIMEIsTimeOut(m_lastRecv, 180000) || m_bRelogin) {
        KVO_INF("CNvqLogin::HandleTimeout Login Timeout LoginFailed(%d)", m_bRelogin ? 1 : 0);
        LoginFailed(true);
    }
}

void CNvqLogin::HandleHardware() {
    if (!m_bHardwareSent) {
        if (!kvoTIMEIsTimeOut(m_hardwareTime, 60000)) return;
        std::string body = CNvqInstruction::BuildHardwareStatus(m_Kit);
        std::string p = BuildDeviceMessage(142, "", body.data(), int(body.size()), false);
        QueuePacket(142, p);
        KVO_INF("CNvqLogin::UploadHardwareStatus (%d) %s", int(p.size()),
                nvq::PacketSummary(p.data(), int(p.size())).c_str());
        m_bHardwareSent = true;
        m_hardwareTime = GetTick();
    } else if (kvoTIMEIsTimeOut(m_hardwareTime, 86400000)) {
        // Once a day (86400000 ms) only the flag is cleared. The next call finds the 60 s long
        // over and sends the message, which restarts the day.
        m_bHardwareSent = false;
    }
}

// Reached only while logged in, so a time request made offline is taken up after the next login.
void CNvqLogin::HandleSyncTime() {
    CNvqLinkContext &mgr = m_Kit;
    if (!mgr.TakeSyncTimeRequest()) return;
    std::string p = BuildDeviceMessage(140, "", "", 0, false);
    QueuePacket(140, p);
    KVO_INF("CNvqLogin::ProcSyncTime (%d) %s", int(p.size()), nvq::PacketSummary(p.data(), int(p.size())).c_str());
}

void CNvqLogin::HandleLogOut() {
    // The logout goes straight to the socket, because the loop that empties the send queue has
    // ended. With a packet half sent it is left out, as its bytes would land in the middle of that
    // packet.
    if (m_sendPos >= m_sendLen) {
        m_Connect.SetLinger(false, 0);
        std::string p = BuildDeviceMessage(110, "", "", 0, false);
        if (m_Connect.Send(p.data(), int(p.size())) == int(p.size()))
            KVO_INF("CNvqLogin::HandleLogOut Send Logout suc");
        else
            KVO_INF("CNvqLogin::HandleLogOut SendData2Svr Failed");
    } else {
        KVO_INF("CNvqLogin::HandleLogOut GetSendPos != GetDataLen");
    }
}
