// The vehicle's device list, the selections that pick a device, the tests built
// on them and the main-device forwards. Every walk holds the vehicle lock, and a
// selection builds its handle (one reference) before it leaves the lock.
#include <cstring>

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBase.h"

namespace {
// Releases a list taken out of a vehicle. Each listed device carries two
// references of the list: the one AddDevice took and the creation reference
// handed over with it.
void ReleaseListed(const std::vector<CDevBase*>& old) {
    // The loop works on a list already swapped out of its vehicle, so the vehicle lock is not
    // needed here. Null slots are skipped.
    for (CDevBase* dev : old) {
        if (dev == nullptr) continue;
        CDevBase* p = dev;
        CFactory::GetInstance()->DeleteDeviceObject(p);
        // DeleteDeviceObject gets the local copy p, and p is tested again before the second
        // release. The second reference is dropped only if the first call left p non-null.
        if (p) CFactory::GetInstance()->DeleteDeviceObject(p);
    }
}
}  // namespace

// Walks the list in insertion order and returns a handle to the first device that satisfies pred,
// or an empty handle if none does. Null slots are skipped before pred is called, so predicates may
// use their argument unchecked. pred runs with the vehicle lock held, so it should stay short.
template <class Pred>
CDevFunc CVehicleBase::FindDevice(Pred pred) {
    CAutoLock lock(&m_lock);
    for (CDevBase* dev : m_devices)
        if (dev && pred(dev)) return CDevFunc(dev);
    return CDevFunc();
}

// Yes/no counterpart of FindDevice: it stops at the first match but builds no handle, so no
// reference is taken. An empty list gives 0.
template <class Pred>
int CVehicleBase::AnyDevice(Pred pred) {
    CAutoLock lock(&m_lock);
    for (CDevBase* dev : m_devices)
        if (dev && pred(dev)) return 1;
    return 0;
}

// Takes one reference for the list and also takes over the caller's creation reference, so the
// caller must not release that one afterwards. The device receives the vehicle's info record
// before it is published in the list, so a walk never finds it without that update. A null device
// is ignored.
void CVehicleBase::AddDevice(CDevBase* dev) {
    if (dev == nullptr) return;
    dev->AddRef();
    dev->UpdateConstsStatus(&m_info);
    CAutoLock lock(&m_lock);
    m_devices.push_back(dev);
    // The text revision is noted under the same lock as the list change, so another lock holder
    // never sees one without the other.
    NoteTextChange(m_textRev);
}

void CVehicleBase::ClearDevice() {
    std::vector<CDevBase*> old;
    {
        CAutoLock lock(&m_lock);
        // Swapping with an empty vector detaches all devices in one step. Walks that take the lock
        // afterwards find an empty list, and the releases run later without holding the lock.
        old.swap(m_devices);
        NoteTextChange(m_textRev);
    }
    ReleaseListed(old);
}

void CVehicleBase::SetDevList(std::vector<CDevBase*> devices) {
    // The new list owns its devices as AddDevice would: one reference is added
    // here and the caller's creation reference passes to the list. The previous
    // devices are released as ClearDevice releases them.
    for (CDevBase* dev : devices)
        if (dev) dev->AddRef();
    std::vector<CDevBase*> old;
    {
        CAutoLock lock(&m_lock);
        // The previous list leaves and the new one enters within one lock scope, so no walk can
        // see an empty list in between.
        old.swap(m_devices);
        m_devices = std::move(devices);
        NoteTextChange(m_textRev);
    }
    ReleaseListed(old);
}

// Returns a copy of the raw pointers, null slots included, and adds no references. The pointers do
// not keep their devices alive after ClearDevice or SetDevList; use GetDevHandles when a device
// must outlast the list.
std::vector<CDevBase*> CVehicleBase::GetDevList() {
    CAutoLock lock(&m_lock);
    return m_devices;
}

// Takes a snapshot in which each handle holds its own reference, so callers can work through the
// devices after the lock is released. Null slots are left out, so the result can be shorter than
// GetDevCount.
std::vector<CDevFunc> CVehicleBase::GetDevHandles() {
    CAutoLock lock(&m_lock);
    std::vector<CDevFunc> out;
    out.reserve(m_devices.size());
    for (CDevBase* dev : m_devices)
        if (dev) out.emplace_back(dev);
    return out;
}

