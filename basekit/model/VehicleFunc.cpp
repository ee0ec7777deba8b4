/*
 * Gives callers a handle-style front to a vehicle: most calls pass straight to the CVehicleBase
 * behind m_pVehicle, and without a vehicle they do nothing or return a zero, null or empty value.
 * On top of these forwards, GetDevStr, GetDevInt and GetDevInfo translate numeric ids into texts,
 * numbers and device handles. The text searches and the multi-parameter checks are built on
 * GetDevStr and GetDevInt, so an id added there becomes available to them too. Locking and device
 * selection stay in the vehicle.
 */
#include "basekit/model/VehicleFunc.h"

#include <cstring>
#include <cwctype>

#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

namespace {
// GetVehiGps returns a reference, so the answer without a vehicle needs an object that outlives
// the call. It is shared by all such calls and constant.
const _tagGPSVehicleGps kZeroGps{};

// Copies a device list into a new[] array that the caller must free; the pointers in it carry no
// added references. count is always set, but *out is left untouched for an empty list, so callers
// should preset it or check count first.
void CopyOut(const std::vector<CDevBase*>& list, CDevBase*** out, int& count) {
    count = static_cast<int>(list.size());
    if (count == 0 || out == nullptr) return;
    CDevBase** array = new CDevBase*[list.size()];
    for (std::size_t i = 0; i < list.size(); ++i) array[i] = list[i];
    *out = array;
}

// The comparison is case-sensitive, and an empty needle would be found at position 0. The callers
// below settle null and empty needles before they get here.
int Contains(const std::wstring& hay, const wchar_t* needle) {
    return hay.find(needle) != std::wstring::npos ? 1 : 0;
}
}  // namespace

void CVehicleFunc::ReleaseLast(CVehicleBase* vehicle) { CFactory::GetInstance()->DeleteVehicleObject(vehicle); }

