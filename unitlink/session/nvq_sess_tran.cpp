// Transparent serial-port and transparent query sessions.
#include <cstring>

#include "nvq_sess_file.h"

// ---------------------------------------------------------------- serial port
CNvqSessTranPort::~CNvqSessTranPort() { StopSession(); }

// Each message becomes one record of kSerialRecordSize bytes, whatever its length: type at 0,
// length at 4, data from 8, zeros after it. Ten bytes of data fill offsets 8 to 17, and only the
// length field tells the reader where they end. A null data pointer passes when length is 0.
bool CNvqSessTranPort::SendTranPortData(int type, const char *data, int length) {
    if (length < 0 || length > nvqs::kSerialMax || (length > 0 && !data)) {
        KVO_INF("CNvqSessTranPort[%08X]::SendTranPortData() length:%d unvalid, must < %d", Addr(), length,
                nvqs::kSerialMax);
        return false;
    }
    std::vector<uint8_t> r(nvqs::kSerialRecordSize, 0);
    nvqs::PutU32(r.data(), uint32_t(type));
    nvqs::PutU32(r.data() + 4, uint32_t(length));
    if (length) memcpy(r.data() + 8, data, size_t(length));
    CKvoAutoLock lock(m_QueueMutex);
    if (m_Queue.size() >= 1024) m_Queue.pop_front();   // a peer that does not read loses the oldest
    m_Queue.push_back(std::move(r));
    KVO_INF("CNvqSessTranPort[%08X]::SendTranPortData() length:%d nType:%d", Addr(), length, type);
    return true;
}

std::string CNvqSessTranPort::FormatLoginReq() {
    char b[128];
    snprintf(b, sizeof(b), ",%d,%s", m_nChannel, DeviceName().c_str());
    return BuildLogin(113, BodyHead() + b);
}

// Hands over one record per call; DataProcess asks again once that frame is sent in full, and 0
// means nothing is waiting.
int CNvqSessTranPort::FillSendPack() {
    CKvoAutoLock lock(m_QueueMutex);
    if (m_Queue.empty()) return 0;
    std::vector<uint8_t> r = std::move(m_Queue.front());
    m_Queue.pop_front();
    return PutFrame(0, nvqs::kFrameSerial, r.data(), uint32_t(r.size()));
}

void CNvqSessTranPort::DoRecvPack(uint16_t type, const uint8_t *p, uint32_t length) {
    // The two reads below need 8 bytes, and length - 8 is unsigned, so it would wrap for anything
    // shorter.
    if (type != nvqs::kFrameSerial || length < 8) return;
    int t = int(nvqs::GetU32(p));
    uint32_t len = nvqs::GetU32(p + 4);
    if (uint64_t(len) > length - 8) return;   // the inner length must fit the frame
    KVO_INF("CNvqSessTranPort[%08X]::DoRecvPack() nType:%04X, length:%u", Addr(), t, len);
    if (CKVONetWork *ad = m_Ctx.Adapter()) ad->DoRecvTransparentSerial(0, p + 8, int(len));
}

// ---------------------------------------------------------------- query
CNvqSessTranQuery::CNvqSessTranQuery(CNvqContext &ctx, int kind, const std::string &text)
    : CNvqFileSess(ctx), m_nKind(kind) {
    snprintf(m_szText, sizeof(m_szText), "%s", text.c_str());
}

CNvqSessTranQuery::~CNvqSessTranQuery() { StopSession(); }

bool CNvqSessTranQuery::InitSess() {
    // An earlier query thread has to stop before the list and flags are reset, or it could still
    // add old results.
    m_QueryThread.StopThread();
    {
        CKvoAutoLock lock(m_ListMutex);
        m_Results.clear();
    }
    m_bDone = false;
    m_bEndSent = false;
    return m_QueryThread.StartThread(&CNvqSessTranQuery::QueryProcess, this);
}

void CNvqSessTranQuery::FreeSess() {
    // Stopped before the lock is taken: OnData needs the same mutex, so waiting for the thread
    // with it held could block for good.
    m_QueryThread.StopThread();
    CKvoAutoLock lock(m_ListMutex);
    m_Results.clear();
}

std::string CNvqSessTranQuery::FormatLoginReq() { return BuildLogin(110, BodyHead() + "," + DeviceName()); }

void CNvqSessTranQuery::OnData(_tagKVOTransQueryData_S *rec, void *self) {
    auto *s = static_cast<CNvqSessTranQuery *>(self);
    if (!rec || s->m_QueryThread.IsStop()) return;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(rec);
    uint32_t len = nvqs::GetU32(p);
    if (len > 1400) len = 1400;   // the record holds at most 1400 bytes
    KVO_INF("CNvqSessTranQuery[%08X]::DoTranData() length:%u", s->Addr(), len);
    CKvoAutoLock lock(s->m_ListMutex);
    s->m_Results.emplace_back(reinterpret_cast<const char *>(p + 4), len);
}

bool CNvqSessTranQuery::OnCancel(void *self) {
    return static_cast<CNvqSessTranQuery *>(self)->m_QueryThread.IsStop();
}

int CNvqSessTranQuery::QueryProcess(void *p) {
    auto *s = static_cast<CNvqSessTranQuery *>(p);
    KVO_INF("CNvqSessTranQuery[%08X]::QueryProcess() Begin %d", s->Addr(), s->m_nKind);
    if (CKVONetWork *ad = s->m_Ctx.Adapter())
        ad->TransQuery(s->m_nKind, s->m_szText, OnData, s, OnCancel, s);
    // Set even without an adapter, so FillSendPack still reaches the end frame and the session can
    // finish.
    s->m_bDone = true;
    KVO_INF("CNvqSessTranQuery[%08X]::QueryProcess() End", s->Addr());
    return 0;
}

// Results go out first, then one frame of 64 zero bytes, and the call after that starts the grace
// period. m_bDone is looked at only with the list empty, so results queued before the query ended
// still go out.
int CNvqSessTranQuery::FillSendPack() {
    CKvoAutoLock lock(m_ListMutex);
    if (!m_Results.empty()) {
        std::string r = std::move(m_Results.front());
        m_Results.pop_front();
        return PutFrame(0, nvqs::kFrameQuery, r.data(), uint32_t(r.size()));
    }
    if (!m_bDone) return 0;
    if (!m_bEndSent) {
        m_bEndSent = true;
        uint8_t z[64] = {0};
        return PutFrame(0, nvqs::kFrameQuery, z, sizeof(z));
    }
    // Finished with grace: DataProcess stops asking for frames but keeps the connection for up to
    // 5000 ms, or until the peer sends its finished frame.
    m_bSendFinished = true;
    m_bGraceClose = true;
    m_graceStart = GetTick();
    m_bFinished = true;
    return 0;
}
