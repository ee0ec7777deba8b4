// The TCP session to a media server, as far as the IO base drives it: the IO
// base makes one after the address reply, gives it the server record and the
// reassembly buffer size, and runs its connect step until it is connected.
// The connection walk, the media request and the frame handling are the
// session's own work (this base holds the record and never connects).
#pragma once

#include <cstdint>

#include "streamio/IOCRSock.h"
#include "streamio/TextCopy.h"

namespace streamio {

class CSessConn : public CIOCRSock {
public:
    CSessConn();
    ~CSessConn() override;

    virtual void SetBufferSize(int size) { m_nBufferSize = size; }
    virtual void SetSvrAddrInfo(const _tagSvrAddrInfo& info) { m_svrAddrInfo = info; }
    virtual void ConnectStep() {}
    virtual bool IsConnected() const { return m_bConnected != 0; }
    // Closes the media link (the pool connection).
    virtual void CloseSession() { Close(); m_bConnected = 0; }
    virtual void ResetTimers();
    virtual void UpdateRate() {}
    virtual void KeepAlive() {}
    virtual int GetFlowRate(int* kbps);
    virtual int GetFlowTotal(int* seconds, int* kbytes);

protected:
    int m_nBufferSize = 10240;
    _tagSvrAddrInfo m_svrAddrInfo{};
    uint32_t m_bConnected = 0;
    uint32_t m_dwCreateTick = 0;
    uint32_t m_dwConnTick = 0;
    int m_nRateKBps = 0;
    uint64_t m_qwRecvBytes = 0;
};

}  // namespace streamio