// Short name for the vehicle pointer, used in the forwards below and undefined at the end. Each
// forward must test it, because the handle may hold no vehicle.
#define V m_pVehicle
// Without a vehicle both outputs keep the values they had, so the caller has to initialise them.
void CVehicleFunc::GetConstsStatus(int& status, int& days) const {
    if (V) V->GetConstsStatus(status, days);
}
int CVehicleFunc::GetID() const { return V ? V->GetID() : 0; }
_tagGPSDevInfo* CVehicleFunc::GetDeviceInfo() const { return V ? V->GetDeviceInfo() : nullptr; }
void CVehicleFunc::SetDevInfo(const _tagGPSDevInfo* info) { if (V) V->SetDevInfo(info); }
void CVehicleFunc::UpdateDevInfo(const _tagGPSDEVDevInfo* info) { if (V) V->UpdateDevInfo(info); }
void CVehicleFunc::SetOnline(int online) { if (V) V->SetOnline(online); }
void CVehicleFunc::SetGroup(int id) { if (V) V->SetGroup(id); }
void CVehicleFunc::SetProtocol(int protocol) { if (V) V->SetProtocol(protocol); }
int CVehicleFunc::UpdateVehiRunning(const _GPSVehicleState* state, int compareTime) {
    return V ? V->UpdateVehiRunning(state, compareTime) : 0;
}
const _GPSVehicleState* CVehicleFunc::GetVehiRunning() const { return V ? V->GetVehiRunning() : nullptr; }
const _tagGPSVehicleGps& CVehicleFunc::GetVehiGps() const { return V ? V->GetVehiGps() : kZeroGps; }
// A result of 0 without a vehicle also means that out was not written.
int CVehicleFunc::GetVehiMapRunning(_GPSVehicleState* out) const { return V ? V->GetVehiMapRunning(out) : 0; }
_tagGPSTime CVehicleFunc::GetVehiTime() const { return V ? V->GetVehiTime() : _tagGPSTime{}; }
void CVehicleFunc::SetUpdateVehiRunning(int v) { if (V) V->SetUpdateVehiRunning(v); }
const _GPSVehicleState* CVehicleFunc::GetVehiInitialStatus() const { return V ? V->GetVehiInitialStatus() : nullptr; }
void CVehicleFunc::SetVehiFixGPS(int a, int b, int c, int d) { if (V) V->SetVehiFixGPS(a, b, c, d); }
void CVehicleFunc::SetAlarm(int alarm) { if (V) V->SetAlarm(alarm); }
void CVehicleFunc::SetGPSAddress(const std::wstring& text) { if (V) V->SetGPSAddress(text); }
void CVehicleFunc::SetGPSCity(const std::wstring& text) { if (V) V->SetGPSCity(text); }
void CVehicleFunc::SetParseAddressState(int state) { if (V) V->SetParseAddressState(state); }
void CVehicleFunc::SetParseAddressSuc(int success) { if (V) V->SetParseAddressSuc(success); }
void CVehicleFunc::SetParseAddressGps(int lng, int lat) { if (V) V->SetParseAddressGps(lng, lat); }
bool CVehicleFunc::IsParseAddressGpsSame(int lng, int lat) const { return V && V->IsParseAddressGpsSame(lng, lat); }
int CVehicleFunc::IsDiskAlarm(std::wstring& text) const { return V ? V->IsDiskAlarm(text) : 0; }
int CVehicleFunc::IsNoRecord(std::wstring& text) const { return V ? V->IsNoRecord(text) : 0; }
// Without a vehicle the result is 0, and time and seconds keep the caller's values.
int CVehicleFunc::GetLostInfo(_tagGPSTime& time, int& seconds) const { return V ? V->GetLostInfo(time, seconds) : 0; }
void CVehicleFunc::SetEleDeclaration(const std::wstring& t) { if (V) V->SetEleDeclaration(t); }
void CVehicleFunc::SetDriverNameEx(const std::wstring& t) { if (V) V->SetDriverNameEx(t); }
void CVehicleFunc::SetDriverID(const std::wstring& t) { if (V) V->SetDriverID(t); }
void CVehicleFunc::SetLicense(const std::wstring& t) { if (V) V->SetLicense(t); }
void CVehicleFunc::SetOrgName(const std::wstring& t) { if (V) V->SetOrgName(t); }
_tagGPSVehicleStateExDataAlarm CVehicleFunc::GetGPSVehicleStateExData() const {
    return V ? V->GetGPSVehicleStateExData() : _tagGPSVehicleStateExDataAlarm{};
}
void CVehicleFunc::SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& d) {
    if (V) V->SetGPSVehicleStateExData(d);
}
char* CVehicleFunc::GetVehicleIDNOForChar() const {
    // The cast only drops const to fit the return type; callers should treat the text as
    // read-only.
    return V ? const_cast<char*>(V->GetVehicleIDNOForChar()) : nullptr;
}
void CVehicleFunc::AddDevice(CDevBase* dev) { if (V) V->AddDevice(dev); }
void CVehicleFunc::ClearDevice() { if (V) V->ClearDevice(); }
CDevFunc CVehicleFunc::GetDevice(const char* idno) const { return V ? V->GetDevice(idno) : CDevFunc(); }
CDevFunc CVehicleFunc::GetOtherInTwoDev(CDevBase* dev) const { return V ? V->GetOtherInTwoDev(dev) : CDevFunc(); }
char* CVehicleFunc::GetMainDevIDNO() const { return V ? V->GetMainDevIDNO() : nullptr; }
void CVehicleFunc::SetVehiState(int state) { if (V) V->SetVehiState(state); }
void CVehicleFunc::SetIOStatusAlarm(int alarm) { if (V) V->SetIOStatusAlarm(alarm); }
int CVehicleFunc::IsExistMoudleChn(unsigned n) const { return V ? V->IsExistMoudleChn(n) : 0; }
int CVehicleFunc::IsExistMoudleIOIn(unsigned n) const { return V ? V->IsExistMoudleIOIn(n) : 0; }
int CVehicleFunc::IsExistMoudleIOOut(unsigned n) const { return V ? V->IsExistMoudleIOOut(n) : 0; }
// Two cases give 0 here: without a vehicle reason is left as it was, while a vehicle that has no
// device with capability 0 sets it to 1.
int CVehicleFunc::IsEnableOpenVedio(int& reason) const { return V ? V->IsEnableOpenVedio(reason) : 0; }
// Returns the vehicle's packed 32-byte records viewed as _tagGPSDeviceIDNO, so that struct must
// keep this layout. The memory was allocated as a char array and belongs to the caller. Without a
// vehicle neither count nor *out is written.
void CVehicleFunc::GetAllDevIDNO(_tagGPSDeviceIDNO** out, int& count) const {
    if (!V) return;
    char* raw = nullptr;
    // A null out is passed on as null, so the vehicle reports the count without allocating an
    // array.
    V->GetAllDevIDNO(out ? &raw : nullptr, count);
    if (out) *out = reinterpret_cast<_tagGPSDeviceIDNO*>(raw);
}
// No vehicle gives 0 here, whereas a vehicle without a device for the channel gives 1. The PTZ
// variant differs in the same way.
int CVehicleFunc::IsChannelStatus(int n) const { return V ? V->IsChannelStatus(n) : 0; }
int CVehicleFunc::IsChannelPTZStatus(int n) const { return V ? V->IsChannelPTZStatus(n) : 0; }
void CVehicleFunc::FormatCostsStatus(std::wstring& text) const { if (V) V->FormatCostsStatus(text); }
std::wstring CVehicleFunc::GetLinesOperation() const { return V ? V->GetLinesOperation() : std::wstring(); }
void CVehicleFunc::SetMonthOnlineStatus(int status) { if (V) V->SetMonthOnlineStatus(status); }
void CVehicleFunc::SetVehicleLongStr(int id, const char* text) { if (V) V->SetVehicleLongStr(id, text); }
int CVehicleFunc::GetInstallFlag() const { return V ? V->GetInstallFlag() : 0; }
void CVehicleFunc::SetInstallFlag(int flag) { if (V) V->SetInstallFlag(flag); }

