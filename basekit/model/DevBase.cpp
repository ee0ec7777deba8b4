/*
 * Wraps one device's relation record and its latest status, and answers questions about names,
 * capabilities, online state and filters. SetDevRelationInfo copies in the record and derives the
 * channel and IO sets from it; most getters then read the record, those sets or m_status directly.
 * Names that belong to the vehicle are fetched through FindOwnerVehicle, with the index shifted
 * for a device that is not the main one. CDevMDVR and CDevDvs read further texts from the same
 * record at their own offsets, where the base class returns empty ones.
 */
#include "basekit/model/DevBase.h"

#include <cstdlib>
#include <cstring>

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"

namespace {
const CModelRuntimeClass kDevBaseClass{"CDevBase"};
const CModelRuntimeClass kMdvrClass{"CDevMDVR"};
const CModelRuntimeClass kDvsClass{"CDevDvs"};

// The 8-bit device number, bounded by its field.
std::string IdnoOf(const _tagGPSVehiDevRelation& r) { return gpsrec::FieldText(r.DevIDNO); }
}  // namespace

// The record starts as all zero bytes and the module sets start empty, so the getters have defined
// values to read before SetDevRelationInfo is called. The creation is reported to CFactory, and
// the destructor reports the matching end.
CDevBase::CDevBase() {
    std::memset(&m_info, 0, sizeof(m_info));
    CFactory::NoteCreated(CFactory::kDevice);
}
CDevBase::~CDevBase() { CFactory::NoteDestroyed(this, CFactory::kDevice); }
const CModelRuntimeClass* CDevBase::GetRuntimeClass() const { return &kDevBaseClass; }

// Reads a text field by byte offset and width, so the width must be that of the field in the
// record. Conversion to wide text is left to RecordTextToWide.
std::wstring CDevBase::RecText(std::size_t offset, std::size_t width) const {
    return model::RecordTextToWide(gpsrec::FieldText(m_info, offset, width));
}

