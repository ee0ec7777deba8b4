// Running-status markup of a device (recorders, people, DVRs, mobile devices) and
// its building blocks. Labels are language texts or fixed words; every value
// (record, server, host, geocoder or file text) is escaped before it enters the
// markup, so a name such as "<b>" shows as written and cannot add markup.
#include <algorithm>
#include <mutex>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

using platform::Format;
using statusparse::Text;

namespace {

std::wstring Esc(const std::wstring& v) { return status::EscapeMarkup(v); }
void Line(std::wstring& html, int label, const std::wstring& value) { FormatProStatus(html, Text(label), Esc(value)); }
void Line(std::wstring& html, const std::wstring& label, const std::wstring& value) {
    FormatProStatus(html, label, Esc(value));
}
void Inline(std::wstring& html, int label, const std::wstring& value) {
    FormatProStatusEx(html, Text(label), Esc(value));
}
void Inline(std::wstring& html, const std::wstring& label, const std::wstring& value) {
    FormatProStatusEx(html, label, Esc(value));
}
void Heading(std::wstring& html, const std::wstring& text) { FormatProStatus(html, Esc(text)); }
std::wstring AlarmMarkup(const std::wstring& alarm) { return L"<font color=#ff0000>" + Esc(alarm) + L"</font>"; }
// The alarm line: its value is markup around an escaped text.
void AlarmLine(std::wstring& html, const std::wstring& alarm) {
    FormatProStatus(html, Text(26018), AlarmMarkup(alarm));
}

void RemoveLineBreaks(std::wstring& s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }), s.end());
}

std::mutex g_pathLock;
std::wstring g_baseInfoPath;

std::wstring BaseInfoIniPath() {
    std::lock_guard<std::mutex> g(g_pathLock);
    if (g_baseInfoPath.empty()) g_baseInfoPath = GetModuleFolderPath() + L"BDBaseInfo.ini";
    return g_baseInfoPath;
}

std::wstring BaseInfoValue(CVehicleBase* v, const wchar_t* key, uint32_t size) {
    if (!v) return std::wstring();
    const std::wstring path = BaseInfoIniPath();
    const std::wstring section = v->GetVehiName();
    std::wstring buffer(size, L'\0');
    const uint32_t n = platform::GetProfileString(section.c_str(), key, L"", buffer.data(), size, path.c_str());
    buffer.resize(std::min<uint32_t>(n, size > 0 ? size - 1 : 0));
    return buffer;
}

// A device of the vehicle with capability k, or in by-device mode the recorder
// itself when it has it.
CDevFunc CapDevice(CVehicleBase* v, CDevBase* recorder, bool byDevice, int cap) {
    if (byDevice) {
        const int has = cap == 7 ? recorder->IsCap7() : cap == 9 ? recorder->IsCap9() : recorder->IsCap10();
        return has ? CDevFunc(recorder) : CDevFunc();
    }
    return cap == 7 ? v->GetDevWithCap7() : cap == 9 ? v->GetDevWithCap9() : v->GetDevWithCap10();
}

}  // namespace

namespace status {
void SetBaseInfoIniPath(const std::wstring& path) {
    std::lock_guard<std::mutex> g(g_pathLock);
    g_baseInfoPath = path;
}
std::wstring GetBaseInfoIDCard(CVehicleBase* v) { return BaseInfoValue(v, L"ID_Card", 32); }
std::wstring GetBaseInfoHomeAddress(CVehicleBase* v) { return BaseInfoValue(v, L"Home_Address", 200); }
}  // namespace status

std::wstring CGPSStatusParse::GetVehicleRunningStaus(CDevBase* dev, int standAlone, float mileage, int mileageOnly,
                                                     const std::wstring& address) {
    if (!dev) return std::wstring();
    const int kind = dev->GetDevKind();
    const bool v11 = model::IsVersions(11);
    std::wstring text;
    if (kind == 1 || (!v11 && kind == 2 && dev->GetProtocol() != 2))
        text = GetMDVRRunningStatus(dev, standAlone, mileage, mileageOnly, address);
    if (kind == 3) text = GetDVRRunningStatus(dev, 0);
    else if (v11 || (kind == 2 && dev->GetProtocol() == 2)) text = GetMoblieRunningStatus(dev, 0);
    return text;
}

