// Broadcast: one-way audio from the microphone to a list of devices through
// the media server. The talkback session with request kind 4 and request
// flag 2; once the request is accepted the whole device list goes out as a
// type-22 frame {count, 44-byte entries in key order} with the next active
// step, and again whenever the list changed. The server reports each device's state in type-23
// frames (traced).
//
// Threads: AddDevice and DelDevice on host threads; the list is sent from
// the task-pool thread of the active step, under the broadcast lock, which
// guards the list and its changed mark.
#pragma once

#include <map>
#include <string>

#include "streamio/IOTalkback.h"

namespace streamio {

#pragma pack(push, 1)
struct _tagBroadcastDev {
    char szDevIDNO[32];  // NUL-terminated, at most 31 characters
    uint32_t nChannel;
    uint32_t nStatus;    // 0 when sent
    uint32_t nReserved;
};
#pragma pack(pop)
static_assert(sizeof(_tagBroadcastDev) == 44);
static_assert(offsetof(_tagBroadcastDev, nChannel) == 32);
static_assert(offsetof(_tagBroadcastDev, nStatus) == 36);

// Most devices one broadcast takes (the list frame then holds 360 KB).
constexpr size_t kBroadcastMaxDevices = 8192;

class CIOBroadcast : public CIOTalkback {
public:
    CIOBroadcast();
    ~CIOBroadcast() override;

    // 0 added; 1 when present already, for a null or empty device number, one
    // of 32 characters or more (the entry holds 31), or a full list.
    int AddDevice(const char* devIdno, int channel);
    // 0 removed; 1 when absent.
    int DelDevice(const char* devIdno, int channel);
    size_t DeviceCount();

    void OnSessionReady() override;
    void OnRecvPack(const char* head, const char* content, int contentLength) override;
    void ActiveStep() override;

private:
    static std::string Key(const char* devIdno, int channel);
    void SendDeviceList();

    CMutexLock m_bcLock;
    std::map<std::string, _tagBroadcastDev> m_devices;
    bool m_bChanged = false;
};

}  // namespace streamio
