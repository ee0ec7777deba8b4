// Default bodies of the adapter classes a device program derives from.
#include <cstring>
#include <sched.h>

#include "../unitlink.h"

namespace {
// The stored records are copied under a small spin lock held in the object
// itself, so that a getter on a kit thread never sees half a record.
struct RecordGuard {
    // Refers to the lock word inside the guarded object, which must outlive the guard.
    volatile int &flag;
    // Swaps in 1 until the old value was 0. The acquire order keeps the record from being read
    // before the lock is held, and a waiting thread yields its turn. The lock is not recursive: a
    // thread that took it twice would spin forever.
    explicit RecordGuard(volatile int &f) : flag(f) {
        while (__atomic_exchange_n(&flag, 1, __ATOMIC_ACQUIRE)) sched_yield();
    }
    // The release order makes a stored record visible to the next holder before the flag reads 0.
    ~RecordGuard() { __atomic_store_n(&flag, 0, __ATOMIC_RELEASE); }
};
// The return value is copied before the guard is destroyed, so the whole copy is made under the
// lock.
template <class T> T Load(const T &rec, volatile int &flag) {
    RecordGuard g(flag);
    return rec;
}
// The lock covers one copy, not a read, change and write: two threads that each load, alter and
// store a record can lose one of the changes.
template <class T> void Store(T &rec, const T &v, volatile int &flag) {
    RecordGuard g(flag);
    rec = v;
}
}  // namespace

// Gives the records defined contents, so that a getter called before the first setter returns
// zeros and the few defaults below. Clearing with memset is right only while the records are plain
// data.
CKVONetWork::CKVONetWork() {
    memset(&m_GpsInfo, 0, sizeof(m_GpsInfo));
    memset(&m_VehiStatus, 0, sizeof(m_VehiStatus));
    memset(&m_DiskStatus, 0, sizeof(m_DiskStatus));
    memset(&m_IOStatus, 0, sizeof(m_IOStatus));
    memset(&m_ObdStatus, 0, sizeof(m_ObdStatus));
    memset(&m_PeopleStatus, 0, sizeof(m_PeopleStatus));
    memset(&m_ChannelStatus, 0, sizeof(m_ChannelStatus));
    memset(&m_ModuleStatus, 0, sizeof(m_ModuleStatus));
    memset(&m_Temperature, 0, sizeof(m_Temperature));
    memset(&m_GsensorInfo, 0, sizeof(m_GsensorInfo));
    // The defaults must follow the memset calls, which would wipe them.
    m_GpsInfo.cValid = 'V';
    m_VehiStatus.flags[0] = 1;
    m_ModuleStatus.present = 1;
    m_ModuleStatus.b1 = 3;
    m_nGpsInterval = 10;
    m_nHeartInterval = 60;
    m_nTtsParam1 = 0;
    m_nTtsParam2 = 0;
    // The lock starts free; with any other value the first getter would spin forever.
    m_nRecordLock = 0;
}

// The default constructor runs first, so the lock and the fields have values before the assignment
// copies over them.
CKVONetWork::CKVONetWork(const CKVONetWork &o) : CKVONetWork() { *this = o; }

// Each record is copied under the source's lock, one at a time: each is whole, but two of them may
// come from different moments. This object's own lock is not taken, so no other thread may use the
// target meanwhile.
CKVONetWork &CKVONetWork::operator=(const CKVONetWork &o) {
    // Without this, assigning an object to itself would rewrite its records outside the lock.
    if (this == &o) return *this;
    m_GpsInfo = Load(o.m_GpsInfo, o.m_nRecordLock);
    m_VehiStatus = Load(o.m_VehiStatus, o.m_nRecordLock);
    m_DiskStatus = Load(o.m_DiskStatus, o.m_nRecordLock);
    m_IOStatus = Load(o.m_IOStatus, o.m_nRecordLock);
    m_ObdStatus = Load(o.m_ObdStatus, o.m_nRecordLock);
    m_PeopleStatus = Load(o.m_PeopleStatus, o.m_nRecordLock);
    m_ChannelStatus = Load(o.m_ChannelStatus, o.m_nRecordLock);
    m_ModuleStatus = Load(o.m_ModuleStatus, o.m_nRecordLock);
    m_Temperature = Load(o.m_Temperature, o.m_nRecordLock);
    m_GsensorInfo = Load(o.m_GsensorInfo, o.m_nRecordLock);
    m_nGpsInterval = o.m_nGpsInterval;
    m_nHeartInterval = o.m_nHeartInterval;
    m_nTtsParam1 = o.m_nTtsParam1;
    m_nTtsParam2 = o.m_nTtsParam2;
    // The lock word is reset, not copied: a 1 taken over from a busy source would have no guard to
    // clear it.
    m_nRecordLock = 0;
    return *this;
}