// Turns a comma-separated list of numbers into a set: "0,1,3" gives three entries. Repeated
// numbers collapse into one, so the counts taken from these sets are counts of distinct numbers.
void CDevBase::ParseModuleList(const char* list, std::size_t width, std::set<int>& out) {
    out.clear();
    // A list that fills its field may have no terminator, so the search stops at width and the
    // whole field is then taken.
    const void* nul = std::memchr(list, 0, width);
    const std::string text(list, nul ? static_cast<const char*>(nul) - list : width);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        out.insert(platform::ParseInt(std::string_view(item)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Replaces the whole record, including values put there by setters such as SetOnline, SetProtocol
// or SetVehiFixGPS. A null pointer leaves everything as it was.
void CDevBase::SetDevRelationInfo(const _tagGPSVehiDevRelation* info) {
    if (info == nullptr) return;
    // memmove also copes with a source that overlaps m_info, such as the device's own record.
    std::memmove(&m_info, info, sizeof(m_info));
    // The three sets are derived from the record just copied, so they must be rebuilt after the
    // copy and on every replacement.
    ParseModuleList(m_info.ChnList, sizeof(m_info.ChnList), m_chnSet);
    ParseModuleList(m_info.IOInList, sizeof(m_info.IOInList), m_ioInSet);
    ParseModuleList(m_info.IOOutList, sizeof(m_info.IOOutList), m_ioOutSet);
    // Names and texts may differ under the new record, so the text revision is noted and the owner
    // memo's epoch is reset.
    CVehicleBase::NoteTextChange(m_textRev);
    m_ownerMemo.epoch = 0;
}

CVehicleFunc CDevBase::FindOwnerVehicle() const {
    return model::Peers().FindOwnerOfDevice(this);
}

std::wstring CDevBase::GetVehicleName() {
    CVehicleFunc v = FindOwnerVehicle();
    return v.IsValid() ? v.GetData()->GetVehiName() : std::wstring();
}
std::wstring CDevBase::GetDevIDNO() const { return model::AnsiToWide(IdnoOf(m_info)); }
// Points into m_info, so the text changes with the next SetDevRelationInfo and the pointer must
// not outlive the device.
const char* CDevBase::GetDevIDNOForChar() const { return m_info.DevIDNO; }
int CDevBase::GetID() const { return m_info.DevID; }
int CDevBase::GetChnCount() const { return static_cast<int>(m_chnSet.size()); }

// The index counts from 0 within this device, while the vehicle numbers the channels of its
// devices in one run. Without an owner the name is made from a language text and index + 1.
std::wstring CDevBase::GetChnName(int index) {
    CVehicleFunc v = FindOwnerVehicle();
    if (!v.IsValid()) return platform::Format(L"%s%d", model::LangText(10004).c_str(), index + 1);
    int n = index;
    if (!IsMainDevice()) {
        CDevFunc main = v.GetData()->GetMainDevice();
        // Channels of the main device come first: if it has 8, index 2 on this device is the
        // vehicle's channel 10.
        if (main.IsValid()) n += main.GetData()->GetChnCount();
    }
    return v.GetData()->GetChnName(static_cast<unsigned>(n));
}
std::wstring CDevBase::GetSim() const { return RecText(offsetof(_tagGPSVehiDevRelation, Sim), 16); }
int CDevBase::GetDevKind() const { return m_info.DevKind; }
int CDevBase::GetDevWord252() const { return m_info.DevWord252; }
// Uses the same shift as GetChnName, but by the main device's count of IO inputs. Without an owner
// the name is empty.
std::wstring CDevBase::GetIOName(int index) {
    CVehicleFunc v = FindOwnerVehicle();
    if (!v.IsValid()) return {};
    int n = index;
    if (!IsMainDevice()) {
        CDevFunc main = v.GetData()->GetMainDevice();
        if (main.IsValid()) n += main.GetData()->GetIOInCount();
    }
    return v.GetData()->GetIOName(static_cast<unsigned>(n));
}
int CDevBase::GetIOInCount() const { return static_cast<int>(m_ioInSet.size()); }
int CDevBase::GetIOInCount2() const { return GetIOInCount(); }
// The base class has no such fields and returns empty texts up to GetDevText11; CDevMDVR and
// CDevDvs have their own versions of the names they support.
std::wstring CDevBase::GetRecordIOName(int) const { return {}; }
std::wstring CDevBase::GetSensorName(int) const { return {}; }
std::wstring CDevBase::GetDevText7() const { return {}; }
std::wstring CDevBase::GetDevText8() const { return {}; }
std::wstring CDevBase::GetDevText9() const { return {}; }
std::wstring CDevBase::GetDevText10() const { return {}; }
std::wstring CDevBase::GetDevText11() const { return {}; }
std::wstring CDevBase::GetDevText900() const { return RecText(900, 53); }
int CDevBase::UpdateVehiRunning(const _GPSVehicleState* state, int compareTime) {
    return m_status.UpdateVehiRunning(state, compareTime);
}
const _GPSVehicleState* CDevBase::GetVehiRunning() const { return m_status.GetRecord(); }
int CDevBase::IsUpdateVehiRunning() const { return m_status.IsChanged(); }
// The argument is not read: any call clears the changed mark that IsUpdateVehiRunning reports.
void CDevBase::SetUpdateVehiRunning(int) { m_status.ClearChanged(); }
int CDevBase::IsRealRunning() const { return m_status.IsRealRunning(); }
// Returns the same record as GetVehiRunning.
const _GPSVehicleState* CDevBase::GetVehiInitialStatus() const { return m_status.GetRecord(); }
// Changes the local record only, until the next SetDevRelationInfo. The first two values are cut
// to 8 signed bits, so they must lie between -128 and 127.
void CDevBase::SetVehiFixGPS(int a, int b, int c, int d) {
    m_info.FixGps1 = static_cast<int8_t>(a);
    m_info.FixGps2 = static_cast<int8_t>(b);
    m_info.FixGps3 = c;
    m_info.FixGps4 = d;
}
// Returns the address if the peers already have one for the position. Otherwise the position is
// handed over for parsing and the formatted position is returned at once, so a later call may give
// the address instead.
std::wstring CDevBase::GetGPSAddress() {
    // Works on a copy, so the lookup, the parse request and the fallback text all use the same
    // position.
    const _tagGPSVehicleGps gps = GetVehiRunning()->Gps;
    std::wstring address = model::Peers().GetGPSAddressEx(gps.Longitude, gps.Latitude, 1, 0, 1);
    if (!address.empty()) return address;
    model::Peers().AddGPSAddressParseEx(gps.Longitude, gps.Latitude, 0, 1);
    return CGPSStatusParse(gps).FormatGPSToStrEx();
}
int CDevBase::IsOnline() const { return m_info.Online; }
std::wstring CDevBase::GetOnlineText() const { return model::LangText(IsOnline() ? 20012 : 19994); }
// An online device counts as current whatever the time in its status record; the date matters only
// when it is offline.
int CDevBase::IsGpsToday() const {
    if (IsOnline()) return 1;
    return IsGpsTodayAt(model::NowLocal());
}
// Takes the time from the caller, so a pass over many devices can test them all against one
// moment.
int CDevBase::IsGpsTodayAt(const model::LocalTime& now) const {
    if (IsOnline()) return 1;
    const _tagGPSTime t = GetVehiRunning()->Gps.Time;
    // The record holds the year without its century: 24 stands for 2024.
    return static_cast<int>(t.Year) + 2000 == now.year && static_cast<int>(t.Month) == now.month &&
                   static_cast<int>(t.Day) == now.day ? 1 : 0;
}
int CDevBase::IsGpsThisMonth() const {
    if (IsOnline()) return 1;
    const _tagGPSTime t = GetVehiRunning()->Gps.Time;
    const model::LocalTime now = model::NowLocal();
    return static_cast<int>(t.Year) + 2000 == now.year && static_cast<int>(t.Month) == now.month ? 1 : 0;
}
void CDevBase::SetOnline(int online) { m_info.Online = online; }
int CDevBase::IsDiskAlarm(std::wstring&) const { return 0; }
// A device can be lost only if it is offline and has real status data. The hour limit comes from
// configuration item 67, and a limit of 0 or less turns the check off.
int CDevBase::IsLost() const {
    if (IsOnline() || !IsRealRunning()) return 0;
    const int hours = model::ReadIniInt(67);
    if (hours <= 0) return 0;
    return IsLostAt(model::NowLocal(), hours);
}
// Repeats the checks of IsLost because it can be called directly with a given time and limit.
int CDevBase::IsLostAt(const model::LocalTime& now, int hours) const {
    if (hours <= 0 || IsOnline() || !IsRealRunning()) return 0;
    // The GPS time is converted to local time first, so that both sides of the subtraction are on
    // the same clock.
    const int64_t age = model::CalendarSeconds(now) -
                        model::CalendarSeconds(model::GpsToLocal(GetVehiRunning()->Gps.Time));
    // The limit itself is not yet lost: with 24 hours, an age of 86400 seconds gives 0 and 86401
    // gives 1. The product is formed in 64 bits so that a large hour count does not overflow.
    return age > static_cast<int64_t>(hours) * 3600 ? 1 : 0;
}
// Item 67 is in hours and GetLostInfoEx takes minutes, so a setting of 2 is passed on as 120.
int CDevBase::GetLostInfo(_tagGPSTime& time, int& seconds) const {
    return GetLostInfoEx(time, seconds, model::ReadIniInt(67) * 60);
}
// The return value says whether the limit is exceeded, but time and seconds are filled in for any
// offline device with real data, even when the result is 0. For an online device, or one without
// such data, they stay untouched.
int CDevBase::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) const {
    if (!IsRealRunning() || IsOnline()) return 0;
    const _tagGPSTime t = GetVehiRunning()->Gps.Time;
    const int64_t age = model::CalendarSeconds(model::NowLocal()) - model::CalendarSeconds(model::GpsToLocal(t));
    seconds = static_cast<int>(age);
    time = t;
    // A limit of 0 minutes never reports the device as lost.
    return minutes != 0 && static_cast<int64_t>(minutes) * 60 < age ? 1 : 0;
}
int CDevBase::GetConstsStatus() const { return m_status.GetConstsStatus(); }
void CDevBase::GetConstsStatus(int& status, int& days) const { m_status.GetConstsStatus(status, days); }
int CDevBase::IsConstsEnd() const { return m_status.IsConstsEnd(); }
void CDevBase::SetAlarm(int alarm) { m_alarm = alarm; }
int CDevBase::GetAlarm() const { return m_alarm; }
int CDevBase::GetProtocol() const { return m_info.Protocol; }
int CDevBase::IsProtocol1() const { return m_info.Protocol == 1 ? 1 : 0; }
int CDevBase::IsProtocol6() const { return m_info.Protocol == 6 ? 1 : 0; }
int CDevBase::GetFactoryType() const { return m_info.FactoryType; }
void CDevBase::SetFactoryType(char type) { m_info.FactoryType = static_cast<int8_t>(type); }
int CDevBase::GetFactoryDevType() const { return m_info.FactoryDevType; }
void CDevBase::SetFactoryDevType(char type) { m_info.FactoryDevType = static_cast<int8_t>(type); }
int CDevBase::IsFactory1() const { return FactoryTest(1); }
int CDevBase::IsFactory2() const { return FactoryTest(2); }
int CDevBase::IsFactory3() const { return FactoryTest(3); }
int CDevBase::IsFactory4() const { return FactoryTest(4); }
int CDevBase::IsFactory5() const { return FactoryTest(5); }
int CDevBase::IsFactory6() const { return FactoryTest(6); }
int CDevBase::IsFactory7() const { return FactoryTest(7); }
int CDevBase::IsFactory8() const { return FactoryTest(8); }
int CDevBase::IsFactory9() const { return FactoryTest(9); }
int CDevBase::IsFactory10() const { return FactoryTest(10); }
int CDevBase::IsFactory11() const { return FactoryTest(11); }
int CDevBase::IsFactory12() const { return FactoryTest(12); }
int CDevBase::IsFactory13() const { return FactoryTest(13); }
int CDevBase::IsFactory14() const { return FactoryTest(14); }
int CDevBase::IsFactory16() const { return FactoryTest(16); }
int CDevBase::IsFactory17() const { return FactoryTest(17); }
int CDevBase::IsFactory18() const { return FactoryTest(18); }
int CDevBase::IsFactory20() const { return FactoryTest(20); }
int CDevBase::IsFactory21() const { return FactoryTest(21); }
int CDevBase::IsFactory22() const { return FactoryTest(22); }
int CDevBase::IsFactory24() const { return FactoryTest(24); }
// Needs both protocol 6 and one of the listed factory types; the conditional operator binds last,
// so it applies to the whole test.
int CDevBase::IsJT808Factory() const {
    const int f = m_info.FactoryType;
    return IsProtocol6() && (f == 6 || f == 21 || f == 23 || f == 26 || f == 27) ? 1 : 0;
}
int CDevBase::IsJT808DevType3() const { return IsProtocol6() && m_info.FactoryDevType == 3 ? 1 : 0; }
int CDevBase::IsJT808Factory23() const { return IsProtocol6() && m_info.FactoryType == 23 ? 1 : 0; }
// Wider than IsJT808Factory: protocol 6 is enough by itself, and under another protocol one of
// these factory tests can still pass.
int CDevBase::IsJT808Like() const {
    return IsProtocol6() || IsFactory9() || IsFactory16() || IsFactory17() || IsFactory21() || IsFactory22() ||
                   IsFactory24() || m_info.FactoryType == 27 ? 1 : 0;
}
int CDevBase::IsOwnerPeopleType5() {
    CVehicleFunc v = FindOwnerVehicle();
    return v.IsValid() ? v.GetData()->IsPeopleType5() : 0;
}
// Protocol 1 passes without a capability check, while protocol 6 also needs IsCap0 and a listed
// factory type. The list differs from the one in IsJT808Factory: it has 20 and 24 but not 27.
int CDevBase::IsProtocol1OrMediaJT808() const {
    if (IsProtocol1()) return 1;
    const int f = m_info.FactoryType;
    return IsProtocol6() && IsCap0() && (f == 6 || f == 20 || f == 21 || f == 23 || f == 24 || f == 26) ? 1 : 0;
}
void CDevBase::SetProtocol(int protocol) { m_info.Protocol = static_cast<int8_t>(protocol); }
const char* CDevBase::GetIDNOForChar() const { return m_info.DevIDNO; }
const char* CDevBase::GetSimForChar() const { return m_info.Sim; }
int CDevBase::IsMainDevice() const { return m_info.MainFlag != 0 ? 1 : 0; }
// Capabilities 0, 5, 6 and 8 are read from their bits only with a V7 server; otherwise they count
// as present.
int CDevBase::IsCap0() const { return model::IsSvrVerV7() ? CapBit(0) : 1; }
int CDevBase::IsCap5() const { return model::IsSvrVerV7() ? CapBit(5) : 1; }
int CDevBase::IsCap6() const { return model::IsSvrVerV7() ? CapBit(6) : 1; }
int CDevBase::IsCap8() const { return model::IsSvrVerV7() ? CapBit(8) : 1; }
// Read straight from the bit whatever the server version, so a clear bit means absent.
int CDevBase::IsCap3() const { return CapBit(3); }
int CDevBase::IsCap1() const { return CapBit(1); }
int CDevBase::IsCap2() const { return CapBit(2); }
int CDevBase::IsCap4() const { return CapBit(4); }
// Without a V7 server this falls back to bit 0 itself, not to IsCap0. With that bit clear, IsCap0
// then returns 1 and IsCap7 returns 0.
int CDevBase::IsCap7() const { return model::IsSvrVerV7() ? CapBit(7) : CapBit(0); }
// Tests for a module number, not a position: with the list "0,2" the count is 2, number 2 exists
// and number 1 does not.
int CDevBase::IsExistMoudleChn(unsigned n) const { return m_chnSet.count(static_cast<int>(n)) ? 1 : 0; }
int CDevBase::IsExistMoudleIOIn(unsigned n) const { return m_ioInSet.count(static_cast<int>(n)) ? 1 : 0; }
int CDevBase::IsExistMoudleIOOut(unsigned n) const { return m_ioOutSet.count(static_cast<int>(n)) ? 1 : 0; }
int CDevBase::IsCap9() const { return CapBit(9); }
int CDevBase::IsCap10() const { return CapBit(10); }
int CDevBase::IsExistMoudleOilExpand100() const { return CapBit(14); }
std::wstring CDevBase::GetExtraTextA() const { return {}; }
std::wstring CDevBase::GetExtraTextB() const { return {}; }

// Goes through the named methods rather than the raw bits, so that their server version rules
// apply here too. Numbers without a case, such as 11 to 13, give 0.
int CDevBase::CapTest(int k) const {
    switch (k) {
    case 0: return IsCap0();
    case 1: return IsCap1();
    case 2: return IsCap2();
    case 3: return IsCap3();
    case 4: return IsCap4();
    case 5: return IsCap5();
    case 6: return IsCap6();
    case 7: return IsCap7();
    case 8: return IsCap8();
    case 9: return IsCap9();
    case 10: return IsCap10();
    case 14: return IsExistMoudleOilExpand100();
    default: return 0;
    }
}

void CDevBase::SetIPPort(int address, int port) {
    const uint32_t a = static_cast<uint32_t>(address);
    // The lowest byte is printed first: 0x04030201 gives the parts 1, 2, 3 and 4 in that order.
    // The unsigned copy keeps the shifts free of sign bits.
    m_ipText = platform::Format(L"%u.%u.%u.%u", a & 0xFFu, (a >> 8) & 0xFFu, (a >> 16) & 0xFFu, (a >> 24) & 0xFFu);
    m_port = port;
}
// Kinds 14 and 15 set and clear a bit in the first word, 16 and 17 in the second; other kinds
// change nothing.
void CDevBase::SetPTZStatus(int kind, int bit) {
    // Masking with 31 keeps the shift valid for a 32-bit word, so bit 33 addresses bit 1.
    // GetPTZStatus masks the same way and thus reads the bit that was written.
    const uint32_t mask = 1u << (bit & 31);
    switch (kind) {
    case 14: m_statusBitsA |= mask; break;
    case 15: m_statusBitsA &= ~mask; break;
    case 16: m_statusBitsB |= mask; break;
    case 17: m_statusBitsB &= ~mask; break;
    default: break;
    }
}
int CDevBase::GetPTZStatus(int which, int bit) const {
    if (which == 0) return (m_statusBitsA >> (bit & 31)) & 1u;
    if (which == 1) return (m_statusBitsB >> (bit & 31)) & 1u;
    return 0;
}
// The sense is inverted: a set bit gives 0. With a V7 server and the value 4, channel 2 gives 0
// and channel 0 gives 1; with other servers the result is 1 for every channel.
int CDevBase::IsChannelStatus(int n) const {
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(m_info.ChnStatus));
    return model::IsSvrVerV7() && ((bits >> (n & 31)) & 1u) ? 0 : 1;
}
int CDevBase::IsChannelPTZStatus(int n) const {
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(m_info.ChnPtzStatus));
    return model::IsSvrVerV7() && ((bits >> (n & 31)) & 1u) ? 0 : 1;
}
int CDevBase::IsFlowOverLimit() const {
    const uint32_t s2 = GetVehiRunning()->Gps.Status2;
    // Either bit 9 or bit 11 of Status2 is enough.
    return (s2 & (1u << 9)) ? 1 : ((s2 >> 11) & 1u);
}
// Checks the capability first, so reason 1 takes precedence over 2. On success reason is not
// written, so the caller should read it only when the result is 0.
int CDevBase::IsEnableOpenVedio(int& reason) const {
    if (!IsCap0()) {
        reason = 1;
        return 0;
    }
    const int net = gpsrec::NetworkType(GetVehiRunning()->Gps);
    // The flow limit blocks video only for network types 0 and 3, and only while configuration
    // item 91 is set.
    if ((net == 0 || net == 3) && model::ReadIniInt(91) != 0 && IsFlowOverLimit() == 1) {
        reason = 2;
        return 0;
    }
    return 1;
}
std::wstring CDevBase::GetGpsTimeText() const { return model::FormatGpsTimeText(GetVehiRunning()->Gps.Time); }
// Flag 0x1 accepts online devices and 0x10 offline ones; 0x11 accepts both and 0 neither.
int CDevBase::IsMatchOnline(int flags) const {
    return (IsOnline() && (flags & 0x1)) || (!IsOnline() && (flags & 0x10)) ? 1 : 0;
}
// The flags do not follow the order of the kinds: kind 3 has 0x10 and kind 2 has 0x100. A filter
// of 0x101 therefore accepts kinds 1 and 2.
int CDevBase::IsMatchDevKind(int flags) const {
    switch (m_info.DevKind) {
    case 1: return (flags & 0x1) ? 1 : 0;
    case 3: return (flags & 0x10) ? 1 : 0;
    case 2: return (flags & 0x100) ? 1 : 0;
    case 4: return (flags & 0x1000) ? 1 : 0;
    default: return 0;
    }
}
int CDevBase::IsMatchConstsStatus(int mask) const { return (mask & GetConstsStatus()) != 0 ? 1 : 0; }
// All three filters must match, so a 0 in any of them rejects every device.
int CDevBase::IsMatchFilter(int online, int kind, int consts) const {
    return IsMatchOnline(online) && IsMatchDevKind(kind) && IsMatchConstsStatus(consts) ? 1 : 0;
}
std::wstring CDevBase::GetMobileStateAText() const {
    // The devrec constants are offsets from the start of the record, so 276 is subtracted to index
    // into Variant. Values other than 1 and 2 give an empty text.
    const uint8_t v = m_info.Variant[devrec::kMobileStateA - 276];
    return v == 1 ? model::LangText(20062) : v == 2 ? model::LangText(20063) : std::wstring();
}
std::wstring CDevBase::GetMobileText1() const { return RecText(devrec::kMobileText1, devrec::kMobileText1Width); }
std::wstring CDevBase::GetMobileText2() const { return RecText(devrec::kMobileText2, devrec::kMobileText2Width); }
std::wstring CDevBase::GetMobileText3() const { return RecText(devrec::kMobileText3, devrec::kMobileText3Width); }
std::wstring CDevBase::GetMobileStateBText() const {
    const int32_t v = gpsrec::ReadAt<int32_t>(m_info, devrec::kMobileStateB);
    return v == 1 ? model::LangText(20061) : v == 2 ? model::LangText(20060) : std::wstring();
}