// Counts slots, including null ones, so it can exceed the number of devices the selections can
// reach.
int CVehicleBase::GetDevCount() {
    CAutoLock lock(&m_lock);
    return static_cast<int>(m_devices.size());
}

// Collects the devices whose IsCap3 is non-zero, in list order. As with GetDevList, the pointers
// carry no reference of their own.
std::vector<CDevBase*> CVehicleBase::GetDevTTS() {
    CAutoLock lock(&m_lock);
    std::vector<CDevBase*> out;
    for (CDevBase* dev : m_devices)
        if (dev && dev->IsCap3()) out.push_back(dev);
    return out;
}

// Packs the device numbers into one new[] char array of 32-byte records, which the caller must
// free. For example, three devices give 96 bytes, with the third number starting at offset 64.
// count is set even when out is null, so a caller can ask for the count alone; with no devices
// *out becomes null.
void CVehicleBase::GetAllDevIDNO(char** out, int& count) {
    const std::vector<CDevFunc> devs = GetDevHandles();
    count = static_cast<int>(devs.size());
    if (out == nullptr) return;
    *out = nullptr;
    if (count == 0) return;
    char* array = new char[static_cast<std::size_t>(count) * 32];
    std::memset(array, 0, static_cast<std::size_t>(count) * 32);
    for (int i = 0; i < count; ++i) {
        const std::string idno = gpsrec::FieldText(devs[i].GetData()->GetDevRelationInfo()->DevIDNO);
        // At most 31 bytes are copied into a zeroed 32-byte record, so each number ends with a
        // zero byte and longer ones are cut.
        std::memcpy(array + 32 * i, idno.data(), idno.size() < 31 ? idno.size() : 31);
    }
    *out = array;
}

CDevFunc CVehicleBase::GetDevice(const char* idno) {
    if (idno == nullptr) return CDevFunc();
    // Reads no more than 32 characters, so a fixed-size field without a terminator can be passed.
    // The comparison is then exact and case-sensitive.
    const std::string wanted(idno, strnlen(idno, 32));
    return FindDevice([&](CDevBase* d) { return gpsrec::FieldText(d->GetDevRelationInfo()->DevIDNO) == wanted; });
}
CDevFunc CVehicleBase::GetDeviceByID(int id) {
    return FindDevice([&](CDevBase* d) { return d->GetID() == id; });
}
// Positions start at 1 and count only non-null devices, because FindDevice skips null slots before
// the predicate increments the counter. With the list A, null, B, position 2 gives B. Zero,
// negative and too large positions give an empty handle.
CDevFunc CVehicleBase::GetDevByIndex(int n) {
    int counter = 1;
    return FindDevice([&](CDevBase*) { return counter++ == n; });
}
// Returns the first device that is not dev. With more than two devices it is still just the first
// different one, and a null dev selects the first device in the list.
CDevFunc CVehicleBase::GetOtherInTwoDev(CDevBase* dev) {
    return FindDevice([&](CDevBase* d) { return d != dev; });
}
// Prefers the first device that reports itself as main and otherwise takes the first non-null one,
// so the handle is empty only if no device is found. The two lookups lock separately, so the list
// may change between them.
CDevFunc CVehicleBase::GetMainDevice() {
    CDevFunc main = FindDevice([](CDevBase* d) { return d->IsMainDevice() != 0; });
    return main.IsValid() ? main : GetDevByIndex(1);
}
CDevFunc CVehicleBase::GetDevWithoutCap0() {
    return FindDevice([](CDevBase* d) { return d->IsCap0() == 0; });
}
CDevFunc CVehicleBase::GetDevWithoutCap0OrFirst() {
    CDevFunc dev = GetDevWithoutCap0();
    return dev.IsValid() ? dev : GetDevByIndex(1);
}
// index counts from 0 while the device is asked with numbers from 1, so index 0 asks for channel
// 1. The IO selections below pass their number on unchanged.
CDevFunc CVehicleBase::GetDevWithChn(int index) {
    return FindDevice([&](CDevBase* d) { return d->IsExistMoudleChn(static_cast<unsigned>(index + 1)) != 0; });
}
CDevFunc CVehicleBase::GetDevWithIOIn(int n) {
    return FindDevice([&](CDevBase* d) { return d->IsExistMoudleIOIn(static_cast<unsigned>(n)) != 0; });
}
CDevFunc CVehicleBase::GetDevWithIOOut(int n) {
    return FindDevice([&](CDevBase* d) { return d->IsExistMoudleIOOut(static_cast<unsigned>(n)) != 0; });
}
CDevFunc CVehicleBase::GetJT808Dev() {
    return FindDevice([](CDevBase* d) { return d->IsProtocol6() != 0; });
}
CDevFunc CVehicleBase::GetNonJT808Dev() {
    return FindDevice([](CDevBase* d) { return d->IsProtocol6() == 0; });
}
CDevFunc CVehicleBase::GetDevWithCap(int k) {
    return FindDevice([&](CDevBase* d) { return d->CapTest(k) != 0; });
}