// Without a vehicle count is not written either, so callers must set it to 0 beforehand. GetDevTTS
// behaves the same.
void CVehicleFunc::GetDevList(CDevBase*** out, int& count) const {
    if (V) CopyOut(V->GetDevList(), out, count);
}
void CVehicleFunc::GetDevTTS(CDevBase*** out, int& count) const {
    if (V) CopyOut(V->GetDevTTS(), out, count);
}

// Tests whether the text for id contains the given text, with case respected. A null or empty
// search text matches anything, even without a vehicle, so an unused filter lets all entries
// through.
int CVehicleFunc::IsExistStr(const wchar_t* text, int id, long index) const {
    if (text == nullptr || text[0] == L'\0') return 1;
    return Contains(GetDevStr(id, index), text);
}
// Only the vehicle's text is lowered, so the caller must pass the search text in lower case
// already: "ab" finds "AB12", but "AB" does not. The change is made on the string GetDevStr
// returned by value, not on the vehicle's own data.
int CVehicleFunc::IsExistLowerStr(const wchar_t* text, int id, long index) const {
    if (text == nullptr || text[0] == L'\0') return 1;
    std::wstring s = GetDevStr(id, index);
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return Contains(s, text);
}
// Mirror of IsExistLowerStr: the search text must already be in upper case.
int CVehicleFunc::IsExistUpperStr(const wchar_t* text, int id, long index) const {
    if (text == nullptr || text[0] == L'\0') return 1;
    std::wstring s = GetDevStr(id, index);
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return Contains(s, text);
}
// Returns 1 as soon as one listed id has the value 0. Ids of 0 are skipped as unused entries, and
// a null array gives 0. Unknown ids, and any id without a vehicle, read as 0 in GetDevInt and
// therefore count as a hit.
int CVehicleFunc::CheckMutliParamExistZero(const int* ids, int n) const {
    for (int i = 0; ids && i < n; ++i)
        if (ids[i] != 0 && GetDevInt(ids[i]) == 0) return 1;
    return 0;
}
// This is not the negation of CheckMutliParamExistZero: if two ids have the values 4 and 0, both
// checks return 1.
int CVehicleFunc::CheckMutliParamExistNonZero(const int* ids, int n) const {
    for (int i = 0; ids && i < n; ++i)
        if (ids[i] != 0 && GetDevInt(ids[i]) != 0) return 1;
    return 0;
}

