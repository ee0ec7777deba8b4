#include "streamio/IOBroadcast.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "sockbench/sockbench.h"
#include "streamio/SessConn.h"

namespace streamio {

CIOBroadcast::CIOBroadcast() {
    m_dwReqKind = 4;
    m_dwReqFlag2 = 1;
}

CIOBroadcast::~CIOBroadcast() { CIOTalkback::Stop(); }

std::string CIOBroadcast::Key(const char* devIdno, int channel) {
    char key[64];
    snprintf(key, sizeof(key), "%s&%d", devIdno, channel);
    return key;
}

int CIOBroadcast::AddDevice(const char* devIdno, int channel) {
    if (!devIdno || !devIdno[0] || strnlen(devIdno, 32) >= 32) return 1;
    CAutoLock lk(m_bcLock);
    if (m_devices.size() >= kBroadcastMaxDevices) return 1;
    const std::string key = Key(devIdno, channel);
    if (m_devices.count(key)) return 1;
    _tagBroadcastDev d{};
    CopyText(d.szDevIDNO, devIdno, sizeof(d.szDevIDNO) - 1);
    d.nChannel = static_cast<uint32_t>(channel);
    m_devices.emplace(key, d);
    if (m_devices.size() == 1) {
        // The first device is the one the address request names.
        CopyText(m_szDevIDNO, devIdno, sizeof(m_szDevIDNO) - 1);
        m_nChannel = channel;
    }
    // A device added while the broadcast runs goes out with the next step.
    m_bChanged = true;
    return 0;
}

int CIOBroadcast::DelDevice(const char* devIdno, int channel) {
    if (!devIdno) return 1;
    CAutoLock lk(m_bcLock);
    auto it = m_devices.find(Key(devIdno, channel));
    if (it == m_devices.end()) return 1;
    m_devices.erase(it);
    m_bChanged = true;
    return 0;
}

size_t CIOBroadcast::DeviceCount() {
    CAutoLock lk(m_bcLock);
    return m_devices.size();
}

void CIOBroadcast::OnSessionReady() {
    CIOTalkback::OnSessionReady();
    OnMessage(0);
    // The whole list goes out with the next active step (on the task-pool
    // thread that owns the session pointer), right after the audio head.
    CAutoLock lk(m_bcLock);
    m_bChanged = true;
}

void CIOBroadcast::ActiveStep() {
    CIOTalkback::ActiveStep();
    CAutoLock lk(m_bcLock);
    if (m_bChanged) SendDeviceList();
}

void CIOBroadcast::SendDeviceList() {
    m_bChanged = false;
    CSessConn* s = m_pSession;
    if (!s) return;
    const uint32_t n = static_cast<uint32_t>(m_devices.size());
    std::vector<char> frame(netcommon::kAVPackHeadSize + 4 + n * sizeof(_tagBroadcastDev));
    netcommon::FillAVPackHead(frame.data(), 22, static_cast<uint32_t>(frame.size()));
    memcpy(frame.data() + netcommon::kAVPackHeadSize, &n, 4);
    char* at = frame.data() + netcommon::kAVPackHeadSize + 4;
    for (const auto& [key, dev] : m_devices) {
        memcpy(at, &dev, sizeof(dev));
        at += sizeof(dev);
    }
    // In pieces of the pool's buffer size, each in its own buffer; all
    // buffers are taken first, so a list is never sent cut short (it would
    // put the stream out of step).
    std::vector<SOCKBENCH_BUFFER> recs;
    size_t off = 0;
    while (off < frame.size()) {
        SOCKBENCH_BUFFER rec;
        if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) {
            for (auto& r : recs) SOCKBENCH_FreeNetIOBuffer(&r);
            m_bChanged = true;  // tried again at the next step
            return;
        }
        const size_t piece = std::min<size_t>(rec.wCapacity, frame.size() - off);
        memcpy(rec.pData, frame.data() + off, piece);
        rec.wLength = static_cast<uint16_t>(piece);
        recs.push_back(rec);
        off += piece;
    }
    for (auto& r : recs) s->Send(&r);  // a refused buffer is freed by Send
}

void CIOBroadcast::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    const int type = PackType(head);
    if (type == 6) {
        KeepAlive();
    } else if (type == 23 && content && contentLength >= static_cast<int>(sizeof(_tagBroadcastDev))) {
        _tagBroadcastDev d;
        memcpy(&d, content, sizeof(d));
        d.szDevIDNO[sizeof(d.szDevIDNO) - 1] = 0;
        netcommon::DebugTrace("CIOBroadcast::OnRecvPack Device:%s, Status:%d", d.szDevIDNO,
                              static_cast<int>(d.nStatus));
    }
}

}  // namespace streamio