// Recorder.
const CModelRuntimeClass* CDevMDVR::GetRuntimeClass() const { return &kMdvrClass; }
// The twelve names lie in two blocks, 0 to 7 and 8 to 11, so index 9 is the second entry of the
// second block. An empty name or an index out of range gets a label numbered from 1, here "IO_
// 10".
std::wstring CDevMDVR::GetRecordIOName(int index) const {
    std::wstring name;
    if (index >= 0 && index < 8) name = RecText(devrec::kMdvrIOName1 + 16 * index, 16);
    else if (index >= 8 && index <= 11) name = RecText(devrec::kMdvrIOName9 + 16 * (index - 8), 16);
    if (name.empty()) name = platform::Format(L"%s %d", L"IO_", index + 1);
    return name;
}
std::wstring CDevMDVR::GetSensorName(int index) const {
    std::wstring name;
    const int count = gpsrec::ReadAt<uint8_t>(m_info, devrec::kMdvrSensorCount);
    // The index must be below both the four slots of the record and the count the record gives.
    // With a count of 2, index 2 gets the general label with number 3.
    if (index >= 0 && index < 4 && index < count) name = RecText(devrec::kMdvrSensorName + 16 * index, 16);
    if (name.empty()) name = platform::Format(L"%s%d", model::LangText(39600).c_str(), index + 1);
    return name;
}
// Texts 7 to 10 are four 16-byte fields in a row, at 0, 16, 32 and 48 bytes from kMdvrText7.
std::wstring CDevMDVR::GetDevText7() const { return RecText(devrec::kMdvrText7, 16); }
std::wstring CDevMDVR::GetDevText8() const { return RecText(devrec::kMdvrText7 + 16, 16); }
std::wstring CDevMDVR::GetDevText9() const { return RecText(devrec::kMdvrText7 + 32, 16); }
std::wstring CDevMDVR::GetDevText10() const { return RecText(devrec::kMdvrText7 + 48, 16); }
// With an old server this is the same field as GetDevText10; otherwise it is a separate, wider
// one.
std::wstring CDevMDVR::GetDevText11() const {
    // New servers send the 74-byte text at 792 in UTF-8 like every other record text.
    if (model::IsVersionOld()) return RecText(devrec::kMdvrText7 + 48, 16);
    return RecText(devrec::kMdvrText11New, devrec::kMdvrText11NewWidth);
}
std::wstring CDevMDVR::GetExtraTextA() const { return RecText(devrec::kMdvrExtraA, 16); }
std::wstring CDevMDVR::GetExtraTextB() const { return RecText(devrec::kMdvrExtraB, 16); }

