// Running-state and alarm subscriptions: thin objects over a relaywire
// subscription at the login server known when they are opened. Records come on
// relaywire's threads and are handed to the host's callbacks by length.
#pragma once

#include <map>

#include "hubwire/client/ClientBase.h"
#include "hubwire/client/HubwireRecords.h"

typedef void (*HUBWIRE_RUNNING_CB)(const _GPSVehicleState* record, void* user);
typedef void (*HUBWIRE_STATEEX_CB)(const void* record552, void* user);
typedef void (*HUBWIRE_ALARM_CB)(const _GPSVehicleAlarm* record, int length, void* user);

class CSubscribeBase {
public:
    explicit CSubscribeBase(int kind);
    virtual ~CSubscribeBase();
    virtual void OnRecord(int first, const void* record, int length, int fourth) = 0;
    int Handle() const { return m_handle; }

protected:
    // Closes the relaywire subscription (no callback afterwards); derived
    // destructors call it first so that no record reaches a half-destroyed object.
    void CloseSubscription();

private:
    static int DataCallback(int first, const void* record, int length, int fourth, void* user);
    // relaywire's gap notice: records the server no longer held after a lost
    // link; logged and passed to the host as a login message.
    void ReportGap(uint64_t missed);
    int m_kind;
    int m_handle = 0;
};

class CIVRVehiRun : public CSubscribeBase {
public:
    CIVRVehiRun();
    ~CIVRVehiRun() override;
    void OnRecord(int first, const void* record, int length, int fourth) override;
    void SetRunningCB(void* user, HUBWIRE_RUNNING_CB cb);
    void SetStateExCB(void* user, HUBWIRE_STATEEX_CB cb);
    int AddDevice(int key, const char* devIdno);
    int DelDevice(int key);
    int Start();
    int Stop();

private:
    struct DevEntry {
        char idno[32];
        uint32_t reserved;
    };
    static_assert(sizeof(DevEntry) == 36);
    static unsigned ThreadProc(void* self);
    void PushStep();

    CMutexLock m_cbLock;
    HUBWIRE_RUNNING_CB m_runCb = nullptr;
    void* m_runUser = nullptr;
    HUBWIRE_STATEEX_CB m_exCb = nullptr;
    void* m_exUser = nullptr;
    CMutexLock m_lock;
    std::map<int, DevEntry> m_devices;
    bool m_changed = true;
    CThreadBase m_push;
};

class CIVAVehiAlarm : public CSubscribeBase {
public:
    CIVAVehiAlarm();
    ~CIVAVehiAlarm() override;
    void OnRecord(int first, const void* record, int length, int fourth) override;
    void SetAlarmCB(void* user, HUBWIRE_ALARM_CB cb);
    int SetAlarmDevice(const char* devices, int count);
    int Start();
    int Stop();

private:
    CMutexLock m_cbLock;
    HUBWIRE_ALARM_CB m_cb = nullptr;
    void* m_user = nullptr;
};