std::wstring CGPSStatusParse::GetMDVRRunningStatus(CDevBase* recorder, int standAlone, float mileage,
                                                   int mileageOnly, const std::wstring& address) {
    if (!recorder) return std::wstring();
    CVehicleFunc owner = statusparse::FindOwner(recorder);
    CVehicleBase* v = owner.GetData();
    if (!v) return std::wstring();
    if (v->IsPeople()) return GetPeopleRunningStatus(recorder, standAlone, mileage, mileageOnly, address);
    const bool byDevice = model::ReadIniInt(541) != 0;
    const bool v7 = model::IsSvrVerV7();
    std::wstring html;

    std::wstring position;
    if (standAlone) {
        position = address.empty() ? FormatGPSToStrEx() : address;
    } else if (byDevice) {
        position = recorder->GetGPSAddress();
    } else {
        position = v->GetGPSAddress();
        if (position.empty()) position = FormatGPSToStrEx();
    }

    if (!model::IsVersions(27)) {
        if (!standAlone) {
            const std::wstring lines = v->GetLinesOperation();
            if (!lines.empty()) Heading(html, lines);
        }
        const _tagGPSTime t = (standAlone || byDevice) ? m_gps->Time : v->GetVehiTime();
        Inline(html, 16112, model::FormatGpsTimeText(t));
        const bool hideSpeed = model::IsVersions(12) || status::IsPrivilegeShield(509);
        if (!hideSpeed) Line(html, 20007, FormatGpsSpeedAndDirection());
        else html += L"<br/>";
        if (model::ReadIniInt(147) != 0) Line(html, 19800, FormatHeight2String());
        if (recorder->IsProtocol6() && ((m_gps->NetWord >> 16) & 0x3FFFu) != 0) Line(html, 84151, GetRecorderSpeed());
        if (m_gps->Mileage != 0 && !hideSpeed) {
            std::wstring value;
            if (!standAlone) {
                value = FormatLiCheng2String();
            } else {
                double m = mileage;
                const int offset = model::ReadIniInt(186);
                if (offset != 0) m += offset * m / 100.0;
                if (mileageOnly) value = status::FormatLiCheng2String(m, 1);
                else value = status::FormatLiCheng2String(m, 0) + L"/" + FormatLiCheng2String();
            }
            Inline(html, 39631, value);
        }
        auto recordOf = [&](const CDevFunc& d) { return standAlone ? *m_gps : d.GetVehiGps(); };
        if (CDevFunc fuel = CapDevice(v, recorder, byDevice, 7); fuel.IsValid()) {
            const _tagGPSVehicleGps g = recordOf(fuel);
            Line(html, 39665, CGPSStatusParse(g).FormatYouliang2String(fuel.GetData()->IsExistMoudleOilExpand100()));
        }
        if (CDevFunc obd = CapDevice(v, recorder, byDevice, 9); obd.IsValid()) {
            const _tagGPSVehicleGps g = recordOf(obd);
            Line(html, 84501, CGPSStatusParse(g).FormatOBD2String());
        }
        if (CDevFunc count = CapDevice(v, recorder, byDevice, 10); count.IsValid()) {
            const int kind = BlockKind();
            if (kind == 0 || kind == 2) {
                const _tagGPSVehicleGps g = recordOf(count);
                Line(html, 84502, CGPSStatusParse(g).FormaCountPeopeleString());
            }
        }
        const std::wstring m = recorder->GetDevText11();
        if (!m.empty()) Inline(html, 39789, m);
        std::wstring d = v7 ? std::wstring() : v->GetLongText54();
        if (d.empty()) {
            if (!m.empty()) html += L"<br/>";
        } else {
            std::wstring contact = recorder->GetExtraTextB();
            if (contact.empty()) contact = v->GetLongText55();
            if (!contact.empty()) d += Format(L"(%s: %s)", Text(39791).c_str(), contact.c_str());
            Line(html, 26019, d);
        }
        const std::wstring n = byDevice ? recorder->GetDevIDNO() : v->GetAllDevIDNOText();
        const std::wstring s = byDevice ? recorder->GetSim() : v->GetMainDevSim();
        if (s.empty()) {
            Line(html, 61004, n);
        } else {
            Inline(html, 61004, n);
            Line(html, 61018, s);
        }
        Line(html, 27109, position);
    } else {
        Line(html, L"联系方式", v->GetLongText55());
        Line(html, L"身份证号", status::GetBaseInfoIDCard(v));
        Line(html, L"家庭详细住址", status::GetBaseInfoHomeAddress(v));
        Line(html, L"北斗定位位置", position);
    }

    std::wstring st, alarm, extra;
    GetVehicleGpsStatus(v, recorder, standAlone, st, alarm, extra);
    if (model::IsVersions(27)) {
        st.clear();
        FormatOnlineStatus(st, recorder->IsOnline());
        model::AddStringStatus(st, Format(L"%s %s", Text(19800).c_str(), FormatHeight2String().c_str()), L",");
    }
    model::AddStringStatus(st, extra, L",");
    Line(html, 27035, st);

    const _tagGPSDevInfo* info = v->GetDeviceInfo();
    const unsigned sensors = info ? reinterpret_cast<const uint8_t*>(info)[233] : 0;
    for (unsigned i = 0; i < sensors; ++i) {
        std::wstring name, value;
        FormatTemperatureStr(v, i, name, value);
        if (i == sensors - 1 || i == 2) Line(html, Esc(name), value);
        else Inline(html, Esc(name), value);
    }
    if (v7 && !standAlone) {
        std::wstring details;
        GetDriverInfoEx(recorder, details);
        if (!details.empty()) Line(html, 84214, details);
    }
    const std::wstring declaration = v->GetEleDeclaration();
    if (!declaration.empty() && v7 && !standAlone) Line(html, 84202, declaration);
    if (model::ReadIniInt(651) == 0 && !alarm.empty()) AlarmLine(html, alarm);
    RemoveLineBreaks(html);
    return html;
}

