// Status, alarm and extra texts of a live record: the joining and alarm-raising
// rules, the composition by device kind and the base and media sections.
#include "basekit/model/GPSStatusParse.h"

#include <cstring>
#include <cwchar>

#include "basekit/model/AlarmCodes.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/DevFunc.h"
#include "basekit/foundation/records/GpsPredicates.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"

using namespace statusparse;

namespace {
const _tagGPSVehicleGps kZeroRecord{};
}

namespace statusparse {

// Kind 2 is split by protocol: protocol 2 makes it a mobile, any other protocol a recorder. Kind 1
// is a recorder whatever its protocol, and a device of another kind satisfies neither this test
// nor IsMobile.
bool IsRecorder(CDevBase* dev) {
    const int kind = dev->GetDevKind();
    return kind == 1 || (kind == 2 && dev->GetProtocol() != 2);
}
bool IsMobile(CDevBase* dev) { return dev->GetDevKind() == 2 && dev->GetProtocol() == 2; }

CVehicleFunc FindOwner(CDevBase* dev) { return model::Peers().FindOwnerOfDevice(dev); }

}  // namespace statusparse


CGPSStatusParse::CGPSStatusParse() : m_gps(&kZeroRecord) {}
// Keeps the address, not a copy. Callers below that parse another device's record first store it
// in a named local, so that it outlives the parser.
CGPSStatusParse::CGPSStatusParse(const _tagGPSVehicleGps& gps) : m_gps(&gps) {}
CGPSStatusParse::CGPSStatusParse(const _tagGPSVehicleGps* gps) : m_gps(gps ? gps : &kZeroRecord) {}

// The bounds check makes an offset past the record read as 0 instead of touching memory beyond it.
uint8_t CGPSStatusParse::B8(std::size_t offset) const {
    if (offset >= sizeof(_tagGPSVehicleGps)) return 0;
    return reinterpret_cast<const uint8_t*>(m_gps)[offset];
}
// The whole value has to fit: in the 72-byte record offset 70 is the last that can be read, and 71
// gives 0. The memcpy lets the offset be unaligned.
uint16_t CGPSStatusParse::U16(std::size_t offset) const {
    uint16_t v = 0;
    if (offset + sizeof(v) <= sizeof(_tagGPSVehicleGps))
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(m_gps) + offset, sizeof(v));
    return v;
}
uint32_t CGPSStatusParse::U32(std::size_t offset) const {
    uint32_t v = 0;
    if (offset + sizeof(v) <= sizeof(_tagGPSVehicleGps))
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(m_gps) + offset, sizeof(v));
    return v;
}

// ---- joining and raising ------------------------------------------------------

void CGPSStatusParse::InsertAlarmStatus(int type, std::wstring& status, std::wstring& alarm, const std::wstring& item,
                                        int toStatus, int suffix) {
    // Stays null when the item is to be dropped. That happens when it may not go to the alarm text
    // and setting 651 is non-zero; the suffix is then dropped with it.
    std::wstring* target = nullptr;
    // An item reaches the alarm text only if the caller did not ask for the status text and its
    // type is not shielded. A shielded alarm falls through to the status text, subject to setting
    // 651.
    if (toStatus == 0 && !status::IsAlarmShielded(type)) {
        target = &alarm;
    } else if (model::ReadIniInt(651) == 0) {
        target = &status;
    }
    if (target) model::AddStringStatus(*target, item, L", ");
    if (suffix && target) {
        // The suffix follows its item: into the alarm text only for an alarm that
        // went there, so a shielded alarm never makes the device count as in alarm.
        const wchar_t* text = Text(20046).c_str();
        const std::size_t n = std::wcslen(text);
        // An empty suffix text adds nothing, so no bare "()" is left behind the item.
        if (n != 0) {
            *target += L'(';
            target->append(text, n);
            *target += L')';
        }
    }
}

void CGPSStatusParse::AddAlarmStatus(std::wstring& status, std::wstring& alarm, int type, int suffix) {
    InsertAlarmStatus(type, status, alarm, status::AlarmName(type), 0, suffix);
}
// The detail is glued straight onto the alarm name before the item is joined to the text, so any
// space or punctuation between the two has to come with the detail.
void CGPSStatusParse::AddAlarmStatus(std::wstring& status, std::wstring& alarm, int type, const std::wstring& detail,
                                     int suffix) {
    InsertAlarmStatus(type, status, alarm, status::AlarmName(type) + detail, 0, suffix);
}

