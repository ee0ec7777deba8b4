/*
 * Holds one vehicle's server record and refreshes what is derived from it whenever the record is
 * replaced: the service status, the merged number text and the table of long texts. A record in
 * the device format is first translated into the vehicle layout and then takes the same path as a
 * vehicle record. Changes of the record, the long texts and the group are stamped from one
 * process-wide counter, by which a search learns which vehicles to read again.
 */
#include "basekit/model/VehicleBase.h"

#include <algorithm>
#include <cstring>

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"

namespace {
const CModelRuntimeClass kVehicleClass{"CVehicleBase"};

// Bounded copy of exactly `width` bytes: the text up to its first NUL, the rest zero.
void CopyTextField(uint8_t* dst, const uint8_t* src, std::size_t width) {
    // The search for the NUL stops at `width`, so a field filled to its last byte is copied whole.
    // With width 16 and the text "CH1", n is 3 and 13 zero bytes follow.
    const void* nul = std::memchr(src, 0, width);
    const std::size_t n = nul ? static_cast<const uint8_t*>(nul) - src : width;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, width - n);
}
}  // namespace

CVehicleBase::CVehicleBase() {
    std::memset(&m_info, 0, sizeof(m_info));
    std::memset(m_mergedIDNO, 0, sizeof(m_mergedIDNO));
    std::memset(&m_best, 0, sizeof(m_best));
    std::memset(&m_exData, 0, sizeof(m_exData));
    CFactory::NoteCreated(CFactory::kVehicle);
}

CVehicleBase::~CVehicleBase() {
    ClearDevice();
    CFactory::NoteDestroyed(this, CFactory::kVehicle);
}

const CModelRuntimeClass* CVehicleBase::GetRuntimeClass() const { return &kVehicleClass; }

_tagGPSDevInfo* CVehicleBase::GetDeviceInfo() { return &m_info; }

void CVehicleBase::SetDevInfo(const _tagGPSDevInfo* info) {
    if (info == nullptr) return;
    {
        CAutoLock lock(&m_lock);
        // memmove allows `info` to be the vehicle's own record, which GetDeviceInfo hands out by
        // address.
        std::memmove(&m_info, info, sizeof(m_info));
        m_status.UpdateConstsStatus(&m_info);
        // Reads the names just stored, so it must follow the copy; it takes m_lock a second time,
        // which the recursive lock permits.
        UpdateMergedIDNO();
    }
    // Replacing the record drops the long texts, so a caller that sets both sets the record first.
    // UpdateDevInfo gets here with m_lock still held, which keeps the order vehicle lock before
    // text lock.
    ClearVehicleLongStr();
    NoteTextChange(m_textRev);
}

void CVehicleBase::UpdateMergedIDNO() {
    CAutoLock lock(&m_lock);
    // Without a long name the old merged bytes stay in place and just the flag drops, which sends
    // GetVehicleIDNOForChar back to VehiIDNO.
    if (m_info.LongName[0] == 0) {
        m_hasMerged = false;
        return;
    }
    char merged[126];
    std::memcpy(merged, model::IsSvrVerV7() ? m_info.VehiIDNO : m_info.VehiName, 31);
    std::memcpy(merged + 31, m_info.LongName, 94);
    merged[125] = '\0';
    // A base text shorter than 31 bytes ends the merged text by its own NUL.
    std::memcpy(m_mergedIDNO, merged, sizeof(merged));
    m_hasMerged = true;
    NoteTextChange(m_textRev);
}

const char* CVehicleBase::GetVehicleIDNOForChar() const { return m_hasMerged ? m_mergedIDNO : m_info.VehiIDNO; }