CKVONetWork::~CKVONetWork() = default;

bool CKVONetWork::IsInitStatus() { return true; }
// The record getters return copies, so a caller may keep or change the result without touching the
// stored record.
tagKVOGpsInfo CKVONetWork::GetGpsInfo() { return Load(m_GpsInfo, m_nRecordLock); }
tagKVOVehiStatus CKVONetWork::GetVehiStatus() { return Load(m_VehiStatus, m_nRecordLock); }
tagKVODiskStatus CKVONetWork::GetDiskStatus() { return Load(m_DiskStatus, m_nRecordLock); }
tagKVOModuleStatus CKVONetWork::GetModuleStatus() { return Load(m_ModuleStatus, m_nRecordLock); }
tagKVOTemperature CKVONetWork::GetTemperature() { return Load(m_Temperature, m_nRecordLock); }
tagKVOIOStatus CKVONetWork::GetIOStatus() { return Load(m_IOStatus, m_nRecordLock); }
tagKVOObdStatus CKVONetWork::GetObdStatus() { return Load(m_ObdStatus, m_nRecordLock); }
tagKVOPeopleStatus CKVONetWork::GetPeopleStatus() { return Load(m_PeopleStatus, m_nRecordLock); }
tagKVOChannelStatus CKVONetWork::GetChannelStatus() { return Load(m_ChannelStatus, m_nRecordLock); }
// The empty bodies from here to GetNetFlowInfo leave their output arguments as they are, so the
// caller must give these a value before the call.
void CKVONetWork::GetSoftwareVersion(char *, int) {}
void CKVONetWork::GetIOInfo(int &, int &) {}
void CKVONetWork::GetDiskInfo(int &, char *, int) {}
void CKVONetWork::Get3GStatus(int &, int &, char *, int) {}
void CKVONetWork::GetWifiStatus(int &, char *, int) {}
void CKVONetWork::GetVideoStatus(int &, int &) {}
void CKVONetWork::GetNetFlowInfo(unsigned int &, unsigned int &) {}
_tagKVOGsensorInfo CKVONetWork::GetGsensorStatus() { return Load(m_GsensorInfo, m_nRecordLock); }
void CKVONetWork::DoLoginMsg(bool, bool) {}
// Answers true without writing to the buffer.
bool CKVONetWork::DoAuthentication(const char *, char *, int) { return true; }
void CKVONetWork::SetTtsParam(int a, int b) {
    m_nTtsParam1 = a;
    m_nTtsParam2 = b;
}
// From here on, most bool functions do nothing and return false, so a device program overrides
// just what it supports.
bool CKVONetWork::DoTtsVoice(const char *) { return false; }
bool CKVONetWork::DoControl(int) { return false; }
void CKVONetWork::DoSetGpsInterval(int) {}
bool CKVONetWork::DoPtzContrl(int, int, int, int) { return false; }
bool CKVONetWork::DoFreePresetGet(int, int &) { return false; }
bool CKVONetWork::DoReadMotionParam(int, _tagKVOMotionParam *) { return false; }
bool CKVONetWork::DoSetMotionParam(int, const _tagKVOMotionParam *) { return false; }
void CKVONetWork::DoRecvTransparentSerial(int, const unsigned char *, int) {}
// With false the record behind the pointer is not filled, so its contents mean nothing to the
// caller.
bool CKVONetWork::DoGetConfig(int, _tagKVOConfigData_S *) { return false; }
bool CKVONetWork::DoSetConfig(int, _tagKVOConfigData_S *const) { return false; }
bool CKVONetWork::DoTransparentConfig(int, _tagKVOConfigData_S *const, _tagKVOConfigData_S *) { return false; }
void CKVONetWork::DoFileUploadFinish(const char *) {}
bool CKVONetWork::DoGetNetParam(_tagKVONetParam_S &) { return false; }
bool CKVONetWork::DoGetChannelName(char *, int) { return false; }
bool CKVONetWork::DoSetNetParam(unsigned char *const, const char *, const _tagKVONetParam_S &) { return false; }
bool CKVONetWork::DoGetVideoColor(int, _tagKVOVideoColor *) { return false; }
bool CKVONetWork::DoSetVideoColor(int, _tagKVOVideoColor *) { return false; }
bool CKVONetWork::DoSetWifiParam(const char *, const char *, const char *, const char *) { return false; }
bool CKVONetWork::GetVideoParam(int, int, int &) { return false; }
// Unlike its neighbours this one succeeds: whatever the first two arguments are, the outputs
// become 2 and 0.
bool CKVONetWork::GetVideoResolution(int, int, int &a, int &b) {
    a = 2;
    b = 0;
    return true;
}
// The reader pointer is not written, so the caller must check the result before using it.
bool CKVONetWork::InitFrameReader(int, int, int, bool, CKVOFrameReader **) { return false; }
// Frees nothing, since the default InitFrameReader makes nothing. A class that creates readers
// there must override this as well, or they are never released.
void CKVONetWork::FreeFrameReader(int, int, int, bool, CKVOFrameReader *) {}
// Neither calls the callback nor writes the handle. Override it together with StopAVEnc, whose
// default stops nothing.
bool CKVONetWork::StartAVEnc(int, int, int, KVO_AV_CALLBACK, void *, void **) { return false; }
bool CKVONetWork::StopAVEnc(int, int, int, void *) { return false; }
void CKVONetWork::ChangeStreamType(int, int, int, int, void *) {}
bool CKVONetWork::AVEncIFrame(int, int) { return false; }
bool CKVONetWork::GetAudioParam(int, int, int &) { return false; }
// The same pairing holds here: a class that starts talkback must also override StopTalkback.
bool CKVONetWork::StartTalkback(int, KVO_AV_CALLBACK, void *, void **) { return false; }
bool CKVONetWork::StopTalkback(int, void *) { return false; }
void CKVONetWork::TalkSetAudioParam(int, int, int, void *) {}
void CKVONetWork::TalkDecoder(int, int, kvo_uint64_t, const char *, void *) {}
// The search defaults return at once without calling either callback, so a caller that waits for a
// found file gets none.
void CKVONetWork::FindRecFile(int, int, int, int, int, int, int, KVO_FOUND_FILE, void *, KVO_CANCELLED, void *) {}
void CKVONetWork::FindRecFileEx(int, int, int, int, int, int, int, int, int, int, KVO_FOUND_FILE, void *,
                                KVO_CANCELLED, void *) {}