// The height (item 350 on) and the satellites of the extra text, appended in place.
void CGPSStatusParse::AddHeightAndSatellites(std::wstring& extra) {
    const bool height = m_gps->Height != 0 && model::ReadIniInt(350) != 0;
    // The satellite count is the low four bits of the extension word, so it ranges from 0 to 15; 0
    // leaves the entry out.
    const int satellites = Ext() & 0xF;
    if (!height && satellites == 0) return;
    extra.reserve(extra.size() + 64);
    if (height) {
        model::AddSeparator(extra, L",");
        platform::AppendFormat(extra, L"%s %d (m)", Text(19800).c_str(), static_cast<int>(m_gps->Height));
    }
    if (satellites != 0) {
        model::AddSeparator(extra, L",");
        platform::AppendFormat(extra, L"%s:%d", Text(19805).c_str(), satellites);
    }
}

// ---- entries by device kind ---------------------------------------------------

void CGPSStatusParse::FormatStatus2String(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                          std::wstring& alarm, std::wstring& extra, int temperature, int alarmOnly) {
    if (!dev) return;
    // This version test comes before the device kind, so under version 11 a recorder also gets the
    // mobile texts. The mobile form takes no extra, temperature or alarmOnly: it leaves extra
    // untouched and runs in full even when only the alarm is wanted.
    if (model::IsVersions(11)) {
        FormatMobileStatus2Str(owner, dev, status, alarm);
    } else if (IsRecorder(dev)) {
        FormatMDVRStatus2Str(owner, dev, status, alarm, extra, temperature, alarmOnly);
    } else if (IsMobile(dev)) {
        FormatMobileStatus2Str(owner, dev, status, alarm);
    }
}

void CGPSStatusParse::FormatDevStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                          std::wstring& alarm, std::wstring& extra) {
    if (dev && IsRecorder(dev)) FormatMDVRStatus2StrEx(owner, dev, status, alarm, extra);
}

void CGPSStatusParse::FormatMDVRStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                           std::wstring& alarm, std::wstring& extra, int temperature, int alarmOnly) {
    if (!dev) return;
    Ctx c(owner, dev);
    MdvrCompose(c, status, alarm, extra, temperature, alarmOnly, false);
}

void CGPSStatusParse::FormatPeopleStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                             std::wstring& alarm, std::wstring& extra, int temperature,
                                             int alarmOnly) {
    if (!dev) return;
    Ctx c(owner, dev);
    MdvrCompose(c, status, alarm, extra, temperature, alarmOnly, true);
}

// Decides which device's record feeds the base section and which the media section. With fewer
// than two devices, or no owner, this record serves both. Otherwise the media section reads the
// record of the device returned by GetDevWithCap0, and the base section reads this record or that
// of the device without the capability. Only the record is switched: c keeps naming the device the
// caller passed.
void CGPSStatusParse::MdvrCompose(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                                  int temperature, int alarmOnly, bool peopleChecked) {
    CVehicleBase* v = c.vehicle();
    (void)peopleChecked;  // the people form runs the same steps
    if (!alarmOnly) {
        // Room for the usual texts, so each grows once.
        status.reserve(status.size() + 96);
        AddHeightAndSatellites(extra);
    }
    // With alarmOnly set, work ends as soon as the alarm text holds anything. The test looks at
    // the whole text, so the caller must pass it in empty; otherwise the first check already
    // stops.
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    if (!v || v->GetDevCount() < 2) {
        BaseStatus(c, status, alarm, extra, temperature, alarmOnly);
        if (stop()) return;
        MediaStatus(c, status, alarm, extra, alarmOnly);
        return;
    }
    CDevFunc media = v->GetDevWithCap0();
    // A local copy that mediaParse points into, so it must stay declared before the parser and in
    // the same scope. Without a valid media device this record is used instead.
    _tagGPSVehicleGps mediaGps = media.IsValid() ? media.GetVehiGps() : *m_gps;
    CGPSStatusParse mediaParse(mediaGps);
    // When the devices do not differ in the capability, this record supplies the base texts, and
    // they come before the media texts.
    if (v->IsAllDevSameCap0()) {
        BaseStatus(c, status, alarm, extra, temperature, alarmOnly);
        if (stop()) return;
        mediaParse.MediaStatus(c, status, alarm, extra, alarmOnly);
        return;
    }
    // For mixed devices the order is reversed: media texts first, then the base texts from the
    // device without the capability. The order shows in the joined texts and decides which alarm
    // ends an alarmOnly call.
    mediaParse.MediaStatus(c, status, alarm, extra, alarmOnly);
    if (stop()) return;
    CDevFunc other = v->GetDevWithoutCap0();
    _tagGPSVehicleGps otherGps = other.IsValid() ? other.GetVehiGps() : *m_gps;
    CGPSStatusParse(otherGps).BaseStatus(c, status, alarm, extra, temperature, alarmOnly);
}

