// The status poll: every 300000 ms one TCP request 2/13 to the login server for
// the 104-byte status records of a device list; the reply goes to the host's
// callback on the worker thread.
#pragma once

#include <vector>

#include "hubwire/client/ClientBase.h"
#include "hubwire/client/HubwireRecords.h"

typedef void (*HUBWIRE_STATUS_CB)(const _GPSVehicleState* records, const void* block, int count, void* user);

class CIVSVehiStatus {
public:
    CIVSVehiStatus() = default;
    ~CIVSVehiStatus();
    void SetStatusCB(void* user, HUBWIRE_STATUS_CB cb);
    void SetDevices(const char* devices, int count);
    int Start();
    int Stop();

private:
    static unsigned ThreadProc(void* self);
    void Run();
    bool Poll();
    void ShutdownSock();

    CMutexLock m_sockLock;  // the socket number: the worker closes it, Stop shuts it down
    int m_sock = -1;
    CMutexLock m_lock;
    std::vector<char> m_devices;
    int m_count = 0;
    HUBWIRE_STATUS_CB m_cb = nullptr;
    void* m_user = nullptr;
    CThreadBase m_worker;
    platform::ManualResetEvent m_ended{true};
};
