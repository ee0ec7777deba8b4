#include "streamio/IOBase.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/core/Tick.h"
#include "streamio/Global.h"
#include "streamio/ReqSvrAddr.h"
#include "streamio/SessConn.h"
#include "streamio/SessRTP.h"
#include "hubwire/netcommon/NetPackHead.h"

namespace streamio {

namespace {
std::atomic<int32_t> g_liveIO{0};
}

int32_t CIOBase::LiveCount() { return g_liveIO.load(); }

CIOBase::CIOBase() {
    m_dwIOTime = platform::GetTickCount();
    g_liveIO.fetch_add(1);
}

CIOBase::~CIOBase() {
    // A derived class stops itself in its destructor; this is the backstop
    // that keeps the pool from calling into a half-destroyed object.
    Stop();
    g_liveIO.fetch_sub(1);
}

void CIOBase::OnMessage(int code) {
    CAutoLock lk(m_msgLock);
    m_nLastMsg = code;
    m_bMsgPending = 1;
    if (m_pMsgCB) m_pMsgCB(code, m_pMsgUser);
}

CSessConn* CIOBase::CreateSession() {
    // Kind 2: the media server streams JT/T 1078 packets.
    if (m_nSessionKind == 2) return new (std::nothrow) CSessRTP;
    return new (std::nothrow) CSessConn;
}

void CIOBase::FillAddrRequest(char* payload) {
    _tagMediaDevReq rec;
    FillDevRecord(&rec);
    memcpy(payload + 4, &rec, sizeof(rec));
}

int CIOBase::FillMediaRequest(char* payload) {
    _tagMediaDevReq rec;
    FillDevRecord(&rec);
    memcpy(payload, &rec, sizeof(rec));
    return static_cast<int>(sizeof(rec));
}

int CIOBase::CheckMediaReply(const char* reply, int length, int* code, int* consumed) {
    if (!reply || length < netcommon::kNetPackHeadSize) return 0;
    uint8_t result = static_cast<uint8_t>(reply[4]);
    int c;
    switch (result) {
        case 0:
        case 2: c = MSG_MEDIA_ACCEPTED; break;
        case 3: c = MSG_MEDIA_RESULT3; break;
        case 5: c = MSG_MEDIA_RESULT5; break;
        default: c = MSG_MEDIA_OTHER; break;
    }
    if (code) *code = c;
    if (consumed) *consumed = netcommon::kNetPackHeadSize;
    return result == 0 || result == 2 ? 1 : 0;
}

void CIOBase::OnSessionReady() {}
void CIOBase::OnRecvPack(const char*, const char*, int) {}
void CIOBase::OnMediaFrame(const char*, int, int, uint32_t, uint32_t) {}
void CIOBase::Reserved10() {}
void CIOBase::ActiveStep() {}
void CIOBase::OnDisconnected() {}

void CIOBase::SetDevice(const char* devIdno, int channel, int streamType, int devValue) {
    CopyText(m_szDevIDNO, devIdno, sizeof(m_szDevIDNO) - 1);
    m_nChannel = channel;
    m_nStreamType = streamType;
    m_nDevValue = devValue;
}

void CIOBase::SetServer(const char* addr, int port, const char* session) {
    // Not the state lock: Stop holds that while it waits for a run step,
    // and the run step reads these fields.
    CAutoLock lk(m_serverLock);
    CopyText(m_szOwnSvr, addr, sizeof(m_szOwnSvr) - 1);
    m_nOwnPort = static_cast<int16_t>(port);
    CopyText(m_szOwnSession, session, sizeof(m_szOwnSession) - 1);
}

int CIOBase::GetServerAddr(sockaddr_in* out) {
    char text[32];
    uint16_t port;
    {
        CAutoLock lk(m_serverLock);
        memcpy(text, m_szOwnSvr, sizeof(text));
        port = static_cast<uint16_t>(m_nOwnPort);
    }
    if (!text[0] || !out) return 0;
    memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    uint32_t a = 0;
    if (ResolveHost(text, &a)) out->sin_addr.s_addr = a;
    return 1;
}

const char* CIOBase::GetSession() {
    static thread_local char session[40];
    {
        CAutoLock lk(m_serverLock);
        if (m_szOwnSession[0]) {
            memcpy(session, m_szOwnSession, sizeof(session));
            return session;
        }
    }
    GetCGlobal()->CopySession(session, sizeof(session));
    return session;
}

void CIOBase::SetSvrAddrInfo(const _tagSvrAddrInfo* info, uint32_t audioCodec) {
    if (info) m_svrAddrInfo = *info;
    m_dwAudioCodec = audioCodec;
}

void CIOBase::SetMediaSvrInfo(const char* text1, int number, const char* text2, int flag) {
    CopyText(m_szMediaPath1, text1, sizeof(m_szMediaPath1) - 1);
    m_nMediaNumber = number;
    CopyText(m_szMediaPath2, text2, sizeof(m_szMediaPath2) - 1);
    if (flag) m_nSessionKind = 2;
}

int CIOBase::SetMsgCallBack(void* user, IOMsgCallBack cb) {
    CAutoLock lk(m_msgLock);
    m_pMsgUser = user;
    m_pMsgCB = cb;
    return 0;
}

int CIOBase::SetDataCallBack(void* user, IODataCallBack cb) {
    CAutoLock lk(m_dataLock);
    m_pDataUser = user;
    m_pDataCB = cb;
    return 0;
}

int CIOBase::GetMessage(int* code) {
    CAutoLock lk(m_msgLock);
    if (!m_bMsgPending) return 1;
    m_bMsgPending = 0;
    if (code) *code = m_nLastMsg;
    return 0;
}

void CIOBase::OnData(const char* frame, int length, int kind, uint32_t valueA, uint32_t valueB) {
    CAutoLock lk(m_dataLock);
    if (m_pDataCB) m_pDataCB(frame, length, kind, valueA, valueB, m_pDataUser);
}

void CIOBase::FillDevRecord(_tagMediaDevReq* rec) {
    memset(rec, 0, sizeof(*rec));
    rec->dwKind = m_dwReqKind;
    CopyText(rec->szDevIDNO, m_szDevIDNO, sizeof(rec->szDevIDNO) - 1);
    rec->nChannel = m_nChannel;
    rec->nStreamType = static_cast<int8_t>(m_nStreamType & 0xFF);
    rec->wValue = static_cast<uint16_t>(m_nReqValue.load() & 0xFFFF);
    rec->wFlags = static_cast<uint16_t>((m_dwReqFlag1 ? 1 : 0) | (m_dwReqFlag2 ? 2 : 0));
}

int CIOBase::Start(int bufferSize) {
    CGlobal* g = GetCGlobal();
    {
        CAutoLock lk(m_stateLock);
        if (m_bRunning || m_bStopping) return 1;
        if (!g->GetPoolHandle()) return 1;  // the library is not initialised
    }
    // The address request is made and attached outside the state lock: its
    // owner lock is taken under the state lock nowhere, so a host callback
    // (which runs under the owner lock) may call Start or Stop.
    auto* req = new (std::nothrow) CReqSvrAddr;
    if (!req) return 1;
    req->SetOwner(this);
    g->AddSock(req);
    {
        // Not under the state lock: callbacks run under the message lock.
        CAutoLock mlk(m_msgLock);
        m_bMsgPending = 0;
    }
    bool installed = false;
    {
        CAutoLock lk(m_stateLock);
        if (!m_bRunning && !m_bStopping) {
            m_dwIOTime = platform::GetTickCount();
            m_pReqSvrAddr = req;
            m_nBufferSize = bufferSize;
            m_bStopRequest = 0;
            if (TASKBENCH_AddTPThread(g->GetPoolHandle(), this) == 0) {
                m_bRunning = 1;
                installed = true;
            } else {
                m_pReqSvrAddr = nullptr;
            }
        }
    }
    if (!installed) {
        req->SetOwner(nullptr);  // the purge deletes it
        return 1;
    }
    return 0;
}

int CIOBase::Stop() {
    CReqSvrAddr* req;
    CSessConn* sess;
    {
        CAutoLock lk(m_stateLock);
        if (!m_bRunning || m_bStopping) return 1;
        m_bStopping = 1;
        m_bStopRequest = 1;
        req = m_pReqSvrAddr;
        sess = m_pSession;
    }
    // Outside the state lock: the run step or a delivery may be inside a
    // host callback that calls Stop itself, and must not wait for us.
    TASKBENCH_DelTPThread(this);
    // Detach first (this waits for a delivery in progress), forget after:
    // a delivery may read the pointers until the detach returns.
    if (req) req->SetOwner(nullptr);
    if (sess) {
        sess->CloseSession();
        sess->SetOwner(nullptr);
    }
    CAutoLock lk(m_stateLock);
    m_pReqSvrAddr = nullptr;
    m_pSession = nullptr;
    m_bRunning = 0;
    m_bStopping = 0;
    return 0;
}

int CIOBase::RunOnce() {
    if (m_bStopRequest.load()) return 1;
    if (m_bDirectMode) {
        ActiveStep();
        return 1;
    }
    if (!m_pSession || !m_pSession->IsConnected()) {
        ConnectStep();
        return 1;
    }
    m_pSession->UpdateRate();
    ActiveStep();
    return 1;
}

void CIOBase::ConnectStep() {
    if (!m_pReqSvrAddr) return;
    if (!m_pReqSvrAddr->HasReply()) {
        m_pReqSvrAddr->Step();
        return;
    }
    if (m_bStopRequest.load()) return;
    if (!m_pSession) {
        CSessConn* s = CreateSession();
        if (!s) return;
        s->SetOwner(this);
        GetCGlobal()->AddSock(s);
        s->SetBufferSize(m_nBufferSize);
        s->SetSvrAddrInfo(m_svrAddrInfo);
        // Filed under the state lock: a Stop either sees the session (and
        // detaches it) or has set its stop request before we look here.
        bool keep;
        {
            CAutoLock lk(m_stateLock);
            keep = !m_bStopRequest.load();
            if (keep) m_pSession = s;
        }
        if (!keep) {
            s->SetOwner(nullptr);  // the purge deletes it
            return;
        }
    }
    m_pSession->ConnectStep();
}

void CIOBase::OnSessionFailed() {
    if (m_bAutoReconnect) {
        if (m_pReqSvrAddr) m_pReqSvrAddr->Reset();
        if (m_pSession) m_pSession->ResetTimers();
    } else {
        StopSelf();
    }
}

void CIOBase::StopSelf() {
    m_bStopRequest = 1;
    if (m_pSession) m_pSession->CloseSession();
}

void CIOBase::Reconnect() {
    if (m_pReqSvrAddr) m_pReqSvrAddr->Reset();
    if (m_pSession) {
        m_pSession->CloseSession();
        m_pSession->ResetTimers();
    }
}

void CIOBase::KeepAlive() {
    if (m_pSession) m_pSession->KeepAlive();
}

uint32_t CIOBase::GetLastSendTick() {
    return m_pSession ? m_pSession->GetLastSendTick() : platform::GetTickCount();
}

// The host's thread asks while the run step may be filing the session: the
// pointer is read under the state lock it is filed under (a session let go
// by Stop lives on until the purge).
CSessConn* CIOBase::CurrentSession() {
    CAutoLock lk(m_stateLock);
    return m_pSession;
}

int CIOBase::GetFlowRate(int* kbps) {
    CSessConn* s = CurrentSession();
    return s ? s->GetFlowRate(kbps) : 0;
}

int CIOBase::GetFlowTotal(int* seconds, int* kbytes) {
    CSessConn* s = CurrentSession();
    return s ? s->GetFlowTotal(seconds, kbytes) : 1;
}

int CIOBase::GetIOTime(uint32_t* tick) {
    if (tick) *tick = m_dwIOTime.load();
    return 0;
}

int CIOBase::SetIOTime(uint32_t tick) {
    m_dwIOTime = tick;
    return 0;
}

}  // namespace streamio