// Unlike MdvrCompose, this does not choose between the records of several devices: both sections
// read this record, and the media section is added only if the device itself has the capability.
// Temperature and alarmOnly are fixed at 0, so no sensor line appears and nothing stops early.
void CGPSStatusParse::FormatMDVRStatus2StrEx(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                             std::wstring& alarm, std::wstring& extra) {
    if (!dev) return;
    Ctx c(owner, dev);
    AddHeightAndSatellites(extra);
    BaseStatus(c, status, alarm, extra, 0, 0);
    if (dev->IsCap0()) MediaStatus(c, status, alarm, extra, 0);
}

void CGPSStatusParse::FormatMobileStatus2Str(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                             std::wstring& alarm) {
    if (!dev) return;
    GetGPSStatus(status);
    // Formatting also changes the device: FormatFlowStatusEx appends its texts and returns a
    // state, which is stored on the device. With setting 91 at 0 the stored state is left as it
    // was.
    if (model::ReadIniInt(91) != 0) dev->SetFlowStatus(FormatFlowStatusEx(status, alarm));
    if (owner) owner->FormatCostsStatus(alarm);
    model::AddStringStatus(status, GetPositionStatus(), L",");
    GetMapFenceStatus(alarm);
}

void CGPSStatusParse::GetBaseStatusInfo(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                        std::wstring& alarm, std::wstring& extra, int temperature, int alarmOnly) {
    if (!dev) return;
    Ctx c(owner, dev);
    BaseStatus(c, status, alarm, extra, temperature, alarmOnly);
}

void CGPSStatusParse::GetMediaStatusInfo(CVehicleBase* owner, CDevBase* dev, std::wstring& status,
                                         std::wstring& alarm, std::wstring& extra, int, int alarmOnly) {
    if (!dev) return;
    Ctx c(owner, dev);
    MediaStatus(c, status, alarm, extra, alarmOnly);
}

// Runs the normal formatting in alarmOnly mode on empty local texts and checks whether anything
// reached the alarm text. An alarm that InsertAlarmStatus diverts to the status text therefore
// does not count. A null device gives 0.
int CGPSStatusParse::IsAlarmStatus(CVehicleBase* owner, CDevBase* dev) {
    if (!dev) return 0;
    std::wstring status, alarm, extra;
    FormatStatus2String(owner, dev, status, alarm, extra, 0, 1);
    return alarm.empty() ? 0 : 1;
}

// ---- the same entries by the device alone ----------------------------------------

namespace {
// Runs an owner form with the device's owner, looked up once and held for the call.
template <class Entry>
void WithOwner(CDevBase* dev, Entry&& entry) {
    // A null device returns before the entry runs, so the caller's texts and results keep the
    // values they had.
    if (!dev) return;
    const CVehicleFunc owner = statusparse::FindOwner(dev);
    // The pointer comes from the local handle, so it is to be used only inside the entry. It may
    // be null for a device without an owner, which the owner forms accept.
    entry(owner.GetData());
}
}  // namespace

