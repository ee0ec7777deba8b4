// The vehicle's display texts.
#include <cstring>

#include "basekit/model/ModelEnv.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleBase.h"
#include "platform/core/Text.h"

// Copies the field's bytes while m_lock is held and converts them after the lock is released, so
// the conversion doesn't hold up other users of m_info. An empty field gives an empty text, which
// LongOrRecord and the name getters take as the cue for their next fallback.
std::wstring CVehicleBase::GetRecordText(std::size_t offset, std::size_t width) {
    std::string bytes;
    {
        CAutoLock lock(&m_lock);
        bytes = gpsrec::FieldText(m_info, offset, width);
    }
    if (bytes.empty()) return {};
    return model::RecordTextToWide(bytes);
}

// The long string with this id wins over the record; the 16-byte record field at the offset is
// read only when the long string is empty.
std::wstring CVehicleBase::LongOrRecord(int id, std::size_t offset) {
    std::wstring text = GetVehicleLongStr(id);
    if (text.empty()) text = GetRecordText(offset, 16);
    return text;
}

// Newer versions show the vehicle's IDNO, read as UTF-8. The old version shows an ANSI text picked
// from two record fields.
std::wstring CVehicleBase::GetVehiName() {
    if (!model::IsVersionOld()) {
        std::string bytes;
        {
            CAutoLock lock(&m_lock);
            const char* p = GetVehicleIDNOForChar();
            // The limit is the size of the buffer that m_hasMerged selects, so a field filled to
            // its last byte without a closing zero isn't read past its end. The pointer is fetched
            // and copied under one lock, so the buffer can't change between the two steps for code
            // that takes m_lock.
            bytes.assign(p, strnlen(p, m_hasMerged ? sizeof(m_mergedIDNO) : sizeof(m_info.VehiIDNO)));
        }
        return model::Utf8ToWide(bytes);
    }
    std::string longName, base;
    {
        CAutoLock lock(&m_lock);
        longName = gpsrec::FieldText(m_info.LongName);
        base = model::IsSvrVerV7() ? gpsrec::FieldText(m_info.VehiIDNO) : gpsrec::FieldText(m_info.VehiName);
    }
    // The longer field in bytes wins and a tie goes to base: a LongName of 12 bytes beats a base
    // of 8, while 8 against 8 shows base.
    return model::AnsiToWide(longName.size() > base.size() ? longName : base);
}

// Empty when there is no valid main device, as in GetMainDevSim.
std::wstring CVehicleBase::GetMainDevIDNOText() {
    CDevFunc m = GetMainDevice();
    return m.IsValid() ? m.GetDevStr(DS_IDNO) : std::wstring();
}
std::wstring CVehicleBase::GetMainDevSim() {
    CDevFunc m = GetMainDevice();
    return m.IsValid() ? m.GetData()->GetSim() : std::wstring();
}
std::wstring CVehicleBase::GetInfoText68() { return GetRecordText(68, 16); }

std::wstring CVehicleBase::GetAllDevIDNOText() {
    std::wstring text;
    CAutoLock lock(&m_lock);
    for (CDevBase* dev : m_devices)
        if (dev) model::AddStringStatus(text, dev->GetDevIDNO(), L",");
    return text;
}

std::wstring CVehicleBase::GetColorText() {
    // The vehirec constants are record offsets; subtracting 232 turns one into an index into
    // Layout.
    return model::ColorText(m_info.Layout[vehirec::kColorIndex - 232]);
}
std::wstring CVehicleBase::GetNameWithColor() {
    if (model::ReadIniInt(140) != 0)
        return platform::Format(L"%s(%s)", GetVehiName().c_str(), GetColorText().c_str());
    return GetVehiName();
}
// With IsVersions(3) the device list alone stands for the vehicle; otherwise it follows the name
// in brackets.
std::wstring CVehicleBase::GetNameWithDevices() {
    if (model::IsVersions(3)) return GetAllDevIDNOText();
    return platform::Format(L"%s(%s)", GetVehiName().c_str(), GetAllDevIDNOText().c_str());
}
std::wstring CVehicleBase::GetNameWithDevice(CDevBase* dev) {
    // A null dev means the main device. If that isn't valid either, the result is empty and not
    // the bare vehicle name.
    CDevFunc d = dev ? CDevFunc(dev) : GetMainDevice();
    if (!d.IsValid()) return {};
    return platform::Format(L"%s(%s)", GetVehiName().c_str(), d.GetData()->GetDevIDNO().c_str());
}