void CKVONetWork::FindJpegFile(int, int, int, int, int, int, int, KVO_FOUND_FILE, void *, KVO_CANCELLED, void *) {}
void CKVONetWork::FindAudioFile(int, int, int, int, int, int, int, KVO_FOUND_FILE, void *, KVO_CANCELLED, void *) {}
void CKVONetWork::FindLogFile(int, int, int, int, int, int, int, KVO_FOUND_FILE, void *, KVO_CANCELLED, void *) {}
// Downloads are refused unless the device program confines and allows the path.
bool CKVONetWork::DownRecFile(const char *) { return false; }
bool CKVONetWork::GetDownFileRealName(const char *, char *, int) { return false; }
// Zero offset and length go with the refusal in DownRecFile: there is nothing to send.
kvo_uint64_t CKVONetWork::GetDownRecOffset(const char *) { return 0; }
kvo_uint64_t CKVONetWork::GetDownRecLenth(const char *) { return 0; }
// On false neither the buffer nor the flag has been written.
bool CKVONetWork::Snapshot(int, char *, bool &) { return false; }
bool CKVONetWork::GetConfigFile(char *, bool &) { return false; }
bool CKVONetWork::SetConfigFile(const char *, int) { return false; }
// Accepts the version, but GetUpgradeFile and CheckUpgradeFile return false and UpgradeDevice does
// nothing, so a device that can be upgraded has to override those three.
bool CKVONetWork::CheckUpgradeVer(const char *) { return true; }
bool CKVONetWork::GetUpgradeFile(char *) { return false; }
bool CKVONetWork::CheckUpgradeFile(const char *) { return false; }
void CKVONetWork::UpgradeDevice(const char *) {}
// Leaves the pointer unset. A class that creates files here must release them in FreeRecFile.
bool CKVONetWork::InitRecFile(CKVORecFile **) { return false; }
void CKVONetWork::FreeRecFile(CKVORecFile *) {}
bool CKVONetWork::GetUploadFilePath(int, const char *, const char *, char *) { return false; }
void CKVONetWork::SaveUploadFile(const char *, const char *) {}
void CKVONetWork::TransQuery(int, const char *, KVO_FOUND_QUERY, void *, KVO_CANCELLED, void *) {}
void CKVONetWork::SyncTime(struct tm &) {}