void CGPSStatusParse::FormatStatus2String(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                          std::wstring& extra, int temperature, int alarmOnly) {
    // The extra first argument selects the overload that takes an owner. Without it the lambda
    // would call this same function again.
    WithOwner(dev, [&](CVehicleBase* o) { FormatStatus2String(o, dev, status, alarm, extra, temperature, alarmOnly); });
}
void CGPSStatusParse::FormatDevStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                          std::wstring& extra) {
    WithOwner(dev, [&](CVehicleBase* o) { FormatDevStatus2Str(o, dev, status, alarm, extra); });
}
void CGPSStatusParse::FormatMDVRStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                           std::wstring& extra, int temperature, int alarmOnly) {
    WithOwner(dev, [&](CVehicleBase* o) { FormatMDVRStatus2Str(o, dev, status, alarm, extra, temperature, alarmOnly); });
}
void CGPSStatusParse::FormatPeopleStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                             std::wstring& extra, int temperature, int alarmOnly) {
    WithOwner(dev,
              [&](CVehicleBase* o) { FormatPeopleStatus2Str(o, dev, status, alarm, extra, temperature, alarmOnly); });
}
void CGPSStatusParse::FormatMDVRStatus2StrEx(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                             std::wstring& extra) {
    WithOwner(dev, [&](CVehicleBase* o) { FormatMDVRStatus2StrEx(o, dev, status, alarm, extra); });
}
void CGPSStatusParse::FormatMobileStatus2Str(CDevBase* dev, std::wstring& status, std::wstring& alarm) {
    WithOwner(dev, [&](CVehicleBase* o) { FormatMobileStatus2Str(o, dev, status, alarm); });
}
void CGPSStatusParse::GetBaseStatusInfo(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                        std::wstring& extra, int temperature, int alarmOnly) {
    WithOwner(dev, [&](CVehicleBase* o) { GetBaseStatusInfo(o, dev, status, alarm, extra, temperature, alarmOnly); });
}
void CGPSStatusParse::GetMediaStatusInfo(CDevBase* dev, std::wstring& status, std::wstring& alarm,
                                         std::wstring& extra, int unused, int alarmOnly) {
    WithOwner(dev, [&](CVehicleBase* o) { GetMediaStatusInfo(o, dev, status, alarm, extra, unused, alarmOnly); });
}
int CGPSStatusParse::IsAlarmStatus(CDevBase* dev) {
    // Preset because WithOwner skips the lambda for a null device; the answer is then 0.
    int result = 0;
    WithOwner(dev, [&](CVehicleBase* o) { result = IsAlarmStatus(o, dev); });
    return result;
}

