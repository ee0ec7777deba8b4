// Value texts of single record fields: time, mileage, height, satellites,
// passengers, fuel, speed, heading, coordinates, OBD values, network and
// recorder speed; and the formatter's answers installed into the model's seam.
#include "basekit/model/DevBase.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelHooks.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/model/VehicleBase.h"
#include "platform/core/Text.h"

using platform::Format;
using statusparse::Text;

std::wstring CGPSStatusParse::FormatGpsTime() { return model::FormatGpsTimeText(m_gps->Time); }
std::wstring CGPSStatusParse::FormatLiCheng2String() { return status::FormatLiCheng2String(m_gps->Mileage / 1000.0, 1); }
std::wstring CGPSStatusParse::FormatHeight2String() { return Format(L"%d (m)", static_cast<int>(m_gps->Height)); }
std::wstring CGPSStatusParse::FormatSatellites2String() { return Format(L"%d", static_cast<int>(Ext() & 0xF)); }
std::wstring CGPSStatusParse::FormaCountPeopeleString() {
    const int kind = BlockKind();
    if (kind != 0 && kind != 2) return std::wstring();
    return Format(L"%d", static_cast<int>(U32(64) >> 24));
}
std::wstring CGPSStatusParse::FormatYouliang2String(int scale) {
    return status::FormatYouliang2String(m_gps->SpeedFuel >> 14, scale);
}
std::wstring CGPSStatusParse::FormatSpeed2String() {
    return status::FormatSpeedToString(static_cast<float>((m_gps->SpeedFuel & 0x3FFFu) / 10.0));
}
int CGPSStatusParse::GetGpsDirection() { return status::GetGpsDirection(static_cast<int>(m_gps->NetWord & 0x1FFu)); }
std::wstring CGPSStatusParse::FormatDirection2String() {
    if (!(S1() & 1u)) return Text(19984);
    return status::FormatGpsDirection(static_cast<int>(m_gps->NetWord & 0x1FFu));
}
std::wstring CGPSStatusParse::FormatGpsSpeedAndDirection() {
    const std::wstring speed = IsValidGPS() ? FormatSpeed2String() : std::wstring(L"0");
    return Format(L"%s(%s)", speed.c_str(), FormatDirection2String().c_str());
}
std::wstring CGPSStatusParse::GetLang() {
    if ((S1() & 1u) || (S2() & (1u << 18)) || m_gps->Longitude != 0) return status::GetLang(m_gps->Longitude);
    return std::wstring();
}
std::wstring CGPSStatusParse::GetLat() {
    if ((S1() & 1u) || (S2() & (1u << 18)) || m_gps->Latitude != 0) return status::GetLat(m_gps->Latitude);
    return std::wstring();
}
std::wstring CGPSStatusParse::GetLangType() { return status::GetLangType(m_gps->Longitude); }
std::wstring CGPSStatusParse::GetLatType() { return status::GetLatType(m_gps->Latitude); }

std::wstring CGPSStatusParse::FormatOBD2String() {
    const int kind = BlockKind();
    if (kind != 0 && kind != 2) return std::wstring();
    const uint32_t a = U32(60), b = U32(64);
    auto word = [&](int bit) { return Text(((a >> bit) & 1u) ? 61022 : 61023); };
    std::wstring s = Format(L"%s(%0.2f V), %s(%d %s), %s(%0.2f rpm), %s(%d km/h), %s(%0.2f%%)", Text(84508).c_str(),
                            (a & 0x1FFu) / 10.0, Text(84510).c_str(), static_cast<int>((a >> 9) & 0x7Fu),
                            Text(69202).c_str(), Text(84500).c_str(), static_cast<double>(b & 0x3FFFu),
                            Text(20007).c_str(), static_cast<int>((b >> 14) & 0xFFu), Text(84509).c_str(),
                            ((a >> 22) & 0x3FFu) / 10.0);
    s += Format(L", ACC %s", word(16).c_str());
    s += Format(L", %s %s", Text(84511).c_str(), word(17).c_str());
    s += Format(L", %s %s", Text(84512).c_str(), word(18).c_str());
    s += Format(L", PTO %s", word(19).c_str());
    if ((a >> 20) & 1u) s += Text(84513);
    return s;
}

std::wstring CGPSStatusParse::GetNetWorkStatus() {
    return status::GetNetWorkStatus(static_cast<int>((m_gps->NetWord >> 12) & 0xFu));
}
std::wstring CGPSStatusParse::GetRecorderSpeed() {
    return status::FormatSpeedToString(static_cast<float>(((m_gps->NetWord >> 16) & 0x3FFFu) / 10.0));
}

// ---- the model's seam -------------------------------------------------------------

namespace {
bool HookIsAlarm(const _tagGPSVehicleGps& gps, CDevBase* dev) { return CGPSStatusParse(gps).IsAlarmStatus(dev) != 0; }
std::wstring HookGpsToStr(const _tagGPSVehicleGps& gps) { return CGPSStatusParse(gps).FormatGPSToStrEx(); }
std::wstring HookSpeedDirection(const _tagGPSVehicleGps& gps) {
    return CGPSStatusParse(gps).FormatGpsSpeedAndDirection();
}
int HookDiskAlarm(const _tagGPSVehicleGps& gps, CVehicleBase* v, std::wstring& alarm) {
    return CGPSStatusParse(gps).ParseIsDiskAlarm(v, alarm);
}
int HookNoRecord(const _tagGPSVehicleGps& gps, CVehicleBase* v, std::wstring& alarm) {
    return CGPSStatusParse(gps).ParseIsNoRecord(v, alarm);
}

struct InstallAtLoad {
    InstallAtLoad() { InstallStatusHooks(); }
} g_installAtLoad;
}  // namespace

void InstallStatusHooks() {
    model::ModelHooks h = model::Hooks();
    h.isAlarmStatus = &HookIsAlarm;
    h.formatGpsToStr = &HookGpsToStr;
    h.formatSpeedDirection = &HookSpeedDirection;
    h.parseIsDiskAlarm = &HookDiskAlarm;
    h.parseIsNoRecord = &HookNoRecord;
    model::SetModelHooks(h);
}
