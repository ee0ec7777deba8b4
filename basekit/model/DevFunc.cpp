/*
 * Keeps one counted reference to a device and passes calls on to it, so callers can use a handle
 * whether or not it holds a device. Constructors and assignments take or hand over that reference,
 * and ReleaseData gives it back through the factory. The forwarding methods test the pointer
 * first: an empty handle ignores setters and answers readers with 0, false, null, empty text or a
 * constant GPS record. GetDevStr and GetDevInt reach the same device by a property number instead
 * of a named method. Nothing here takes a lock.
 */
#include "basekit/model/DevFunc.h"

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBase.h"

namespace {
// GetVehiGps returns a reference, so an empty handle needs an object that outlives the call; this
// shared constant serves them all.
const _tagGPSVehicleGps kZeroGps{};

// Takes the pointer by reference so the handle's own member becomes null and a second release
// finds nothing to give back. The factory is handed a local copy, so the member changes only after
// that call returns.
void Release(CDevBase*& dev) {
    if (dev) {
        CDevBase* p = dev;
        CFactory::GetInstance()->DeleteDeviceObject(p);
        dev = nullptr;
    }
}
}  // namespace

// Adds a reference of its own and leaves the caller's untouched; a null device makes an empty
// handle.
CDevFunc::CDevFunc(CDevBase* dev) : m_pDev(dev) {
    if (m_pDev) m_pDev->AddRef();
}
CDevFunc::CDevFunc(const CDevFunc& other) : m_pDev(other.m_pDev) {
    if (m_pDev) m_pDev->AddRef();
}
// Takes over the source's reference without changing the count. Clearing the source keeps its
// destructor from giving the same reference back again.
CDevFunc::CDevFunc(CDevFunc&& other) noexcept : m_pDev(other.m_pDev) { other.m_pDev = nullptr; }
CDevFunc::~CDevFunc() { ReleaseData(); }

CDevFunc& CDevFunc::operator=(const CDevFunc& other) { return *this = other.m_pDev; }
// The new reference is taken before the old one is given back. If dev is the device already held
// and this is its last reference, the count goes 1, 2, 1; the reverse order would reach 0 before
// AddRef runs. Null just empties the handle.
CDevFunc& CDevFunc::operator=(CDevBase* dev) {
    if (dev) dev->AddRef();
    ReleaseData();
    m_pDev = dev;
    return *this;
}
CDevFunc& CDevFunc::operator=(CDevFunc&& other) noexcept {
    // Without this test a self-move would give back the reference and then keep the pointer. Two
    // different handles on one device need no special order, because the source's own reference
    // holds the device during the release.
    if (this != &other) {
        ReleaseData();
        m_pDev = other.m_pDev;
        other.m_pDev = nullptr;
    }
    return *this;
}

void CDevFunc::ReleaseData() { Release(m_pDev); }

bool CDevFunc::IsExistMoudleChn(unsigned n) const { return m_pDev && m_pDev->IsExistMoudleChn(n); }
bool CDevFunc::IsExistMoudleIOIn(unsigned n) const { return m_pDev && m_pDev->IsExistMoudleIOIn(n); }
bool CDevFunc::IsExistMoudleIOOut(unsigned n) const { return m_pDev && m_pDev->IsExistMoudleIOOut(n); }
bool CDevFunc::IsExistMoudleOilExpand100() const { return m_pDev && m_pDev->IsExistMoudleOilExpand100(); }