// Appends the non-media texts in a fixed order, checking after most steps that can raise an alarm
// whether an alarmOnly call may end. Steps that write only plain state are mostly skipped in that
// mode, while those that can also raise an alarm still run.
void CGPSStatusParse::BaseStatus(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring&, int temperature,
                                 int alarmOnly) {
    CDevBase* dev = c.dev;
    CVehicleBase* v = c.vehicle();
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    const bool kind1 = dev->GetDevKind() == 1;
    if (kind1) {
        if (!alarmOnly) {
            GetACCStatus(0, status);
            GetGPSStatus(status);
        }
        // Runs in alarmOnly mode too, because it can write to the alarm text, unlike the two calls
        // above it.
        GetSpeedStatus(status, alarm);
        if (stop()) return;
    }
    // Everything below needs the vehicle. Without an owner a kind 1 device gets its ACC, GPS and
    // speed texts, and other kinds get nothing.
    if (!v) return;
    const bool people = v->IsPeople() != 0;
    if (!alarmOnly && !people) GetDirectionStatus(status);
    if (model::ReadIniInt(91) != 0 && !people) {
        dev->SetFlowStatus(FormatFlowStatusEx(status, alarm));
        // Flow may also be counted on the vehicle's media device. It is consulted only if this
        // device is not over its limit, and the comparison with dev keeps the same device from
        // being reported twice.
        if (v->GetDevCount() > 1 && dev->IsFlowOverLimit() == 0) {
            CDevFunc media = v->GetDevWithCap0();
            if (media.IsValid() && media.GetData() != dev) {
                const _tagGPSVehicleGps g = media.GetVehiGps();
                media.SetFlowStatus(CGPSStatusParse(g).FormatFlowStatusEx(status, alarm));
            }
        }
        if (stop()) return;
    }
    if (!alarmOnly && kind1 && temperature) FormatTemperatureInfo(v, status);
    // Added directly rather than through InsertAlarmStatus, so neither shielding nor setting 651
    // applies to this bit. The same holds for the two channel-word bits further down.
    if (S1() & (1u << 18)) model::AddStringStatus(alarm, Text(63184), L",");
    if (!model::IsVersions(0)) v->FormatCostsStatus(alarm);
    if (stop()) return;
    // The body states are plain status texts, so all the conditions must hold together: full
    // formatting, a V7 server, protocol 6 and setting 147 on.
    if (!alarmOnly && model::IsSvrVerV7() && dev->GetProtocol() == 6 && model::ReadIniInt(147) != 0) {
        GetRunStatus(status);
        GetEncipherStatus(status);
        GetOilStatus(status);
        GetElectricStatus(status);
        GetVehiDoorStatus(status);
    }
    GetMapFenceStatus(alarm);
    GetVideo1078Status(status, alarm, alarmOnly);
    if (stop()) return;
    GetSB1078Status(status, alarm, alarmOnly);
    if (stop()) return;
    if (model::IsSvrVerV7()) {
        if (Chn() & (1u << 30)) model::AddStringStatus(alarm, Text(20089), L",");
        if (Chn() & (1u << 31)) model::AddStringStatus(alarm, Text(20049), L",");
        if (stop()) return;
        // The alarm word is analysed only for a V7 server; with other servers control goes
        // straight on to the upgrade text and the extension block.
        AnalyseAlarm(c, status, alarm, alarmOnly);
        if (stop()) return;
    }
    model::AddStringStatus(status, GetExternDataForUpgradeInfo(v), L",");
    ExtBlocks(status, alarm, alarmOnly);
}

// Appends storage, signal, IO, video-lost and recording texts. Without an owner only the signal
// text can appear, since the other steps need the vehicle.
void CGPSStatusParse::MediaStatus(Ctx& c, std::wstring& status, std::wstring& alarm, std::wstring& extra,
                                  int alarmOnly) {
    CDevBase* dev = c.dev;
    CVehicleBase* v = c.vehicle();
    auto stop = [&] { return alarmOnly && !alarm.empty(); };
    if (v && !v->IsPeople()) {
        int flag = 0;
        // The flag is required by the signature; its result is not used here.
        GetHDDStatus(status, alarm, static_cast<wchar_t>(dev->GetDiskType()), v, flag);
        if (stop()) return;
    }
    if (!alarmOnly && dev->IsCap0()) Get3GSingal(status);
    if (!v) return;
    // The list of active inputs goes to the extra text, but the call can also raise alarms, so it
    // runs in alarmOnly mode as well.
    GetIOStatus(v, extra, alarm);
    if (stop()) return;
    if (!alarmOnly) {
        GetVideoLostStatus(v, extra);
        // Bit 14 of the second status word gates the recording list; while it is clear, no
        // recording text is added.
        if (S2() & (1u << 14)) GetRecordStatus(v, extra, alarm, 0);
    }
}

// ---- small record operations -----------------------------------------------------

