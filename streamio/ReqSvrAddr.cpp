/*
 * Finds the media server for the owning IO object by a UDP exchange with a directory server. Step
 * runs the sending side and the time-out, ProcUdpRecvData the receiving side, and both end an
 * attempt under m_ownerLock, where m_bWaiting tells whether it is still open. SendGetMSvrReq
 * records whom it asked and under which sequence number before it sends, so the receiving side has
 * something to match a reply against. The outcome reaches the owner as stored address data or as a
 * message followed by OnSessionFailed.
 */
#include "streamio/ReqSvrAddr.h"

#include <arpa/inet.h>

#include <cstring>

#include "hubwire/netcommon/NetPackHead.h"
#include "platform/core/Tick.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

unsigned long Id(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// IsTickElapsed takes a pointer to a plain integer, so the atomic is read once into a local.
bool Elapsed(const std::atomic<uint32_t>& tick, uint32_t interval) {
    uint32_t t = tick.load();
    return IsTickElapsed(&t, interval);
}

// Offsets in the 3/2 payload.
constexpr int kOffCodec = 204;
// The extended fields are contiguous: 240 + 128 = 368 and 368 + 32 = 400. They lie beyond the 208
// bytes of a basic reply, so they may be read only when the payload has kAddrReplyExtended bytes.
constexpr int kOffPath2 = 240;  // char[128]
constexpr int kOffPath1 = 368;  // char[32]
constexpr int kOffNumber = 400;
constexpr int kOffFlag = 401;

}  // namespace

CReqSvrAddr::CReqSvrAddr() {
    OpenUdp();
    // Lets the first step send at once instead of waiting out kAddrReplyWaitMs from the tick that
    // Reset stores.
    m_bSendNow = 1;
    Reset();
    m_wSeq = 0;
}

CReqSvrAddr::~CReqSvrAddr() = default;

// Leaves m_bSendNow and m_wSeq alone: once a request has gone out, the next one after a Reset
// waits for the retry interval and continues the numbering.
void CReqSvrAddr::Reset() {
    uint32_t now = platform::GetTickCount();
    m_dwSendTick = now;
    m_dwRetryTick = now;
    m_bReply = 0;
    m_bWaiting = 0;
}

void CReqSvrAddr::Step() {
    // A reference of the step's own: should the owner detach this object in
    // a callback of this step, the purge still cannot delete it under us.
    AddRef();
    StepOnce();
    Release();
}

void CReqSvrAddr::StepOnce() {
    // m_bReply is not consulted here. An owner that keeps stepping after a reply causes a new
    // request once the retry interval has passed.
    if (!m_bWaiting.load()) {
        if (m_bSendNow.load() || Elapsed(m_dwRetryTick, kAddrReplyWaitMs)) SendGetMSvrReq();
        return;
    }
    if (!Elapsed(m_dwSendTick, kAddrReplyWaitMs)) return;
    CAutoLock lk(m_ownerLock);
    if (!m_bWaiting.load()) return;  // a reply came in the meantime
    if (m_pOwner) m_pOwner->OnMessage(MSG_NO_ADDR);
    // The host may have stopped the job from its message callback.
    if (m_pOwner) m_pOwner->OnSessionFailed();
    // m_dwRetryTick was set together with m_dwSendTick, so it has run out too and the next step
    // sends again without a further pause.
    m_bWaiting = 0;
}

void CReqSvrAddr::SendGetMSvrReq() {
    CAutoLock lk(m_ownerLock);
    if (!m_pOwner) return;
    sockaddr_in dest{};
    if (!m_pOwner->GetServerAddr(&dest)) dest = GetCGlobal()->GetDirSvrAddr();
    StreamLog(1, "CReqSvrAddr[%08lX]::SendGetMSvrReq %08X,%d", Id(this), dest.sin_addr.s_addr, ntohs(dest.sin_port));

    uint32_t now = platform::GetTickCount();
    // Address, port and sequence must be in place before the datagram leaves, because the receive
    // thread compares the reply with them. The new sequence number also makes a late answer to an
    // earlier request fail that comparison.
    m_dwAskedAddr = dest.sin_addr.s_addr;
    m_wAskedPort = dest.sin_port;
    m_wSeq.fetch_add(1);
    m_bWaiting = 1;
    m_dwRetryTick = now;
    m_dwSendTick = now;
    m_bSendNow = 0;

    SOCKBENCH_BUFFER rec;
    if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData || rec.wCapacity < kAddrRequestTotal) {
        // Out of pool buffers: the attempt counts as lost and times out.
        if (rec.pData) SOCKBENCH_FreeNetIOBuffer(&rec);
        StreamLog(1, "CReqSvrAddr[%08lX]::SendGetMSvrReq No Buffer", Id(this));
        return;
    }
    char* payload = rec.pData + netcommon::kNetPackHeadSize;
    memset(payload, 0, kAddrRequestTotal - netcommon::kNetPackHeadSize);
    uint32_t cls = m_pOwner->GetServerClass();
    memcpy(payload, &cls, 4);
    m_pOwner->FillAddrRequest(payload);
    char session[40];
    GetCGlobal()->CopySession(session, sizeof(session));
    netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(rec.pData), 3, 1, kAddrRequestTotal,
                               session, m_wSeq.load());
    rec.wLength = kAddrRequestTotal;
    {
        CAutoLock clk(m_connLock);
        m_remoteAddr = dest;
    }
    // Send is given just the buffer, so the destination has to be in m_remoteAddr by now.
    Send(&rec);
}