int CDevFunc::GetID() const { return m_pDev ? m_pDev->GetID() : 0; }
// The cast only fits the return type: the device hands out const text, so callers must not write
// through the pointer.
char* CDevFunc::GetDevIDNOForChar() const { return m_pDev ? const_cast<char*>(m_pDev->GetDevIDNOForChar()) : nullptr; }
// Answers with the device number through the method above; the device's own virtual GetIDNOForChar
// is not called.
char* CDevFunc::GetIDNOForChar() const { return GetDevIDNOForChar(); }
char* CDevFunc::GetSimForChar() const { return m_pDev ? const_cast<char*>(m_pDev->GetSimForChar()) : nullptr; }
void CDevFunc::SetIPPort(int address, int port) {
    if (m_pDev) m_pDev->SetIPPort(address, port);
}
int CDevFunc::UpdateVehiRunning(const _GPSVehicleState* state, int compareTime) {
    return m_pDev ? m_pDev->UpdateVehiRunning(state, compareTime) : 0;
}
const _GPSVehicleState* CDevFunc::GetVehiRunning() const { return m_pDev ? m_pDev->GetVehiRunning() : nullptr; }
// The result refers into the device's running state, so it must not be used after the device is
// gone.
const _tagGPSVehicleGps& CDevFunc::GetVehiGps() const { return m_pDev ? m_pDev->GetVehiRunning()->Gps : kZeroGps; }
void CDevFunc::SetUpdateVehiRunning(int v) {
    if (m_pDev) m_pDev->SetUpdateVehiRunning(v);
}
const _GPSVehicleState* CDevFunc::GetVehiInitialStatus() const {
    return m_pDev ? m_pDev->GetVehiInitialStatus() : nullptr;
}
void CDevFunc::SetVehiFixGPS(int a, int b, int c, int d) {
    if (m_pDev) m_pDev->SetVehiFixGPS(a, b, c, d);
}
void CDevFunc::SetOnline(int online) {
    if (m_pDev) m_pDev->SetOnline(online);
}
int CDevFunc::IsDiskAlarm(std::wstring& text) const { return m_pDev ? m_pDev->IsDiskAlarm(text) : 0; }
// With no device, time and seconds keep the values the caller passed in, so read them only after a
// nonzero result. IsDiskAlarm and IsEnableOpenVedio treat their output arguments the same way.
int CDevFunc::GetLostInfo(_tagGPSTime& time, int& seconds) const {
    return m_pDev ? m_pDev->GetLostInfo(time, seconds) : 0;
}
int CDevFunc::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) const {
    return m_pDev ? m_pDev->GetLostInfoEx(time, seconds, minutes) : 0;
}
int CDevFunc::GetConstsStatus() const { return m_pDev ? m_pDev->GetConstsStatus() : 0; }
void CDevFunc::SetAlarm(int alarm) {
    if (m_pDev) m_pDev->SetAlarm(alarm);
}
void CDevFunc::SetFactoryType(char type) {
    if (m_pDev) m_pDev->SetFactoryType(type);
}
void CDevFunc::SetFactoryDevType(char type) {
    if (m_pDev) m_pDev->SetFactoryDevType(type);
}
void CDevFunc::SetProtocol(int protocol) {
    if (m_pDev) m_pDev->SetProtocol(protocol);
}
void CDevFunc::SetExtendedProtocol(int v) {
    if (m_pDev) m_pDev->SetExtendedProtocol(v);
}
void CDevFunc::SetLoginType(int v) {
    if (m_pDev) m_pDev->SetLoginType(v);
}
void CDevFunc::SetPTZStatus(int kind, int bit) {
    if (m_pDev) m_pDev->SetPTZStatus(kind, bit);
}
int CDevFunc::GetPTZStatus(int which, int bit) const { return m_pDev ? m_pDev->GetPTZStatus(which, bit) : 0; }
void CDevFunc::SetDevRelationInfo(const _tagGPSVehiDevRelation* info) {
    if (m_pDev) m_pDev->SetDevRelationInfo(info);
}
_tagGPSVehiDevRelation* CDevFunc::GetDevRelationInfo() const { return m_pDev ? m_pDev->GetDevRelationInfo() : nullptr; }
void CDevFunc::SetDevVehicleHandle(CVehicleBase* vehicle) {
    if (m_pDev) m_pDev->SetDevVehicleHandle(vehicle);
}
CVehicleBase* CDevFunc::GetDevVehicleHandle() const { return m_pDev ? m_pDev->GetDevVehicleHandle() : nullptr; }
void CDevFunc::UpdateDevInfo(const _tagGPSDEVDevInfo* info) {
    if (m_pDev) m_pDev->UpdateDevInfo(info);
}
void CDevFunc::SetDiskType(char type) {
    if (m_pDev) m_pDev->SetDiskType(type);
}
void CDevFunc::SetFlowStatus(int status) {
    if (m_pDev) m_pDev->SetFlowStatus(status);
}
int CDevFunc::IsEnableOpenVedio(int& reason) const { return m_pDev ? m_pDev->IsEnableOpenVedio(reason) : 0; }
// A device answers -1 when it lacks channel n, but an empty handle answers 0, which is also a
// possible channel number. IsValid tells the two apart.
int CDevFunc::GetRealChn(int n) const { return m_pDev ? m_pDev->GetRealChn(n) : 0; }
int CDevFunc::IsChannelStatus(int n) const { return m_pDev ? m_pDev->IsChannelStatus(n) : 0; }
int CDevFunc::IsChannelPTZStatus(int n) const { return m_pDev ? m_pDev->IsChannelPTZStatus(n) : 0; }

// An unknown id gives the same empty text as an empty handle. The index matters only for the
// channel, IO, sensor and record IO names; the other ids ignore it.
std::wstring CDevFunc::GetDevStr(int id, long index) const {
    CDevBase* d = m_pDev;
    if (d == nullptr) return {};
    const int i = static_cast<int>(index);
    switch (id) {
    case DS_VEHI_NAME: return d->GetVehicleName();
    case DS_IDNO: return d->GetDevIDNO();
    case DS_CHN_NAME: return d->GetChnName(i);
    case DS_SIM: return d->GetSim();
    case DS_IO_NAME: return d->GetIOName(i);
    case DS_SENSOR_NAME: return d->GetSensorName(i);
    case DS_TEXT_728: return d->GetDevText7();
    case DS_TEXT_744: return d->GetDevText8();
    case DS_TEXT_760: return d->GetDevText9();
    case DS_TEXT_776: return d->GetDevText10();
    case DS_TEXT_11: return d->GetDevText11();
    case DS_TEXT_900: return d->GetDevText900();
    case DS_IP: return d->GetIPText();
    case DS_ADDRESS: return d->GetGPSAddress();
    case DS_RECORD_IO_NAME: return d->GetRecordIOName(i);
    case DS_ONLINE_TEXT: return d->GetOnlineText();
    case DS_GPS_TIME: return d->GetGpsTimeText();
    default: return {};
    }
}