// Sorts the devices into online and offline under the lock and picks the text from the two counts.
// With A online and B offline the result has the form on(A),off(B); when the devices agree, the
// ids are left out.
std::wstring CVehicleBase::GetOnlineText() {
    const std::wstring on = model::LangText(20012);
    const std::wstring off = model::LangText(19994);
    std::wstring onIds, offIds;
    std::size_t count = 0, online = 0;
    {
        CAutoLock lock(&m_lock);
        for (CDevBase* dev : m_devices) {
            // Null entries stay out of both counts, so they can't turn an all-online vehicle into
            // a mixed one.
            if (!dev) continue;
            ++count;
            if (dev->IsOnline()) {
                ++online;
                model::AddStringStatus(onIds, dev->GetDevIDNO(), L",");
            } else {
                model::AddStringStatus(offIds, dev->GetDevIDNO(), L",");
            }
        }
    }
    // A vehicle without devices counts as offline. Testing this first matters, because with no
    // devices online == count holds as well.
    if (count == 0 || online == 0) return off;
    if (online == count) return on;
    // Mixed states name the online devices first, then the offline ones.
    return platform::Format(L"%s(%s),%s(%s)", on.c_str(), onIds.c_str(), off.c_str(), offIds.c_str());
}

// An offline vehicle gets the offline text at once. For an online one the best state decides: in
// alarm it shows text 19993, otherwise the device summary of GetOnlineText.
std::wstring CVehicleBase::GetStateText() {
    if (!IsOnline()) return model::LangText(19994);
    CDevFunc m = GetMainDevice();
    _GPSVehicleState s;
    SelectBest(s);
    if (model::Peers().IsAlarmStatus(s.Gps, this, m.GetData()) != 0) {
        // Device ids are added to the alarm text only for a pair with one device online and the
        // other offline. Two online devices, or any other device count, give the plain alarm text.
        if (GetDevCount() == 2) {
            CDevFunc o = GetOtherInTwoDev(m.GetData());
            if (m.IsValid() && o.IsValid() && (m.GetData()->IsOnline() != 0) != (o.GetData()->IsOnline() != 0)) {
                // Exactly one of the two is online here, so testing the main device settles both
                // roles.
                const CDevFunc& on = m.GetData()->IsOnline() ? m : o;
                const CDevFunc& off = m.GetData()->IsOnline() ? o : m;
                return platform::Format(L"%s(%s),%s(%s)", model::LangText(19993).c_str(),
                                        on.GetData()->GetDevIDNO().c_str(), model::LangText(19994).c_str(),
                                        off.GetData()->GetDevIDNO().c_str());
            }
        }
        return model::LangText(19993);
    }
    return GetOnlineText();
}

// Tries the long string, then the record, then a numbered default. The index counts from 0 while
// ids and shown numbers count from 1: index 2 asks for long string 3 and falls back to text 10004
// followed by 3.
std::wstring CVehicleBase::GetChnName(unsigned index) {
    std::wstring name = GetVehicleLongStr(static_cast<int>(index) + 1);
    if (!name.empty()) return name;
    // The record is asked only for channels the vehicle has, and for the first 12 at most; beyond
    // that the read would leave the name slots.
    if (index < static_cast<unsigned>(GetChnCount()) && index < 12) {
        std::size_t base = vehirec::kChnName;
        // Layout kind 3 keeps its channel names at another offset, but this holds only when the
        // version is neither old nor V7.
        if (GetLayoutKind() == 3 && !model::IsVersionOld() && !model::IsSvrVerV7()) base = vehirec::kChnNameKind3;
        name = GetRecordText(base + 16 * index, 16);
    }
    if (name.empty()) platform::AppendFormat(name, L"%s%d", model::LangTextRef(10004).c_str(), static_cast<int>(index) + 1);
    return name;
}

// IO names start at long string 17 and lie in two record blocks, 0 to 7 and 8 to 11. Index 9 asks
// for long string 26, then the second slot of the kIOName9 block, then gives "IO_ 10".
std::wstring CVehicleBase::GetIOName(unsigned index) {
    std::wstring name = GetVehicleLongStr(static_cast<int>(index) + 17);
    if (name.empty()) {
        if (index < 8) name = GetRecordText(vehirec::kIOName1 + 16 * index, 16);
        else if (index < 12) name = GetRecordText(vehirec::kIOName9 + 16 * (index - 8), 16);
    }
    if (name.empty()) name = platform::Format(L"%s %d", L"IO_", static_cast<int>(index) + 1);
    return name;
}

std::wstring CVehicleBase::GetSensorName(unsigned index) {
    std::wstring name = GetVehicleLongStr(static_cast<int>(index) + 33);
    if (name.empty()) {
        if (index < 4) name = GetRecordText(vehirec::kSensorName + 16 * index, 16);
        else if (index < 6) name = GetRecordText(760 + 16 * index, 16);
    }
    if (name.empty()) name = platform::Format(L"%s%d", model::LangText(39600).c_str(), static_cast<int>(index) + 1);
    return name;
}

// Unit 0 is degrees Celsius, 1 and 2 are percent, and other values show no unit. The index check
// also keeps the read within the six unit bytes.
std::wstring CVehicleBase::GetSensorUnit(unsigned index) {
    if (index >= 6) return {};
    const uint8_t unit = m_info.Layout[vehirec::kSensorUnit - 232 + index];
    if (unit == 0) return L"\u2103";
    if (unit == 1 || unit == 2) return L"%";
    return {};
}
// The value is in tenths: 235 with unit 0 gives 23.5 and the degree sign.
std::wstring CVehicleBase::FormatTemperatureText(unsigned index, int value) {
    return platform::Format(L"%.1lf%s", value / 10.0, GetSensorUnit(index).c_str());
}