// Starts from a copy of the current record, so bytes the device record does not carry keep their
// values. The lock is held from that copy to SetDevInfo; otherwise a replacement made in between
// would be overwritten with older data.
void CVehicleBase::UpdateDevInfo(const _tagGPSDEVDevInfo* info) {
    if (info == nullptr) return;
    CAutoLock lock(&m_lock);
    _tagGPSDevInfo copy = m_info;
    auto* rec = reinterpret_cast<uint8_t*>(&copy);
    const uint8_t* src = info->Bytes;
    namespace d = devinforec;
    CopyTextField(rec + 36, src + d::kName, 32);
    CopyTextField(rec + 106, src + d::kLongName, 94);
    rec[104] = src[d::kChnCount];
    std::memcpy(rec + 84, src + d::kRecordType, 4);
    CopyTextField(rec + 68, src + d::kText68, 16);
    int32_t type;
    std::memcpy(&type, src + d::kRecordType, 4);
    // Types 1 and 3 lay out the name tables differently from byte 232 on; for another type those
    // bytes stay as they were.
    if (type == 1) {
        rec[232] = src[d::kIOCount];
        rec[233] = src[d::kSensorCount];
        // Names sit in 16-byte slots: twelve from 236 end at 427, so the next table starts at 428.
        for (int i = 0; i < 12; ++i) CopyTextField(rec + 236 + 16 * i, src + d::kChnName + 16 * i, 16);
        for (int i = 0; i < 4; ++i) CopyTextField(rec + 428 + 16 * i, src + d::kIOName9 + 16 * i, 16);
        for (int i = 0; i < 8; ++i) CopyTextField(rec + 492 + 16 * i, src + d::kIOName1 + 16 * i, 16);
        for (int i = 0; i < 4; ++i) CopyTextField(rec + 620 + 16 * i, src + d::kSensorName + 16 * i, 16);
        for (int i = 0; i < 7; ++i) CopyTextField(rec + 684 + 16 * i, src + d::kText49 + 16 * i, 16);
        std::memcpy(rec + 822, src + 644, 2);
    } else if (type == 3) {
        // No count bytes here, so the names start at 232 and end at 423; bytes 424 to 487 are left
        // alone.
        for (int i = 0; i < 12; ++i) CopyTextField(rec + 232 + 16 * i, src + d::kChnName + 16 * i, 16);
        for (int i = 0; i < 8; ++i) CopyTextField(rec + 488 + 16 * i, src + d::kIOName1 + 16 * i, 16);
        for (int i = 0; i < 4; ++i) CopyTextField(rec + 616 + 16 * i, src + d::kIOName9 + 16 * i, 16);
        for (int i = 0; i < 4; ++i) CopyTextField(rec + 680 + 16 * i, src + d::kSensorName + 16 * i, 16);
        CopyTextField(rec + 764, src + 628, 16);
        CopyTextField(rec + 780, src + 644, 16);
    }
    std::memcpy(rec + 92, src + d::kGroupID, 4);
    std::memcpy(rec + 96, src + d::kWord96, 4);
    std::memcpy(rec + 100, src + d::kWord100, 4);
    rec[105] = src[d::kByte105];
    std::memcpy(rec + 216, src + d::kService, 4);
    std::memcpy(rec + 220, src + d::kServiceStart, 4);
    SetDevInfo(&copy);
}

int CVehicleBase::GetID() const { return m_info.VehiID; }
int CVehicleBase::GetChnCount() const { return m_info.ChnCount; }
int CVehicleBase::GetLayoutKind() const { return m_info.LayoutKind; }
int CVehicleBase::GetInfoWord88() const { return m_info.Word88; }
int CVehicleBase::GetInfoByte105() const { return m_info.Byte105; }
int CVehicleBase::GetGroup() const { return m_info.GroupID; }
void CVehicleBase::SetGroup(int id) {
    m_info.GroupID = id;
    NoteTextChange(m_textRev);
}
// vehirec::kIOCount counts from the start of the record, while Layout begins at byte 232.
int CVehicleBase::GetIOCount() const { return m_info.Layout[vehirec::kIOCount - 232]; }
int CVehicleBase::HasChannels() const { return GetChnCount() > 0 ? 1 : 0; }
void CVehicleBase::SetProtocol(int protocol) { m_info.Protocol = static_cast<int8_t>(protocol); }
void CVehicleBase::SetAlarm(int alarm) { m_alarm = alarm; }
int CVehicleBase::GetAlarm() const { return m_alarm; }