// Looks up a text by id; unknown ids and a missing vehicle give an empty string. The meaning of
// index depends on the id: an item number for 3, 6 and 7, a device pointer for 28 and another text
// id for 34. The remaining ids ignore it.
std::wstring CVehicleFunc::GetDevStr(int id, long index) const {
    if (!V) return {};
    // A negative index wraps to a very large unsigned number before it reaches the name getters.
    const unsigned u = static_cast<unsigned>(index);
    switch (id) {
    case 1: return V->GetVehiName();
    case 2: return V->GetMainDevIDNOText();
    case 3: return V->GetChnName(u);
    case 4: return V->GetMainDevSim();
    case 5: return V->GetInfoText68();
    case 6: return V->GetIOName(u);
    case 7: return V->GetSensorName(u);
    case 8: return V->GetLongText54();
    case 9: return V->GetLongText55();
    case 10: return V->GetVehiTimeText();
    case 11: return V->GetGPSAddress();
    case 12: return V->GetGPSCity();
    case 13: return V->GetLongText49();
    case 14: return V->GetLongText50();
    case 15: return V->GetLongText51();
    case 16: return V->GetLongText52();
    case 17: return V->GetLongText53();
    case 18: return V->GetEleDeclaration();
    case 19: return V->GetDriverNameEx();
    case 20: return V->GetDriverID();
    case 21: return V->GetLicense();
    case 22: return V->GetOrgName();
    case 23: return V->GetNameWithDevices();
    case 24: return V->GetOnlineText();
    case 25: return V->GetStateText();
    case 26: return V->GetColorText();
    case 27: return V->GetNameWithColor();
    case 28: {
        // The index carries a device of this vehicle (0: the main device); a
        // pointer that is not one of its devices names the main device.
        CDevBase* dev = reinterpret_cast<CDevBase*>(index);
        if (dev != nullptr) {
            bool listed = false;
            // The returned handles live until the loop ends. Only addresses are compared, so a
            // pointer that is not in the list is never dereferenced here.
            for (const CDevFunc& d : V->GetDevHandles()) listed = listed || d.GetData() == dev;
            if (!listed) dev = nullptr;
        }
        return V->GetNameWithDevice(dev);
    }
    case 29: return V->GetServiceStateText();
    case 30: return V->GetAllDevIDNOText();
    case 31: return V->GetCompanyName();
    case 32: return V->GetGroupName();
    case 33: return V->GetSpeedDirectionText();
    case 34: {
        // Index 0 gives the lines text alone, and any other index names a text to put before it.
        // Index 1, for instance, combines the vehicle name with the lines text, using a space as
        // separator. Both inner calls pass index 0, so even index 34 recurses only one level.
        if (index == 0) return V->GetLinesOperation();
        std::wstring text = GetDevStr(static_cast<int>(index), 0);
        model::AddStringStatus(text, GetDevStr(34, 0), L" ");
        return text;
    }
    case 36: case 38: case 40: case 42: {
        // Even ids from 36 to 42 map to install bits 0 to 3 and long strings 1005 to 1008. Id 40
        // gives bit 2, so with an install flag of 4 it returns string 1007; if the bit is clear
        // the text is empty.
        const int bit = (id - 36) / 2;
        return (V->GetInstallFlag() >> bit) & 1 ? V->GetVehicleLongStr(1005 + bit) : std::wstring();
    }
    case 37: case 39: case 41: case 43: {
        // Odd ids test the same bit as the even id before them but read strings 1001 to 1004. Id
        // 41 gives bit 2 and string 1003.
        const int bit = (id - 37) / 2;
        return (V->GetInstallFlag() >> bit) & 1 ? V->GetVehicleLongStr(1001 + bit) : std::wstring();
    }
    case 44: return V->GetInstallTextsB();
    case 45: return V->GetInstallTextsA();
    case 46: return V->GetLongText56();
    default: return {};
    }
}