CDevFunc CVehicleBase::GetDevWithCap0() { return GetDevWithCap(0); }
CDevFunc CVehicleBase::GetDevWithCap5() { return GetDevWithCap(5); }
CDevFunc CVehicleBase::GetDevWithCap6() { return GetDevWithCap(6); }
CDevFunc CVehicleBase::GetDevWithCap8() { return GetDevWithCap(8); }
CDevFunc CVehicleBase::GetDevWithCap3() { return GetDevWithCap(3); }
CDevFunc CVehicleBase::GetDevWithCap1() { return GetDevWithCap(1); }
CDevFunc CVehicleBase::GetDevWithCap2() { return GetDevWithCap(2); }
CDevFunc CVehicleBase::GetDevWithCap4() { return GetDevWithCap(4); }
CDevFunc CVehicleBase::GetDevWithCap7() { return GetDevWithCap(7); }
CDevFunc CVehicleBase::GetDevWithCap9() { return GetDevWithCap(9); }
CDevFunc CVehicleBase::GetDevWithCap10() { return GetDevWithCap(10); }
CDevFunc CVehicleBase::GetDevWithCap14() { return GetDevWithCap(14); }
// These tests build a temporary handle and drop it at once, so they report the state at the time
// of the call and keep no device.
int CVehicleBase::HasDevWithCap0() { return GetDevWithCap(0).IsValid(); }
int CVehicleBase::HasDevWithCap6() { return GetDevWithCap(6).IsValid(); }
int CVehicleBase::HasDevWithCap8() { return GetDevWithCap(8).IsValid(); }
int CVehicleBase::HasDevWithCap3() { return GetDevWithCap(3).IsValid(); }
int CVehicleBase::HasDevWithCap1() { return GetDevWithCap(1).IsValid(); }
int CVehicleBase::HasDevWithCap2() { return GetDevWithCap(2).IsValid(); }
int CVehicleBase::HasDevWithCap4() { return GetDevWithCap(4).IsValid(); }
int CVehicleBase::HasDevWithCap7() { return GetDevWithCap(7).IsValid(); }
int CVehicleBase::HasDevWithCap9() { return GetDevWithCap(9).IsValid(); }
int CVehicleBase::HasDevWithCap10() { return GetDevWithCap(10).IsValid(); }
int CVehicleBase::HasDevWithCap14() { return GetDevWithCap(14).IsValid(); }

int CVehicleBase::IsExistMoudleChn(unsigned n) { return GetDevByIndex(static_cast<int>(n)).IsValid(); }
int CVehicleBase::IsExistMoudleIOIn(unsigned n) { return GetDevWithIOIn(static_cast<int>(n)).IsValid(); }
int CVehicleBase::IsExistMoudleIOOut(unsigned n) { return GetDevWithIOOut(static_cast<int>(n)).IsValid(); }

