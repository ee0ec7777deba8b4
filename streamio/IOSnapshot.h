// One snapshot: the device takes a picture on request and its media server
// sends it in pieces (type-16 frames {offset, data kind 3, bytes}, in any
// order), then type 14 when the whole picture is sent (message -12) or
// type 15 on a server error (-11). A failed job is not started over.
//
// Threads: start, stop and the setters on host threads (the timer service's
// timer thread too); pieces and messages on the socket-pool thread; the
// picture-data callback runs under the snapshot lock, so its setter waits
// while one runs.
#pragma once

#include <cstdint>

#include "streamio/IOBase.h"

namespace streamio {

// Picture piece: bytes, length, the piece's offset in the picture, user value.
typedef int (*SnapDataCB)(const char* piece, int length, uint32_t offset, void* user);

constexpr int kSnapshotRecord = 624;
constexpr uint32_t kSnapshotDataKind = 3;  // word 1 of a type-16 frame of picture data
constexpr int MSG_SNAPSHOT_DONE = -12;

class CIOSnapshot : public CIOBase {
public:
    CIOSnapshot();
    ~CIOSnapshot() override;

    void SetParam(uint8_t param) { m_byParam = param; }
    int SetSnapDataCB(void* user, SnapDataCB cb);
    // 1 when running already; else the IO base's start.
    int StartSnapshot();
    // 1 when not running; else the IO base's stop.
    int StopSnapshot();
    // The 624-byte request record.
    void FillRecord(char* record);

    CSessConn* CreateSession() override;
    void FillAddrRequest(char* payload) override;
    int FillMediaRequest(char* payload) override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void ActiveStep() override;

private:
    CMutexLock m_snapLock;
    uint8_t m_byParam = 0;
    void* m_pSnapUser = nullptr;
    SnapDataCB m_pSnapCB = nullptr;
};

}  // namespace streamio