// An unknown id answers 0, as an empty handle does, so 0 alone does not prove that the property
// exists. Yes/no properties are returned as 1 or 0.
int CDevFunc::GetDevInt(int id) const {
    const CDevBase* d = m_pDev;
    if (d == nullptr) return 0;
    // Bound after the null test because it refers to the record inside the device, not to a copy.
    const _tagGPSVehiDevRelation& r = *d->GetDevRelationInfo();
    switch (id) {
    case 1: return d->GetID();
    case 2: return d->GetChnCount();
    case 3: return d->GetDevKind();
    case 4: return d->GetDevWord252();
    case 5: return d->GetIOInCount();
    case 6: return d->GetPort();
    case 7: return d->GetConstsStatus();
    case 8: return d->GetIOInCount2();
    case 9: return d->GetProtocol();
    case 10: return d->GetFactoryType();
    case 11: return r.DiskType;
    case 12: return d->GetDevByte258();
    case 13: return d->IsUpdateVehiRunning();
    case 14: return d->IsRealRunning();
    case 15: return d->IsOnline();
    case 17: return d->IsLost();
    case 18: return d->IsConstsEnd();
    case 19: return d->GetAlarm();
    case 20: return d->IsProtocol1();
    case 21: return d->IsProtocol6();
    // For ids 22 to 35 the factory type is the id minus 21, so 35 asks for type 14. After that the
    // types have gaps and the rule ends: 36 is type 16, 39 is type 20 and 42 is type 24.
    case 22: return d->IsFactory1();
    case 23: return d->IsFactory2();
    case 24: return d->IsFactory3();
    case 25: return d->IsFactory4();
    case 26: return d->IsFactory5();
    case 27: return d->IsFactory6();
    case 28: return d->IsFactory7();
    case 29: return d->IsFactory8();
    case 30: return d->IsFactory9();
    case 31: return d->IsFactory10();
    case 32: return d->IsFactory11();
    case 33: return d->IsFactory12();
    case 34: return d->IsFactory13();
    case 35: return d->IsFactory14();
    case 36: return d->IsFactory16();
    case 37: return d->IsFactory17();
    case 38: return d->IsFactory18();
    case 39: return d->IsFactory20();
    case 40: return d->IsFactory21();
    case 41: return d->IsFactory22();
    case 42: return d->IsFactory24();
    case 43: return d->IsJT808Factory();
    case 48: return d->GetDevKind() == 1 ? 1 : 0;
    case 49: return d->GetDevKind() == 3 ? 1 : 0;
    // Ids 50 and 51 are never both 1. Outside version 11, kind 2 with protocol 2 gives 50 = 1 and
    // 51 = 0, kind 2 with another protocol gives the reverse, and kind 3 gives 0 for both. Under
    // version 11, id 50 is 1 for every kind.
    case 50: return model::IsVersions(11) || (d->GetDevKind() == 2 && d->GetProtocol() == 2) ? 1 : 0;
    case 51:
        return !model::IsVersions(11) && (d->GetDevKind() == 1 || (d->GetDevKind() == 2 && d->GetProtocol() != 2))
                   ? 1 : 0;
    case 52: return d->GetDevKind() == 4 ? 1 : 0;
    case 53: return d->IsProtocol6();
    case 54: return d->IsMainDevice();
    // Ids 55 to 65 do not follow the capability numbers: 56 asks for capability 5 and 60 for
    // capability 1, so no offset can replace these cases.
    case 55: return d->IsCap0();
    case 56: return d->IsCap5();
    case 57: return d->IsCap6();
    case 58: return d->IsCap8();
    case 59: return d->IsCap3();
    case 60: return d->IsCap1();
    case 61: return d->IsCap2();
    case 62: return d->IsCap4();
    case 63: return d->IsCap7();
    case 64: return d->IsCap9();
    case 65: return d->IsCap10();
    case 66: return d->IsFlowOverLimit();
    case 68: return d->IsProtocol1OrMediaJT808();
    case 69: return d->IsJT808DevType3();
    case 70: return d->IsDevByte955Set();
    case 71: return d->IsJT808Factory23();
    case 72: return d->IsJT808Like();
    // Goes through m_pDev because this method is not const and d is a pointer to const.
    case 73: return m_pDev->IsOwnerPeopleType5();
    // Ids 74 to 77 read one field in different ways: a value of 2 gives 0, 2, 1 and 1 in that
    // order.
    case 74: return r.ExtProtocol == 1 ? 1 : 0;
    case 75: return r.ExtProtocol;
    case 76: return r.ExtProtocol == 2 ? 1 : 0;
    case 77: return r.ExtProtocol == 1 || r.ExtProtocol == 2 ? 1 : 0;
    case 110: return d->GetFactoryDevType();
    case 111: return r.LoginType;
    default: return 0;
    }
}
