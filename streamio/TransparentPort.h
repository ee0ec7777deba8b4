// The transparent serial port: bytes pass between the host and one serial
// port of a device through the device's media server, both ways, while the
// channel is open. The host's sends are queued and go out together at the
// next run step.
#pragma once

#include <cstdint>
#include <vector>

#include "streamio/IOBase.h"

namespace streamio {

typedef int (*TPDataCallBack)(uint32_t port, const char* data, int length, void* user);

constexpr uint32_t kPortDataKind = 33;  // word 1 of a type-16 frame of serial data
constexpr int kPortFrameHead = 16;

class CTransparentPort : public CIOBase {
public:
    CTransparentPort();
    ~CTransparentPort() override;

    int SetDataCB(void* user, TPDataCallBack cb);
    int StartTran(int port, int unused);
    int StopTran();
    // 1 without a connected session, or when the data does not fit one pool
    // buffer (16 bytes of frame head included); 0 when queued.
    int SendTranPort(uint32_t portWord, const char* data, int length);

    void FillAddrRequest(char* payload) override;
    int FillMediaRequest(char* payload) override;
    void OnSessionReady() override;
    void ActiveStep() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;

    size_t QueuedCount();

private:
    void FillRecord(char* record);
    void DropQueue();

    void* m_pTpUser = nullptr;
    std::atomic<TPDataCallBack> m_pTpCB{nullptr};
    CMutexLock m_sendLock;
    std::vector<SOCKBENCH_BUFFER> m_queue;
};

}  // namespace streamio