// DVS.
const CModelRuntimeClass* CDevDvs::GetRuntimeClass() const { return &kDvsClass; }
std::wstring CDevDvs::GetRecordIOName(int index) const {
    std::wstring name;
    // Unlike in CDevMDVR, the twelve names form one block here, and the fallback label is written
    // differently: index 9 gives "IO_10".
    if (index >= 0 && index < 12) name = RecText(devrec::kDvsIOName1 + 16 * index, 16);
    if (name.empty()) name = platform::Format(L"%s_%d", L"IO", index + 1);
    return name;
}
// Follows the same rule as the recorder's version, with the count and the names at this class's
// own offsets.
std::wstring CDevDvs::GetSensorName(int index) const {
    std::wstring name;
    const int count = gpsrec::ReadAt<uint8_t>(m_info, devrec::kDvsSensorCount);
    if (index >= 0 && index < 4 && index < count) name = RecText(devrec::kDvsSensorName + 16 * index, 16);
    if (name.empty()) name = platform::Format(L"%s%d", model::LangText(39600).c_str(), index + 1);
    return name;
}
std::wstring CDevDvs::GetExtraTextA() const { return RecText(devrec::kDvsExtraA, 16); }
std::wstring CDevDvs::GetExtraTextB() const { return RecText(devrec::kDvsExtraB, 16); }
