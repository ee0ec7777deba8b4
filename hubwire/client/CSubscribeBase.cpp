/*
 * Each object opens one relaywire subscription, kind 2 for running states and kind 3 for alarms,
 * and routes its data through one static callback to the virtual OnRecord or, for a gap notice, to
 * ReportGap. Device lists travel the other way: running-state changes are collected and pushed by
 * a thread once a second, while an alarm list is sent at once. Host callbacks run under m_cbLock,
 * so replacing one waits for a call in progress.
 */
#include "hubwire/client/CSubscribeBase.h"

#include <cstring>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/client/HubwireApi.h"
#include "outside/relaywire/relaywire.h"

CSubscribeBase::CSubscribeBase(int kind) : m_kind(kind) {
    RELAYWIRE_OpenSubscribe(&m_handle, kind);
    uint16_t port;
    std::string host = CIDirLogin::Instance().LoginServer(&port);
    RELAYWIRE_SetSubsServer(m_handle, host.c_str(), port);
    RELAYWIRE_SetSubsDataCB(m_handle, this, &CSubscribeBase::DataCallback);
}

CSubscribeBase::~CSubscribeBase() { CloseSubscription(); }

void CSubscribeBase::CloseSubscription() {
    if (m_handle) RELAYWIRE_CloseSubscribe(m_handle);
    // Clearing the handle makes a second call harmless: derived destructors close first, and the
    // base destructor calls this again.
    m_handle = 0;
}

int CSubscribeBase::DataCallback(int first, const void* record, int length, int fourth, void* user) {
    auto* self = static_cast<CSubscribeBase*>(user);
    if (fourth == RELAYWIRE_NOTICE_GAP) {
        uint64_t missed = RELAYWIRE_GAP_UNKNOWN;
        // A notice without exactly 8 bytes of data is reported as an unknown number.
        if (record && length == int(sizeof(missed))) std::memcpy(&missed, record, sizeof(missed));
        self->ReportGap(missed);
        return 0;
    }
    self->OnRecord(first, record, length, fourth);
    return 0;
}

void CSubscribeBase::ReportGap(uint64_t missed) {
    const char* what = m_kind == 3 ? "alarm items" : "running states";
    if (missed == RELAYWIRE_GAP_UNKNOWN)
        hubwire::Log().Log(2, "CSubscribeBase::ReportGap %s missed: the server cannot tell how many", what);
    else
        hubwire::Log().Log(2, "CSubscribeBase::ReportGap %llu %s missed", (unsigned long long)missed, what);
    // The host learns only that a gap occurred and of which kind; the number goes to the log.
    CIDirLogin::Instance().Report(m_kind == 3 ? HUBWIRE_LOGINMSG_ALARM_GAP : HUBWIRE_LOGINMSG_RUNNING_GAP);
}

// --- running state ------------------------------------------------------------

CIVRVehiRun::CIVRVehiRun() : CSubscribeBase(2) {}

CIVRVehiRun::~CIVRVehiRun() {
    // The push thread uses the handle, so it ends before the subscription is stopped and closed.
    m_push.StopThread(platform::kInfinite);
    if (Handle()) RELAYWIRE_StopWork(Handle());
    CloseSubscription();
}

void CIVRVehiRun::SetRunningCB(void* user, HUBWIRE_RUNNING_CB cb) {
    CAutoLock lock(&m_cbLock);
    m_runCb = cb;
    m_runUser = user;
}

void CIVRVehiRun::SetStateExCB(void* user, HUBWIRE_STATEEX_CB cb) {
    CAutoLock lock(&m_cbLock);
    m_exCb = cb;
    m_exUser = user;
}

void CIVRVehiRun::OnRecord(int, const void* record, int length, int) {
    CAutoLock lock(&m_cbLock);
    // The length alone tells the two record kinds apart; a record of another length is dropped.
    if (length == hubwire::kRunningStateSize) {
        if (m_runCb) m_runCb(static_cast<const _GPSVehicleState*>(record), m_runUser);
    } else if (length == hubwire::kRunningStateExSize) {
        if (m_exCb) m_exCb(record, m_exUser);
    }
}

