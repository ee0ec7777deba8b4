// The media-server address request: one UDP request 3/1 to the directory
// server (or the IO object's own server), answered by 3/2 with the media
// server's address record, the device's audio codec and, in the extended
// form, the path texts of the stream request line. The owner's run step
// drives it; the pool's receive thread delivers the reply. A reply counts
// only when it comes from the address and port that were asked and carries
// the sequence number of the request in flight.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "streamio/IOCRSock.h"

namespace streamio {

constexpr uint32_t kAddrReplyWaitMs = 5000;
constexpr uint32_t kAddrRequestTotal = 676;  // 48 + 4 + 624
constexpr int kAddrReplyBasic = 208;         // record and codec
constexpr int kAddrReplyExtended = 432;

class CReqSvrAddr : public CIOCRSock {
public:
    CReqSvrAddr();
    ~CReqSvrAddr() override;

    void Reset();
    void Step();
    void SendGetMSvrReq();
    void ProcUdpRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from);
    void OnRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from) override {
        ProcUdpRecvData(data, length, value, from);
    }

    bool HasReply() const { return m_bReply.load() != 0; }
    bool IsWaiting() const { return m_bWaiting.load() != 0; }
    uint16_t GetSequence() const { return m_wSeq.load(); }

private:
    void StepOnce();

    std::atomic<uint32_t> m_dwSendTick{0};
    std::atomic<uint32_t> m_bReply{0};
    std::atomic<uint32_t> m_bWaiting{0};
    std::atomic<uint32_t> m_dwRetryTick{0};
    std::atomic<uint32_t> m_bSendNow{1};
    std::atomic<uint16_t> m_wSeq{0};
    // Where the request in flight went (checked against the reply's sender).
    std::atomic<uint32_t> m_dwAskedAddr{0};
    std::atomic<uint16_t> m_wAskedPort{0};
};

}  // namespace streamio