int CVehicleBase::IsOnline() { return AnyDevice([](CDevBase* d) { return d->IsOnline() != 0; }); }
// An online device counts as active even if it has no GPS record for today.
int CVehicleBase::IsActiveToday() {
    return AnyDevice([](CDevBase* d) { return d->IsOnline() != 0 || d->IsGpsToday() != 0; });
}
int CVehicleBase::HasLostDevice() { return AnyDevice([](CDevBase* d) { return d->IsLost() != 0; }); }
// Gathers the flags under a single lock, so they all describe the same list. The caller passes now
// once, which measures each device against the same moment.
CVehicleBase::StatisticsFlags CVehicleBase::GetStatisticsFlags(const model::LocalTime& now, int lostHours) {
    StatisticsFlags f;
    CAutoLock lock(&m_lock);
    for (CDevBase* d : m_devices) {
        if (d == nullptr) continue;
        const bool online = d->IsOnline() != 0;
        f.online = f.online || online;
        f.activeToday = f.activeToday || online || d->IsGpsTodayAt(now) != 0;
        f.lost = f.lost || d->IsLostAt(now, lostHours) != 0;
    }
    // Activity today implies activity this month, so the month flag holds even if the stored month
    // status has not been set to 1.
    f.monthOnline = m_monthOnline == 1 || f.activeToday;
    // Media is reported only if at least one device is online, but the device chosen is the first
    // with Cap0, whether or not it is online itself. If A is online without Cap0 and B is offline
    // with it, hasMedia is set and mediaGps comes from B.
    if (f.online) {
        for (CDevBase* d : m_devices) {
            if (d == nullptr || d->IsCap0() == 0) continue;
            f.hasMedia = true;
            f.mediaGps = d->GetVehiRunning()->Gps;
            break;
        }
    }
    return f;
}
int CVehicleBase::HasDevKind1() { return AnyDevice([](CDevBase* d) { return d->GetDevKind() == 1; }); }
int CVehicleBase::HasDevKind3() { return AnyDevice([](CDevBase* d) { return d->GetDevKind() == 3; }); }
int CVehicleBase::HasDevKind4() { return AnyDevice([](CDevBase* d) { return d->GetDevKind() == 4; }); }
// When IsVersions(11) holds, one non-null device is enough whatever its kind. Otherwise a device
// of kind 2 with protocol 2 is needed.
int CVehicleBase::HasDevKind2Type2() {
    const bool bit11 = model::IsVersions(11);
    return AnyDevice([&](CDevBase* d) { return bit11 || (d->GetDevKind() == 2 && d->GetProtocol() == 2); });
}
// Complements HasDevKind2Type2: a kind 2 device counts here only if its protocol is not 2, and
// IsVersions(11) forces 0. A vehicle with mixed devices can answer 1 to both.
int CVehicleBase::HasDevKind1Or2() {
    if (model::IsVersions(11)) return 0;
    return AnyDevice([](CDevBase* d) {
        return d->GetDevKind() == 1 || (d->GetDevKind() == 2 && d->GetProtocol() != 2);
    });
}
int CVehicleBase::HasJT808Dev() { return GetJT808Dev().IsValid(); }
int CVehicleBase::HasJT808DevType3() { return AnyDevice([](CDevBase* d) { return d->IsJT808DevType3() != 0; }); }

int CVehicleBase::IsAllDevSameCap0() {
    CAutoLock lock(&m_lock);
    if (m_devices.size() <= 1) return 1;
    // The first slot sets the value to compare with, and a null there counts as 0. Later null
    // slots are skipped. Lists of zero or one slot have already returned 1.
    const int first = m_devices.front() ? m_devices.front()->IsCap0() : 0;
    for (std::size_t i = 1; i < m_devices.size(); ++i)
        if (m_devices[i] && m_devices[i]->IsCap0() != first) return 0;
    return 1;
}
int CVehicleBase::HasCap0DevProperty70() { return GetDevWithCap0().GetDevInt(DI_BYTE_955); }

// n counts from 0, as in GetDevWithChn. When no device has the channel the answer is 1, not 0;
// IsChannelPTZStatus follows the same rule.
int CVehicleBase::IsChannelStatus(int n) {
    CDevFunc dev = GetDevWithChn(n);
    return dev.IsValid() ? dev.IsChannelStatus(n) : 1;
}
int CVehicleBase::IsChannelPTZStatus(int n) {
    CDevFunc dev = GetDevWithChn(n);
    return dev.IsValid() ? dev.IsChannelPTZStatus(n) : 1;
}
int CVehicleBase::IsEnableOpenVedio(int& reason) {
    CDevFunc dev = GetDevWithCap0();
    if (!dev.IsValid()) {
        // Reason 1 is set here when no device has capability 0; otherwise the selected device's
        // own check receives reason.
        reason = 1;
        return 0;
    }
    return dev.IsEnableOpenVedio(reason);
}