int CIVRVehiRun::AddDevice(int key, const char* devIdno) {
    CAutoLock lock(&m_lock);
    // A key already present keeps its old entry, so changing a device's id means deleting the key
    // and adding it again.
    if (m_devices.count(key)) return 1;
    DevEntry e{};
    hubwire::PutField(e.idno, sizeof(e.idno), devIdno);
    m_devices[key] = e;
    // Only marks the list; PushStep sends it within about a second, and several changes in that
    // time go out as one list.
    m_changed = true;
    return 0;
}

int CIVRVehiRun::DelDevice(int key) {
    CAutoLock lock(&m_lock);
    if (!m_devices.erase(key)) return 1;
    m_changed = true;
    return 0;
}

int CIVRVehiRun::Start() {
    if (m_push.IsHeld()) return 1;
    RELAYWIRE_StartWork(Handle());
    m_push.StartThread(&CIVRVehiRun::ThreadProc, this);
    return 0;
}

int CIVRVehiRun::Stop() {
    if (!m_push.IsHeld()) return 1;
    m_push.StopThread(platform::kInfinite);
    RELAYWIRE_StopWork(Handle());
    return 0;
}

unsigned CIVRVehiRun::ThreadProc(void* self) {
    auto* me = static_cast<CIVRVehiRun*>(self);
    while (!me->m_push.WaitStop(1000)) me->PushStep();
    return 0;
}

void CIVRVehiRun::PushStep() {
    CAutoLock lock(&m_lock);
    // m_changed starts out true, so the first step after the first Start sends the list even when
    // it is empty.
    if (!m_changed) return;
    int n = int(m_devices.size());
    if (n > 0) {
        void* array = nullptr;
        if (RELAYWIRE_CreateDevInfo(Handle(), &array, n) != 0 || !array) return;  // tried again next second
        auto* out = static_cast<DevEntry*>(array);
        for (const auto& [key, e] : m_devices) *out++ = e;
        RELAYWIRE_SetSubsDevice(Handle(), array, n);
    } else {
        RELAYWIRE_SetSubsDevice(Handle(), nullptr, 0);
    }
    // Cleared under the lock that covered the copy, so a change made meanwhile is not lost. The
    // early return above leaves it set.
    m_changed = false;
}

// --- alarms ---------------------------------------------------------------------

CIVAVehiAlarm::CIVAVehiAlarm() : CSubscribeBase(3) {}

CIVAVehiAlarm::~CIVAVehiAlarm() { CloseSubscription(); }

void CIVAVehiAlarm::SetAlarmCB(void* user, HUBWIRE_ALARM_CB cb) {
    CAutoLock lock(&m_cbLock);
    m_cb = cb;
    m_user = user;
}

void CIVAVehiAlarm::OnRecord(int, const void* record, int length, int) {
    CAutoLock lock(&m_cbLock);
    if (m_cb && length >= hubwire::kAlarmItemMinSize) m_cb(static_cast<const _GPSVehicleAlarm*>(record), length, m_user);
}

int CIVAVehiAlarm::SetAlarmDevice(const char* devices, int count) {
    // A negative count sends an empty list, while a count of 0 still sends the fixed entry added
    // below.
    if (count < 0) return RELAYWIRE_SetSubsDevice(Handle(), nullptr, 0), 0;
    if (count > 0 && !devices) return 1;
    void* array = nullptr;
    // Entries are 36 bytes apart with the id in the first 32, while the input is packed at 32.
    // With two devices the ids go to offsets 0 and 36 and the fixed entry to 72, hence count + 1.
    if (RELAYWIRE_CreateDevInfo(Handle(), &array, count + 1) != 0 || !array) return 1;
    auto* out = static_cast<uint8_t*>(array);
    for (int i = 0; i < count; ++i) {
        hubwire::PutField(out + 36 * size_t(i), 32, devices + 32 * size_t(i));
        netcommon::DebugTrace("CIVAVehiAlarm::SetAlarmDevice %s", reinterpret_cast<char*>(out + 36 * size_t(i)));
    }
    hubwire::PutField(out + 36 * size_t(count), 32, "@@NOTIFY_EVENT@@");
    RELAYWIRE_SetSubsDevice(Handle(), array, count + 1);
    return 0;
}

int CIVAVehiAlarm::Start() { return RELAYWIRE_StartWork(Handle()); }
int CIVAVehiAlarm::Stop() { return RELAYWIRE_StopWork(Handle()); }