// Null or empty text removes the entry, so the table holds no empty texts and HasVehicleLongStr
// means there is something to show.
void CVehicleBase::SetVehicleLongStr(int id, const char* text) {
    CAutoLock lock(&m_textLock);
    if (text != nullptr && text[0] != '\0') m_longTexts[id] = text;
    else m_longTexts.erase(id);
    NoteTextChange(m_textRev);
}
std::wstring CVehicleBase::GetVehicleLongStr(int id) {
    std::string bytes;
    {
        CAutoLock lock(&m_textLock);
        auto it = m_longTexts.find(id);
        if (it == m_longTexts.end()) return {};
        bytes = it->second;
    }
    return model::Utf8ToWide(bytes);
}
bool CVehicleBase::HasVehicleLongStr() {
    CAutoLock lock(&m_textLock);
    return !m_longTexts.empty();
}
void CVehicleBase::ClearVehicleLongStr() {
    CAutoLock lock(&m_textLock);
    if (m_longTexts.empty()) return;
    m_longTexts.clear();
    NoteTextChange(m_textRev);
}

namespace {
std::atomic<uint64_t> g_textStamp{0};
std::atomic<uint64_t> g_textEpoch{0};
}  // namespace
uint64_t CVehicleBase::GetTextStamp() { return g_textStamp.load(std::memory_order_acquire); }
uint64_t CVehicleBase::GetTextEpoch() { return g_textEpoch.load(std::memory_order_acquire); }
// The first change gets stamp 1, so 0 means unchanged since construction. Were the epoch moved
// before the stamp, a search could note the new epoch, still see the old revision and not look
// again.
void CVehicleBase::NoteTextChange(std::atomic<uint64_t>& revision) {
    revision.store(g_textStamp.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
    g_textEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// With the vehicle at 12 and its devices at 9 and 15 the result is 15.
uint64_t CVehicleBase::GetTextRevision() {
    CAutoLock lock(&m_lock);
    uint64_t rev = m_textRev.load(std::memory_order_acquire);
    for (CDevBase* d : m_devices)
        if (d) rev = std::max(rev, d->GetTextRevision());
    return rev;
}

void CVehicleBase::CopyFrom(CVehicleBase* other) {
    if (other == nullptr || other == this) return;
    SetDevInfo(other->GetDeviceInfo());
    SetOnline(other->IsOnline());
    _GPSVehicleState state;
    other->GetVehiRunningCopy(state);
    // The state travels in a local copy, so the two vehicles' locks are not nested here.
    UpdateVehiRunning(&state, 1);
    CAutoLock lock(&m_lock);
    m_diskRunStart = other->m_diskRunStart;
    m_diskRunCount = other->m_diskRunCount;
}

// All three masks must admit the vehicle. An online vehicle of kind 3 needs 0x1 in the first and
// 0x10 in the second; with a V7 server and ServiceEnded 2 it also needs 0x400 in the third. A kind
// outside 1 to 4 fails even when every mask bit is set.
int CVehicleBase::IsMatchFilter(int onlineMask, int kindMask, int serviceMask) {
    const int online = IsOnline();
    if (!((online && (onlineMask & 0x1)) || (!online && (onlineMask & 0x10)))) return 0;
    int kindBit;
    switch (GetLayoutKind()) {
    case 1: kindBit = 0x1; break;
    case 2: kindBit = 0x100; break;
    case 3: kindBit = 0x10; break;
    case 4: kindBit = 0x1000; break;
    default: return 0;
    }
    if (!(kindMask & kindBit)) return 0;
    if (!model::IsSvrVerV7()) return (serviceMask & GetServiceStatus()) != 0 ? 1 : 0;
    switch (m_info.ServiceEnded) {
    case 0: return (serviceMask & 0x1) ? 1 : 0;
    case 1: return (serviceMask & 0x200) ? 1 : 0;
    case 2: return (serviceMask & 0x400) ? 1 : 0;
    case 3: return (serviceMask & 0x800) ? 1 : 0;
    default: return 0;
    }
}

int CVehicleBase::IsPeople() const {
    if (!model::IsSupportSvrPeople()) return 0;
    const std::string t = gpsrec::FieldText(m_info, vehirec::kPersonType, 16);
    return t == "4" || t == "5" ? 1 : 0;
}
int CVehicleBase::IsPeopleType5() const {
    if (!model::IsSupportSvrPeople()) return 0;
    return gpsrec::FieldText(m_info, vehirec::kPersonType, 16) == "5" ? 1 : 0;
}