// A datagram that fails a check before the lock is dropped with m_bWaiting still set. A stray
// packet therefore cannot end the attempt, and the time-out keeps running.
void CReqSvrAddr::ProcUdpRecvData(const char* data, int length, uint32_t, const sockaddr_in* from) {
    if (!m_bWaiting.load()) {
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData Unvalid Wait", Id(this));
        return;
    }
    if (!from || from->sin_addr.s_addr != m_dwAskedAddr.load() || from->sin_port != m_wAskedPort.load()) {
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData Unknown Sender %08X,%d", Id(this),
                  from ? from->sin_addr.s_addr : 0, from ? ntohs(from->sin_port) : 0);
        return;
    }
    netcommon::_tagNetPackHead head;
    if (!data || length < netcommon::kNetPackHeadSize) {
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData PackType Error", Id(this));
        return;
    }
    memcpy(&head, data, sizeof(head));
    if (!netcommon::CheckNetPackHead(&head, 3, 2)) {
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData PackType Error", Id(this));
        return;
    }
    // The length in the head counts the head itself: a basic reply with 208 payload bytes must say
    // 48 + 208 = 256.
    if (head.length != static_cast<uint32_t>(length) || head.sequence != m_wSeq.load()) {
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData Length Or Sequence Error %u,%d,%u", Id(this), head.length,
                  length, head.sequence);
        return;
    }
    const int payloadLen = length - netcommon::kNetPackHeadSize;
    const char* payload = data + netcommon::kNetPackHeadSize;
    if (head.result == 0 && payloadLen < kAddrReplyBasic) {
        // Too short for the record and codec it must carry: not a reply.
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcUdpRecvData Short Reply %d", Id(this), payloadLen);
        return;
    }

    CAutoLock lk(m_ownerLock);
    // Looked at again under the lock, since StepOnce may have declared the time-out after the
    // first look.
    if (!m_pOwner || !m_bWaiting.load()) return;
    if (head.result == 0) {
        // A payload of another length, as long as it has the basic 208 bytes, is read as a basic
        // reply and its path fields are ignored.
        if (payloadLen == kAddrReplyExtended) {
            char path1[33], path2[129];
            CopyText(path1, payload + kOffPath1, 32);
            CopyText(path2, payload + kOffPath2, 128);
            m_pOwner->SetMediaSvrInfo(path1, static_cast<int8_t>(payload[kOffNumber]), path2,
                                      static_cast<int8_t>(payload[kOffFlag]));
        }
        _tagSvrAddrInfo info;
        memcpy(&info, payload, sizeof(info));
        uint32_t codec;
        memcpy(&codec, payload + kOffCodec, 4);
        m_pOwner->SetSvrAddrInfo(&info, codec);
        // Texts of the record, each bounded by its field.
        char a1[33], a2[33], lan[65], lan2[65];
        CopyText(a1, info.addrText1, 32);
        CopyText(a2, info.addrText2, 32);
        CopyText(lan, info.lanText, 64);
        size_t l = strlen(lan);
        // lanText can hold two texts, the second behind the first one's NUL. With a first text of
        // 11 characters the second starts at byte 12 and may take 63 - 11 = 52 bytes, which ends
        // at byte 64; a first text of 63 or 64 characters leaves the second empty.
        CopyText(lan2, l + 1 < 64 ? info.lanText + l + 1 : "", l + 1 < 64 ? 63 - l : 0);
        StreamLog(1, "CReqSvrAddr[%08lX]::ProcRecvData ClientIP:%s,%s,%s LanIP:%s, Port:%d, AduioCodec:%d", Id(this),
                  a1, a2, lan2, lan, info.port, static_cast<int>(codec));
        m_bReply = 1;  // last: whoever sees the reply sees it stored and logged
    } else {
        int code = head.result == 2 ? MSG_ADDR_REFUSED : head.result == 45 ? MSG_ADDR_OFFLINE : MSG_NO_ADDR;
        m_pOwner->OnMessage(code);
        if (m_pOwner) m_pOwner->OnSessionFailed();
    }
    // Cleared after a refusal as well, so StepOnce may ask again once m_dwRetryTick is old enough.
    m_bWaiting = 0;
}

}  // namespace streamio