// A vehicle without devices gives 0, which callers cannot tell from a main device whose value is
// 0. The other numeric main-device forwards do the same.
int CVehicleBase::GetMainDevLoginType() {
    CDevFunc m = GetMainDevice();
    return m.IsValid() ? m.GetData()->GetLoginType() : 0;
}
int CVehicleBase::GetMainDevProtocol() {
    CDevFunc m = GetMainDevice();
    return m.IsValid() ? m.GetData()->GetProtocol() : 0;
}
int CVehicleBase::GetMainDevFactoryType() {
    CDevFunc m = GetMainDevice();
    return m.IsValid() ? m.GetData()->GetFactoryType() : 0;
}
// Generates a forward that selects the main device, keeps its handle for the length of the call
// and returns 0 if there is none. Selection runs anew on each call, so two forwards in a row may
// answer for different devices if the list changed.
#define MAIN_DEV_FORWARD(name, call)             \
    int CVehicleBase::name() {                   \
        CDevFunc m = GetMainDevice();            \
        return m.IsValid() ? m.GetData()->call() : 0; \
    }
MAIN_DEV_FORWARD(IsMainDevFactory1, IsFactory1)
MAIN_DEV_FORWARD(IsMainDevFactory2, IsFactory2)
MAIN_DEV_FORWARD(IsMainDevFactory3, IsFactory3)
MAIN_DEV_FORWARD(IsMainDevFactory4, IsFactory4)
MAIN_DEV_FORWARD(IsMainDevFactory5, IsFactory5)
MAIN_DEV_FORWARD(IsMainDevFactory6, IsFactory6)
MAIN_DEV_FORWARD(IsMainDevFactory7, IsFactory7)
MAIN_DEV_FORWARD(IsMainDevFactory8, IsFactory8)
MAIN_DEV_FORWARD(IsMainDevFactory9, IsFactory9)
MAIN_DEV_FORWARD(IsMainDevFactory10, IsFactory10)
MAIN_DEV_FORWARD(IsMainDevFactory11, IsFactory11)
MAIN_DEV_FORWARD(IsMainDevFactory12, IsFactory12)
MAIN_DEV_FORWARD(IsMainDevFactory13, IsFactory13)
MAIN_DEV_FORWARD(IsMainDevFactory14, IsFactory14)
MAIN_DEV_FORWARD(IsMainDevJT808Factory, IsJT808Factory)
MAIN_DEV_FORWARD(GetMainDevID, GetID)
#undef MAIN_DEV_FORWARD

char* CVehicleBase::GetMainDevIDNO() {
    CDevFunc m = GetMainDevice();
    // No main device gives a null pointer rather than an empty text, so callers must test the
    // result.
    return m.IsValid() ? m.GetIDNOForChar() : nullptr;
}

// Applies an online state, a running state and an info record to dev, but only if it is in this
// vehicle's list. Until a match is found dev is only compared, never dereferenced, so a pointer
// that has left the list just yields false. The lock is held during the updates, so the list
// cannot be swapped out meanwhile.
bool CVehicleBase::UpdateListedDevice(CDevBase* dev, int online, const _GPSVehicleState* state,
                                      const _tagGPSDevInfo* record) {
    if (dev == nullptr) return false;
    CAutoLock lock(&m_lock);
    for (CDevBase* d : m_devices) {
        if (d != dev) continue;
        // SetOnline runs only on a real change; a repeated state does not trigger it.
        if (d->IsOnline() != online) d->SetOnline(online);
        // A state whose GPS time is not set is ignored, but the online state and the record are
        // still applied and the result is still true.
        if (state != nullptr && gpsrec::HasTime(state->Gps.Time)) d->UpdateVehiRunning(state, 1);
        if (record != nullptr) d->UpdateConstsStatus(record);
        return true;
    }
    return false;
}