// Numeric counterpart of GetDevStr with its own numbering, so the same id means something
// different in each. Ids 13 and 51 have no case and give 0, as unknown ids and a missing vehicle
// do; a 0 therefore does not prove that the property exists. Each call queries the vehicle again,
// so consecutive ids may reflect different moments.
int CVehicleFunc::GetDevInt(int id) const {
    if (!V) return 0;
    switch (id) {
    case 1: return V->GetID();
    case 2: return V->GetChnCount();
    case 3: return V->GetLayoutKind();
    case 4: return V->GetInfoWord88();
    case 5: return V->GetInfoByte105();
    case 6: return V->GetGroup();
    case 7: return V->GetIOCount();
    case 8: return V->GetAlarm();
    case 9: return V->IsParseAddressOk();
    case 10: return V->GetServiceStatus();
    case 11: return V->GetMainDevID();
    case 12: return V->GetDevCount();
    case 14: return V->IsAllDevSameCap0();
    case 15: return V->GetMainDevProtocol();
    case 16: return V->GetMainDevFactoryType();
    case 17: return V->IsOnline();
    case 18: return V->IsMainDevFactory1();
    case 19: return V->IsMainDevFactory2();
    case 20: return V->IsMainDevFactory3();
    case 21: return V->IsMainDevFactory4();
    case 22: return V->IsMainDevFactory5();
    case 23: return V->IsMainDevFactory6();
    case 24: return V->IsMainDevFactory7();
    case 25: return V->IsMainDevFactory8();
    case 26: return V->IsMainDevFactory9();
    case 27: return V->IsMainDevFactory10();
    case 28: return V->IsMainDevFactory11();
    case 29: return V->IsMainDevFactory12();
    case 30: return V->IsMainDevFactory13();
    case 31: return V->IsMainDevFactory14();
    case 32: return V->IsMainDevJT808Factory();
    case 33: return V->HasVehiTime();
    case 34: return V->IsUpdateVehiRunning();
    case 35: return V->HasVehiRunning();
    case 36: return V->GetParseAddressState();
    case 37: return V->HasLostDevice();
    case 38: return V->IsServiceEnded();
    case 39: return V->GetIOStatusAlarm();
    // The capability ids do not run in step with the capability numbers: 40 tests capability 0, 42
    // tests 6 and 43 tests 8, with HasChannels in between. Look the pair up here instead of
    // calculating it.
    case 40: return V->HasDevWithCap0();
    case 41: return V->HasChannels();
    case 42: return V->HasDevWithCap6();
    case 43: return V->HasDevWithCap8();
    case 44: return V->HasDevWithCap3();
    case 45: return V->HasDevWithCap1();
    case 46: return V->HasDevWithCap2();
    case 47: return V->HasDevWithCap4();
    case 48: return V->HasDevWithCap7();
    case 49: return V->HasDevWithCap9();
    case 50: return V->HasDevWithCap10();
    case 52: return V->HasDevKind1();
    case 53: return V->HasDevKind3();
    case 54: return V->HasDevKind2Type2();
    case 55: return V->HasDevKind1Or2();
    case 56: return V->HasDevKind4();
    case 57: return V->HasJT808Dev();
    // Reads the field straight from the info record, while id 38 asks the vehicle through
    // IsServiceEnded.
    case 58: return V->GetDeviceInfo()->ServiceEnded;
    case 59: return V->HasJT808DevType3();
    case 60: return V->HasCap0DevProperty70();
    case 61: return V->IsPeople();
    case 62: return V->IsPeopleType5();
    case 63: return V->IsServiceExpired();
    case 64: return V->HasDevWithCap14();
    case 65: return V->IsPeopleFlag65();
    case 66: return V->GetRecorderSpeed();
    default: return 0;
    }
}

// Selects a device by kind; an unknown kind, a missing vehicle or a failed selection gives an
// empty handle, so callers must check IsValid. argument matters only for kinds 2, 3, 4, 5 and 11.
// It counts channels from 0 for kind 2 but device positions from 1 for kind 11.
CDevFunc CVehicleFunc::GetDevInfo(int kind, long argument) const {
    if (!V) return CDevFunc();
    const int a = static_cast<int>(argument);
    switch (kind) {
    case 1: return V->GetMainDevice();
    case 2: return V->GetDevWithChn(a);
    case 3: return V->GetDevWithIOOut(a);
    case 4: return V->GetDevWithIOIn(a);
    case 5: return V->GetDeviceByID(a);
    // Falls back to the first device if all of them have Cap0. Kind 10 makes the same search
    // without the fallback and can come back empty.
    case 6: return V->GetDevWithoutCap0OrFirst();
    case 7: return V->GetJT808Dev();
    case 8: return V->GetNonJT808Dev();
    case 9: case 12: return V->GetDevWithCap(0);
    case 10: return V->GetDevWithoutCap0();
    case 11: return V->GetDevByIndex(a);
    // From here kinds and capability numbers follow no formula: 13 selects capability 5, 15
    // selects 8 and 16 selects 3.
    case 13: return V->GetDevWithCap(5);
    case 14: return V->GetDevWithCap(6);
    case 15: return V->GetDevWithCap(8);
    case 16: return V->GetDevWithCap(3);
    case 17: return V->GetDevWithCap(1);
    case 18: return V->GetDevWithCap(2);
    case 19: return V->GetDevWithCap(4);
    case 20: return V->GetDevWithCap(7);
    default: return CDevFunc();
    }
}
#undef V