int CGPSStatusParse::IsValidGPS() const { return IsValidGpsRecord(m_gps) ? 1 : 0; }
int CGPSStatusParse::IsValidLastGPS() const { return IsLastValidGpsRecord(m_gps) ? 1 : 0; }
// True when the record is valid as a current position and is not merely a last known one. The stop
// tests below build on this, so a last known position never counts as stopped there.
int CGPSStatusParse::RegetValidStatus() const { return IsValidGPS() && !IsValidLastGPS() ? 1 : 0; }
// Needs bit 13 and bit 1 of the first status word together. With a current position, 0x2002 gives
// 1 here, while 0x2000 gives 0 here and 1 in IsStopAndAccOff.
int CGPSStatusParse::IsStopAndAccOn() const {
    return RegetValidStatus() && (S1() & (1u << 13)) && (S1() & 2u) ? 1 : 0;
}
int CGPSStatusParse::IsStopAndAccOff() const {
    return RegetValidStatus() && (S1() & (1u << 13)) && !(S1() & 2u) ? 1 : 0;
}
// Tests the top four bits of the network word: 0x3005 shifted right by 12 is 3, which counts,
// while 0x1005 gives 1 and does not.
int CGPSStatusParse::IsTollNetwork() const {
    const int net = (m_gps->NetWord >> 12) & 0xF;
    return net == 0 || net == 3 ? 1 : 0;
}
// The alarm result 3 takes precedence over 4, which needs bits 1 and 13 together; anything else is
// 1. Position validity is not checked here, unlike in IsStopAndAccOn.
int CGPSStatusParse::SGetDevStatusNoOnline(int alarm) const {
    if (alarm) return 3;
    if ((S1() & 2u) && (S1() & (1u << 13))) return 4;
    return 1;
}
int CGPSStatusParse::SGetDevStatus(int alarm, CDevBase* dev) const {
    // Being offline outranks an alarm: a null or offline device gives 2 whatever the alarm
    // argument says.
    if (!dev || !dev->IsOnline()) return 2;
    return SGetDevStatusNoOnline(alarm);
}

std::wstring CGPSStatusParse::FormatGPSToStr() {
    if (!IsValidGPS() || IsValidLastGPS()) return Text(20085);
    // GetLat() + ", " + GetLang(), each coordinate appended in place.
    const bool shown = (S1() & 1u) || (S2() & (1u << 18));
    std::wstring text;
    text.reserve(28);
    if (shown || m_gps->Latitude != 0) status::AppendDegrees(text, m_gps->Latitude);
    text += L", ";
    if (shown || m_gps->Longitude != 0) status::AppendDegrees(text, m_gps->Longitude);
    return text;
}
// Skips the validity checks of FormatGPSToStr, so it formats whatever coordinates the record
// holds. Longitude is passed first here.
std::wstring CGPSStatusParse::FormatGPSToStrEx() { return status::FormatGPSToStrEx(m_gps->Longitude, m_gps->Latitude); }

std::wstring CGPSStatusParse::GetPositionStatus() {
    // Bits 28 and 29 of the channel word: 0x20000000 gives mode 2 and text 70221. Modes 0 and 3
    // share text 70219.
    const int mode = (Chn() >> 28) & 3;
    return Text(mode == 1 ? 70220 : mode == 2 ? 70221 : 70219);
}

void CGPSStatusParse::FormatTemperatureStr(CVehicleBase* vehicle, unsigned index, std::wstring& name,
                                           std::wstring& value) {
    // Cleared first so that a null vehicle, or an index without a reading, cannot leave the
    // previous sensor's text in the caller's strings.
    name.clear();
    value.clear();
    if (!vehicle) return;
    name = vehicle->GetSensorName(index);
    // Indexes 0 to 3 come from the record's own array. Indexes 4 and 5 are at offsets 68 and 70 of
    // the extension block, which hold temperatures only when the block kind is 2. Any other index
    // keeps its name but gets an empty value.
    if (index < 4) {
        value = vehicle->FormatTemperatureText(index, m_gps->Temperature[index]);
    } else if (BlockKind() == 2 && (index == 4 || index == 5)) {
        value = vehicle->FormatTemperatureText(index, U16(index == 4 ? 68 : 70));
    }
}

void CGPSStatusParse::FormatTemperatureInfo(CVehicleBase* vehicle, std::wstring& status) {
    if (!vehicle) return;
    const _tagGPSDevInfo* info = vehicle->GetDeviceInfo();
    if (!info) return;
    // The number of sensors is one byte at offset 233 of the device information, so the loop runs
    // at most 255 times.
    const unsigned n = reinterpret_cast<const uint8_t*>(info)[233];
    std::wstring line;
    for (unsigned i = 0; i < n; ++i) {
        std::wstring name, value;
        FormatTemperatureStr(vehicle, i, name, value);
        // Sensors are joined by a space into one line first, so that the status text receives them
        // as a single item. A sensor without a value still appears, as its name and a colon.
        model::AddStringStatus(line, name + L":" + value, L" ");
    }
    model::AddStringStatus(status, line, L", ");
}

void CGPSStatusParse::GetMapFenceStatus(std::wstring&) {}