std::wstring CGPSStatusParse::GetPeopleRunningStatus(CDevBase* recorder, int standAlone, float, int,
                                                     const std::wstring& address) {
    if (!recorder) return std::wstring();
    CVehicleFunc owner = statusparse::FindOwner(recorder);
    CVehicleBase* v = owner.GetData();
    if (!v) return std::wstring();
    std::wstring html;
    const _tagGPSTime t = standAlone ? m_gps->Time : v->GetVehiTime();
    Line(html, 16112, status::FormatSystemTime(t));
    if (model::ReadIniInt(147) != 0) Line(html, 19800, FormatHeight2String());
    const std::wstring m = recorder->GetDevText11();
    if (!m.empty()) Inline(html, 39789, m);
    std::wstring d = model::IsSvrVerV7() ? v->GetDriverNameEx() : std::wstring();
    if (d.empty()) d = v->GetLongText54();
    if (!d.empty()) {
        std::wstring contact = recorder->GetExtraTextB();
        if (contact.empty()) contact = v->GetLongText55();
        if (!contact.empty()) d += Format(L"(%s: %s)", Text(39791).c_str(), contact.c_str());
        Line(html, 26019, d);
    } else if (!m.empty()) {
        html += L"<br/>";
    }
    const std::wstring n = v->GetAllDevIDNOText();
    const std::wstring s = v->GetMainDevSim();
    if (s.empty()) {
        Line(html, 61004, n);
    } else {
        Inline(html, 61004, n);
        Line(html, 61018, s);
    }
    std::wstring position;
    if (standAlone) {
        position = address.empty() ? FormatGPSToStrEx() : address;
    } else {
        position = v->GetGPSAddress();
        if (position.empty()) position = FormatGPSToStrEx();
    }
    Line(html, 27109, position);
    std::wstring st, alarm, extra;
    GetVehicleGpsStatus(v, recorder, standAlone, st, alarm, extra);
    model::AddStringStatus(st, extra, L",");
    Line(html, 27035, st);
    if (!alarm.empty()) AlarmLine(html, alarm);
    return html;
}