// The setters replace a whole record under the lock the getters use. Fields left unfilled
// overwrite older values, so start from the getter's copy when changing only a part.
void CKVONetWork::SetGpsInfo(const tagKVOGpsInfo &v) { Store(m_GpsInfo, v, m_nRecordLock); }
void CKVONetWork::SetVehiStatus(const tagKVOVehiStatus &v) { Store(m_VehiStatus, v, m_nRecordLock); }
void CKVONetWork::SetDiskStatus(const tagKVODiskStatus &v) { Store(m_DiskStatus, v, m_nRecordLock); }
void CKVONetWork::SetModuleStatus(const tagKVOModuleStatus &v) { Store(m_ModuleStatus, v, m_nRecordLock); }
void CKVONetWork::SetTemperature(const tagKVOTemperature &v) { Store(m_Temperature, v, m_nRecordLock); }
void CKVONetWork::SetIOStatus(const tagKVOIOStatus &v) { Store(m_IOStatus, v, m_nRecordLock); }
void CKVONetWork::SetObdStatus(const tagKVOObdStatus &v) { Store(m_ObdStatus, v, m_nRecordLock); }
void CKVONetWork::SetPeopleStatus(const tagKVOPeopleStatus &v) { Store(m_PeopleStatus, v, m_nRecordLock); }
void CKVONetWork::SetChannelStatus(const tagKVOChannelStatus &v) { Store(m_ChannelStatus, v, m_nRecordLock); }
void CKVONetWork::SetGsensorStatus(const _tagKVOGsensorInfo &v) { Store(m_GsensorInfo, v, m_nRecordLock); }
// A single int needs no record lock: the relaxed atomics rule out a torn value but put nothing
// else in order.
int CKVONetWork::GetGpsInterval() const { return __atomic_load_n(&m_nGpsInterval, __ATOMIC_RELAXED); }
// The value is stored as given, zero and negative numbers included.
void CKVONetWork::SetGpsInterval(int s) { __atomic_store_n(&m_nGpsInterval, s, __ATOMIC_RELAXED); }
int CKVONetWork::GetHeartInterval() const { return __atomic_load_n(&m_nHeartInterval, __ATOMIC_RELAXED); }
void CKVONetWork::SetHeartInterval(int s) { __atomic_store_n(&m_nHeartInterval, s, __ATOMIC_RELAXED); }

// ---------------------------------------------------------------- CKVORecFile
CKVORecFile::CKVORecFile() : m_usChnMask(0) { memset(m_szText, 0, sizeof(m_szText)); }
// Copies the whole text array, including what follows a terminator.
CKVORecFile::CKVORecFile(const CKVORecFile &o) : m_usChnMask(o.m_usChnMask) {
    memcpy(m_szText, o.m_szText, sizeof(m_szText));
}
CKVORecFile &CKVORecFile::operator=(const CKVORecFile &o) {
    memcpy(m_szText, o.m_szText, sizeof(m_szText));
    m_usChnMask = o.m_usChnMask;
    return *this;
}
CKVORecFile::~CKVORecFile() = default;
void CKVORecFile::SetChnMask(unsigned short mask) { m_usChnMask = mask; }
// The base opens nothing; reading is left to the derived class.
bool CKVORecFile::OpenTimeRange(int, const struct tm &, const struct tm &) { return false; }

// ---------------------------------------------------------------- CKVOFrameReader
CKVOFrameReader::CKVOFrameReader(int a, int b, int c) : m_nValue1(a), m_nValue2(b), m_nValue3(c) {}
// Copies the three numbers. A derived reader that owns a file or a handle needs its own copy
// operations, or two objects would share it.
CKVOFrameReader::CKVOFrameReader(const CKVOFrameReader &) = default;
CKVOFrameReader &CKVOFrameReader::operator=(const CKVOFrameReader &) = default;
CKVOFrameReader::~CKVOFrameReader() = default;

// ---------------------------------------------------------------- CKVOPttWork
CKVOPttWork::CKVOPttWork() : m_nTerminalID(0), m_nPttHeartInterval(10) {}
CKVOPttWork::CKVOPttWork(const CKVOPttWork &) = default;
CKVOPttWork &CKVOPttWork::operator=(const CKVOPttWork &) = default;
CKVOPttWork::~CKVOPttWork() = default;
// The events from here to DoFile are ignored unless a derived class overrides them.
void CKVOPttWork::DoLogin(bool, int, int, int) {}
void CKVOPttWork::DoTalk(int, int, bool) {}
void CKVOPttWork::DoRecvAudio(int, int, int, const char *, int, kvo_uint64_t) {}
void CKVOPttWork::DoSwitchGroup(int, int, int, int) {}
void CKVOPttWork::DoUpdateGroupInfo(int, const char *, const char *) {}
void CKVOPttWork::DoUpdateGroupMember(int) {}
void CKVOPttWork::DoAppendToGroup(int, int) {}
void CKVOPttWork::DoRemoveFromGroup(int, int, int) {}
void CKVOPttWork::DoTts(int, int, int, int, const char *) {}
void CKVOPttWork::DoFile(const struct tm *, int, int, int, int, int, const char *) {}
int CKVOPttWork::GetTerminalID() const { return m_nTerminalID; }
int CKVOPttWork::GetPttHeartInterval() const { return m_nPttHeartInterval; }
// A plain write without a lock or atomics, so set the interval before other threads read it.
void CKVOPttWork::SetPttHeartInterval(int s) { m_nPttHeartInterval = s; }
