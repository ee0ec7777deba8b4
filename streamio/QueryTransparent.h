// Transparent queries: one query of a type with a parameter text goes to a
// device through its media server; the device's reply data reaches the
// host's data callback as it arrives. CQTMgr is the queue whose worker
// starts queued queries one at a time.
#pragma once

#include <cstdint>
#include <set>

#include "platform/core/Thread.h"
#include "streamio/IOBase.h"

namespace streamio {

typedef int (*QTDataCallBack)(const char* data, int length, void* user);

constexpr int kTransparentRecord = 624;
constexpr uint32_t kQueryDataKind = 23;  // word 1 of a type-16 frame of query data

class CIOQueryTransparent : public CIOBase {
public:
    CIOQueryTransparent();
    ~CIOQueryTransparent() override;

    int SetDataCB(void* user, QTDataCallBack cb);
    int StartQuery(int type, const char* param);
    int SetQuery(int type, const char* param);
    int StartQueued();
    int StopQuery();

    void FillAddrRequest(char* payload) override;
    int FillMediaRequest(char* payload) override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void ActiveStep() override;

protected:
    void CBData(const char* data, int length);
    void FillRecord(char* record);

    CMutexLock m_qtDataLock;
    void* m_pQtUser = nullptr;
    QTDataCallBack m_pQtCB = nullptr;
    int32_t m_nType = 0;
    char m_szParam[256] = {};
    int32_t m_bDone = 0;
};

class CQTMgr {
public:
    CQTMgr();
    ~CQTMgr();

    // 0 when queued; 1 for null or a query already queued.
    int AddQT(CIOQueryTransparent* q);
    // 0 when done (also when not queued); 1 for null.
    int DelQT(CIOQueryTransparent* q);
    int StartMgr();
    int StopMgr();
    void DoOneQT();

    bool IsBusy();
    size_t QueuedCount();

private:
    void ThreadProc();

    CMutexLock m_lock;
    std::set<CIOQueryTransparent*> m_set;
    int32_t m_bBusy = 0;
    CIOQueryTransparent* m_pRunning = nullptr;  // the query the queue started
    platform::Thread m_thread;
};

// The process-wide query queue.
CQTMgr* GetCQTMgr();

}  // namespace streamio