std::wstring CGPSStatusParse::GetDVRRunningStatus(CDevBase* dev, int) {
    std::wstring html;
    if (!dev) return html;
    Inline(html, 16112, status::FormatSystemTime(m_gps->Time));
    Line(html, 10101, dev->GetExtraTextA());
    Line(html, 39791, dev->GetExtraTextB());
    Line(html, 27109, FormatGPSToStr());
    Line(html, 39793, dev->GetDevText900());
    return html;
}

std::wstring CGPSStatusParse::GetMoblieRunningStatus(CDevBase* dev, int) {
    std::wstring html;
    if (!dev) return html;
    Inline(html, 16112, status::FormatSystemTime(m_gps->Time));
    Line(html, 27109, FormatGPSToStr());
    Line(html, 70222, GetPositionStatus());
    Line(html, 20050, dev->GetMobileStateAText());
    Line(html, 20051, dev->GetMobileText1());
    Line(html, 20052, dev->GetMobileText2());
    Line(html, 20053, dev->GetMobileStateBText());
    Line(html, 20055, dev->GetMobileEmptyText());
    Line(html, 39791, dev->GetSim());
    Line(html, 20056, dev->GetMobileText3());
    Line(html, 39793, dev->GetDevText900());
    return html;
}

void CGPSStatusParse::GetVehicleGpsStatus(CVehicleBase* v, CDevBase* dev, int standAlone, std::wstring& status,
                                          std::wstring& alarm, std::wstring& extra) {
    if (!v) return;
    const bool byDevice = model::ReadIniInt(541) != 0;
    CDevFunc main = v->GetMainDevice();
    if (!standAlone) {
        if (byDevice) {
            FormatOnlineStatus(status, dev ? dev->IsOnline() : 0);
            FormatNetworkStatus(dev, status);
        } else {
            FormatOnlineStatus(status, v->IsOnline());
            FormatNetworkStatus(main.GetData(), status);
        }
    }
    if (byDevice) FormatDevStatus2Str(dev, status, alarm, extra);
    else FormatStatus2String(dev, status, alarm, extra, 0, 0);
    if (model::IsVersions(14)) {
        std::wstring ride;
        FormatRideStatus2Str(ride);
        model::AddStringStatus(status, ride, L",");
    }
}

void CGPSStatusParse::FormatRideStatus2Str(std::wstring& text) { text = Text((S2() & (1u << 19)) ? 20087 : 20086); }

void CGPSStatusParse::FormatOnlineStatus(std::wstring& text, int online) {
    text = Text(online ? 20012 : 19994) + text;
}

void CGPSStatusParse::FormatNetworkStatus(CDevBase* dev, std::wstring& text) {
    if (!dev || !dev->IsCap0()) return;
    model::AddStringStatus(text, GetNetWorkStatus(), L", ");
}

std::wstring CGPSStatusParse::GetDriverInfoEx(CDevBase* dev, std::wstring& details) {
    if (!dev) return details;
    CVehicleFunc owner = statusparse::FindOwner(dev);
    CVehicleBase* v = owner.GetData();
    if (!v) return details;
    const std::wstring name = v->GetDriverNameEx();
    if (!name.empty()) {
        const std::wstring contact = v->GetLongText55();
        const std::wstring item =
            contact.empty() ? Format(L"%s:%s", Text(84209).c_str(), name.c_str())
                            : Format(L"%s:%s(%s: %s)", Text(84209).c_str(), name.c_str(), Text(39791).c_str(),
                                     contact.c_str());
        model::AddStringStatus(details, item, L",");
    }
    const std::pair<int, std::wstring> rest[3] = {
        {84210, v->GetDriverID()}, {84211, v->GetLicense()}, {84212, v->GetOrgName()}};
    for (const auto& [label, value] : rest)
        if (!value.empty()) model::AddStringStatus(details, Format(L"%s(%s)", Text(label).c_str(), value.c_str()), L",");
    return details;
}

int CGPSStatusParse::ParseIsDiskAlarm(CVehicleBase* v, std::wstring& alarm) {
    int result = 0;
    if (!v) return 0;
    CDevFunc media = v->GetDevWithCap0();
    if (media.IsValid() && !v->IsPeople()) {
        std::wstring scratch;
        GetHDDStatus(scratch, alarm, static_cast<wchar_t>(static_cast<int16_t>(media.GetData()->GetDiskType())), v,
                     result);
    }
    return result;
}
