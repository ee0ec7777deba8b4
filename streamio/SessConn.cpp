#include "streamio/SessConn.h"

#include "platform/core/Tick.h"

namespace streamio {

CSessConn::CSessConn() { m_dwCreateTick = m_dwConnTick = platform::GetTickCount(); }
CSessConn::~CSessConn() = default;

void CSessConn::ResetTimers() { m_dwConnTick = platform::GetTickCount(); }

int CSessConn::GetFlowRate(int* kbps) {
    if (kbps) *kbps = m_nRateKBps;
    return 0;
}

int CSessConn::GetFlowTotal(int* seconds, int* kbytes) {
    if (seconds) *seconds = static_cast<int>((platform::GetTickCount() - m_dwCreateTick) / 1000);
    if (kbytes) *kbytes = static_cast<int>(m_qwRecvBytes / 1024);
    return 0;
}

}  // namespace streamio
