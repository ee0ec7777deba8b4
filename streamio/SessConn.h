// The TCP session from an IO object to its media server. It walks the
// server's candidate addresses with non-blocking connects (5000 ms each),
// hands the connected socket to the socket pool, sends the IO object's media
// request, waits for the answer (15000 ms) and then cuts the byte stream into
// "@@@" frames for the IO object. It also sends the control frames of the
// media link (keep-alive, end, open audio, channel mask, camera control) and
// keeps receive statistics. The JT/T 1078 stream session derives from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "streamio/IOCRSock.h"
#include "streamio/TextCopy.h"

namespace streamio {

constexpr uint32_t kConnectWaitMs = 5000;    // one candidate
constexpr uint32_t kMediaReplyWaitMs = 15000;  // the media request's answer
constexpr uint32_t kKeepAliveMs = 5000;
constexpr uint32_t kEndLingerMs = 2000;  // an end frame still unsent is given up after this
constexpr uint32_t kEndFlushMs = 500;    // a close waits this long for a socket that takes nothing

class CSessConn : public CIOCRSock {
public:
    CSessConn();
    ~CSessConn() override;

    void OnRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from) override;
    void OnSendComplete(const char* data, uint32_t value) override;
    void OnDisconnect() override;
    // Sends the end frame; 1.
    virtual int SendEnd();
    virtual int SendMediaReq();

    void SetBufferSize(int size) { InitParseBuffer(size); }
    void InitParseBuffer(int size);
    void SetSvrAddrInfo(const _tagSvrAddrInfo& info);
    void ConnectStep();
    bool IsConnected() const { return m_bConnected.load() != 0; }
    // When connected: the end frame, then connected = 0; the raw socket and
    // the pool connection are closed. The end frame is written on the
    // calling thread before it returns (what was queued before it goes
    // first); only a socket that takes nothing for kEndFlushMs leaves it to
    // the pool, and the pool connection then closes once it is out, at most
    // kEndLingerMs after it was queued.
    void CloseSession();
    void CloseSocket();
    void ResetTimes();
    void ResetTimers() { ResetTimes(); }
    void KeepAlive();
    int SendFrame13();
    int SendFrame28(uint32_t value);
    int SendFrame26(uint32_t a, uint32_t b, uint32_t c);
    // Playback: a control {kind, value} (type 21) and the largest buffered
    // second (type 27, followed by 16 zero bytes).
    int SendFrame21(uint32_t kind, uint32_t value);
    int SendFrame27(uint32_t seconds);
    int GetFlowRate(int* kbps);
    int GetFlowTotal(int* seconds, int* kbytes);
    void UpdateRate();
    void ResetRate();

    // For tests and diagnostics.
    int GetCandidateIndex() const { return m_nCandidate.load(); }
    std::vector<std::string> GetCandidates();
    std::string GetCurrentAddr();
    bool IsWaitingReply() const { return m_bWaiting.load() != 0; }

    void DetachClose() override;
    void PurgeStep() override;

protected:
    void Conn2Svr();
    // Runs before the connected socket goes to the pool.
    virtual void OnBeforeOpen() {}
    void TryNext();
    void OnConnected();
    void OnSessionReady();
    void Fail(int code);
    void ProcessFrames();
    void AddRecvBytes(int length);
    // Sends `length` bytes as one pool buffer; 1 when the pool took it.
    int SendBytes(const void* data, int length);
    int SendControl(int type, const uint32_t* words, int count);

    std::atomic<int> m_rawSock{-1};
    CMutexLock m_eventLock;
    std::atomic<uint32_t> m_dwConnTick{0};
    std::atomic<uint32_t> m_dwReqTick{0};
    std::atomic<uint32_t> m_bConnecting{0};
    std::atomic<uint32_t> m_bWaiting{0};
    std::atomic<uint32_t> m_bConnected{0};
    CMutexLock m_addrLock;  // the record, the candidates and the current address
    _tagSvrAddrInfo m_svrAddrInfo{};
    std::vector<std::string> m_candidates;
    std::atomic<int> m_nCandidate{0};
    char m_szCurAddr[64] = {};
    netcommon::CAVParse m_parse;
    CMutexLock m_rateLock;
    uint32_t m_dwRateTick = 0;
    uint32_t m_dwRateBytes = 0;
    int32_t m_nRateKBps = 0;
    uint32_t m_dwTotalBytes = 0;
    uint32_t m_dwCreateTick = 0;
    std::atomic<uint16_t> m_wSeq{0};
    std::string m_replyHead;  // the media answer's header while it comes in
    // An end frame handed to the pool and not yet written out.
    std::atomic<uint32_t> m_bEndPending{0};
    std::atomic<uint32_t> m_dwEndTick{0};
};

}  // namespace streamio