// Record slots advance by 16 bytes per id from kText49, so id 52 is at +48 and id 54 at +80. Id 53
// has its own rules below.
std::wstring CVehicleBase::GetLongText49() { return LongOrRecord(49, vehirec::kText49); }
std::wstring CVehicleBase::GetLongText50() { return LongOrRecord(50, vehirec::kText49 + 16); }
std::wstring CVehicleBase::GetLongText51() { return LongOrRecord(51, vehirec::kText49 + 32); }
std::wstring CVehicleBase::GetLongText52() { return LongOrRecord(52, vehirec::kText49 + 48); }
std::wstring CVehicleBase::GetLongText53() {
    std::wstring text = GetVehicleLongStr(53);
    if (!text.empty()) return text;
    if (model::IsVersionOld()) return model::AnsiToWide(gpsrec::FieldText(m_info, 748, 16));
    if (!model::IsSvrVerV7() && GetLayoutKind() == 3) return {};
    std::string bytes;
    {
        CAutoLock lock(&m_lock);
        // The field is stored in two pieces of 16 and 2 bytes. Joining them before the conversion
        // keeps a UTF-8 character that straddles the cut whole.
        bytes = gpsrec::FieldText(m_info, 748, 16) + gpsrec::FieldText(m_info, vehirec::kText53Short, 2);
    }
    return model::Utf8ToWide(bytes);
}
std::wstring CVehicleBase::GetLongText54() { return LongOrRecord(54, vehirec::kText49 + 80); }
std::wstring CVehicleBase::GetLongText55() {
    std::wstring text = GetVehicleLongStr(55);
    if (!text.empty()) return text;
    if (model::IsOnlySupportSvrPeople()) return GetLongText49();
    return GetRecordText(vehirec::kText49 + 96, 16);
}
std::wstring CVehicleBase::GetLongText56() { return GetVehicleLongStr(56); }
std::wstring CVehicleBase::GetLinesOperation() { return GetVehicleLongStr(1000); }

// Bits 0 to 3 of m_installFlag select long strings 1001 to 1004. A flag of 5 has bits 0 and 2 set
// and so lists 1001 and 1003; GetInstallTextsB reads the same bits against 1005 to 1008.
std::wstring CVehicleBase::GetInstallTextsA() {
    std::wstring text;
    for (int b = 0; b < 4; ++b)
        if (m_installFlag & (1 << b)) model::AddStringStatus(text, GetVehicleLongStr(1001 + b), L",");
    return text;
}
std::wstring CVehicleBase::GetInstallTextsB() {
    std::wstring text;
    for (int b = 0; b < 4; ++b)
        if (m_installFlag & (1 << b)) model::AddStringStatus(text, GetVehicleLongStr(1005 + b), L",");
    return text;
}

// The member comes in by reference so that it is first read after m_textLock is taken, and the
// returned copy is made before the lock is released. Passing it by value would copy it unlocked.
std::wstring CVehicleBase::GetHostText(const std::wstring& member) {
    CAutoLock lock(&m_textLock);
    return member;
}
void CVehicleBase::SetHostText(std::wstring& member, const std::wstring& text) {
    CAutoLock lock(&m_textLock);
    member = text;
}
std::wstring CVehicleBase::GetEleDeclaration() { return GetHostText(m_eleDeclaration); }
void CVehicleBase::SetEleDeclaration(const std::wstring& t) { SetHostText(m_eleDeclaration, t); }
std::wstring CVehicleBase::GetDriverNameEx() { return GetHostText(m_driverName); }
void CVehicleBase::SetDriverNameEx(const std::wstring& t) { SetHostText(m_driverName, t); }
std::wstring CVehicleBase::GetDriverID() { return GetHostText(m_driverID); }
void CVehicleBase::SetDriverID(const std::wstring& t) { SetHostText(m_driverID, t); }
std::wstring CVehicleBase::GetLicense() { return GetHostText(m_license); }
void CVehicleBase::SetLicense(const std::wstring& t) { SetHostText(m_license, t); }
std::wstring CVehicleBase::GetOrgName() { return GetHostText(m_orgName); }
void CVehicleBase::SetOrgName(const std::wstring& t) { SetHostText(m_orgName, t); }

std::wstring CVehicleBase::GetCompanyName() {
    std::wstring name;
    if (CVehicleBaseMgr::GetInstance()->GetCompanyGroupName(GetGroup(), name)) return name;
    return {};
}
// An unknown group gets a language term, whereas GetCompanyName returns an empty text.
std::wstring CVehicleBase::GetGroupName() {
    std::wstring name;
    if (CVehicleBaseMgr::GetInstance()->GetGroupName(GetGroup(), name)) return name;
    return model::LanguageTerm(15);
}
std::wstring CVehicleBase::GetSpeedDirectionText() {
    if (!HasVehiTime()) return {};
    _GPSVehicleState s;
    SelectBest(s);
    return CGPSStatusParse(s.Gps).FormatGpsSpeedAndDirection();
}
