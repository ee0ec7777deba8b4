// Detail texts of speed, map marker, area, region, route and route-section alarms.
#include <cstring>

#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "plugin/alarm/alertbase/DetailTexts.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertbase {

using alarmplugin::Text;
using platform::Format;

namespace {
// Callers scale the raw field to km/h first: the record holds hundredths for codes 11, 178 and 180
// (Param1 8050 gives 80.5) and tenths for the speeds of 29 to 32.
std::wstring Speed(double kmh) { return FormatSpeedToString(static_cast<float>(kmh)); }
// Takes the low 14 bits of Status as a speed in tenths of km/h, so the result lies between 0 and
// 16383. The bits above are masked off: Status 0x4320 gives 0x0320, which is 800, or 80 km/h.
int StatusSpeed(const _tagAlarmRecord& r) { return static_cast<int>(r.Status & 0x3FFF); }

// The "in" or "out" part of area alarms by Param3; empty for other values.
std::wstring InOut(int value) {
    if (value == 0) return Format(L"%s(%s)", Text(84130).c_str(), Text(84131).c_str());
    if (value == 1) return Format(L"%s(%s)", Text(84130).c_str(), Text(84132).c_str());
    return L"";
}

// Area id and level of 200, 211 and 212.
std::wstring AreaWithLevel(const _tagAlarmRecord& r) {
    const std::wstring level = FormatAreaLevel(r);
    // With a level text the id is printed even when it is 0; without one, an id of 0 gives an
    // empty text, which code 212 relies on to leave out the direction as well.
    if (!level.empty()) return Format(L"%s(%d),%s(%s)", Text(84121).c_str(), r.Param2, Text(84120).c_str(), level.c_str());
    if (r.Param2 != 0) return Format(L"%s(%d)", Text(84121).c_str(), r.Param2);
    return L"";
}
}  // namespace

// Tries its sources in a fixed order and returns at the first hit: the name sent in the record,
// the map marker with this id, the administrative region with this id, and last the bare id.
// markerType matters only together with a name, and typeId only for a marker found by id, where -1
// means the marker's own type.
std::wstring FormatAreaText(const char* name8, std::size_t name8Size, int typeId, int id, int markerType) {
    CVMgrMyMapInfomation* maps = CVMgrMyMapInfomation::GetInstance();
    // The length is bounded by name8Size, so a field filled to its last byte without a terminator
    // is not read past its end.
    if (name8 && strnlen(name8, name8Size) > 0) {
        _tagGPSMapMarker marker;
        // Only MarkerType is set afterwards, so the rest must be zeroed before the marker is
        // handed to GetMarkerType.
        std::memset(&marker, 0, sizeof(marker));
        marker.MarkerType = markerType;
        const std::wstring label = Text(markerType == 4 ? 84153 : 84152);
        return Format(L"%s(%s),%s(%s)", label.c_str(), alarmplugin::Utf8Field(name8, name8Size).c_str(),
                      Text(84120).c_str(), maps->GetMarkerType(marker).c_str());
    }
    _tagGPSMapMarkerEx* found = nullptr;
    if (maps->FindMapMarkerEx(id, &found) && found) {
        const _tagGPSMapMarker marker = *found;
        const std::wstring type = typeId != -1 ? Text(typeId) : maps->GetMarkerType(marker);
        const std::wstring label = Text(marker.MarkerType == 4 ? 84153 : 84152);
        return Format(L"%s(%s),%s(%s)", label.c_str(), maps->GetMarkerName(marker).c_str(), Text(84120).c_str(),
                      type.c_str());
    }
    std::wstring region;
    if (maps->GetAdminRegionAreaName(id, region))
        return Format(L"%s(%s),%s(%s)", Text(84152).c_str(), region.c_str(), Text(84120).c_str(), Text(84155).c_str());
    return Format(L"%s(%d),%s(%s)", Text(84121).c_str(), id, Text(84120).c_str(), Text(84123).c_str());
}

// The two speeds come in different units: first is whole km/h, secondTenths is tenths and loses
// its fraction in the integer division. 80 and 923 print as 80km/h and 92km/h.
void AppendSpeedPair(std::wstring& text, int first, int secondTenths) {
    const std::wstring pair =
        Format(L"%s(%dkm/h), %s(%dkm/h)", Text(32101).c_str(), first, Text(32100).c_str(), secondTenths / 10);
    AddStringStatus(text, pair, L", ");
}

// Levels 1 to 4 come from the text table and 5 to 8 are fixed strings; another value gives an
// empty text, which AreaWithLevel takes as "no level".
std::wstring FormatAreaLevel(const _tagAlarmRecord& r) {
    switch (r.Param1) {
    case 1: return Text(84124);
    case 2: return Text(84125);
    case 3: return Text(84126);
    case 4: return Text(84127);
    case 5: return L"一级区域";
    case 6: return L"二级区域";
    case 7: return L"三级区域";
    case 8: return L"绿色围栏";
    default: return L"";
    }
}

std::wstring AreaDetail(const _tagAlarmFormatContext& c, int code, bool& handled) {
    const _tagAlarmRecord& r = *c.record;
    handled = true;
    switch (code) {
    case 11: case 178: case 180:
        // For type 61 the speed is dropped once the output record carries end flag 1; out is
        // tested first because the context may come without one.
        if (r.AlarmType == 61 && c.out && c.out->nEndFlag == 1) return L"";
        return Speed(r.Param1 / 100.0);
    case 27: case 28: case 33: case 34: {
        const std::wstring name = CVMgrMyMapInfomation::GetInstance()->GetMarkerName(r.Param1);
        return name.empty() ? L"" : Text(31052) + name;
    }
    case 29: case 30: case 31: case 32:
        // Three speeds in tenths from three places: the low bits of Status, Param2 and Param3.
        // Unlike 27, 28, 33 and 34, the line is built even if the marker has no name.
        return Format(L"%s%s %s:%s, %s:%s, %s:%s", Text(31052).c_str(),
                      CVMgrMyMapInfomation::GetInstance()->GetMarkerName(r.Param1).c_str(), Text(31110).c_str(),
                      Speed(StatusSpeed(r) / 10.0).c_str(), Text(31111).c_str(), Speed(r.Param2 / 10.0).c_str(),
                      Text(31112).c_str(), Speed(r.Param3 / 10.0).c_str());
    case 110:
        return Format(L"%s(%s), %s(%s), BSM(%d), %s, %s(%s), %s(%d)", Text(31079).c_str(),
                      alarmplugin::AnsiField(r.Text2).c_str(), Text(31098).c_str(), alarmplugin::AnsiField(r.Text1).c_str(),
                      r.Param2, GetRunDir(r.Param3).c_str(), Text(31081).c_str(), GetAutoStation(r.Param4).c_str(),
                      Text(31082).c_str(), static_cast<int>(r.AlarmInfo));
    case 151: case 220: case 304: case 305: case 314: {
        std::wstring text;
        AppendSpeedPair(text, r.Param1, StatusSpeed(r));
        return text;
    }
    case 200:
        return AreaWithLevel(r);
    case 211: case 212: {
        std::wstring text = AreaWithLevel(r);
        // The direction is added only behind an area text, so it never stands alone.
        if (!text.empty()) AddStringStatus(text, InOut(r.Param3), L",");
        return text;
    }
    case 213:
        return Format(L"%s(%d),%s(%d)%s", Text(84122).c_str(), r.Param1, Text(20001).c_str(), r.Param2,
                      Text(64008).c_str());
    case 221: case 300: case 301: case 309: case 310: {
        std::wstring text = FormatAreaText(r.Text1, sizeof(r.Text1), -1, r.Param2, r.Param1);
        AppendSpeedPair(text, r.Param3, StatusSpeed(r));
        return text;
    }
    case 232: case 233: case 234:
        // There is no name in these records, so the lookup starts with AlarmInfo as the id; the
        // markerType 0 is not read on that path.
        return FormatAreaText(nullptr, 0, -1, r.AlarmInfo, 0);
    case 302: case 303: {
        // A direction other than 0 or 1 suppresses the whole text, the area included, but the code
        // still counts as handled.
        if (r.Param3 != 0 && r.Param3 != 1) return L"";
        const std::wstring area = FormatAreaText(r.Text1, sizeof(r.Text1), -1, r.Param2, r.Param1);
        return Format(L"%s, %s(%s)", area.c_str(), Text(84130).c_str(), Text(r.Param3 == 0 ? 84131 : 84132).c_str());
    }
    case 308: {
        if (r.Param3 != 0 && r.Param3 != 1) return L"";
        // Text 84156 replaces the marker's own type, but only when the area is found by id; if the
        // record carries a name, the type still follows Param1.
        const std::wstring area = FormatAreaText(r.Text1, sizeof(r.Text1), 84156, r.Param2, r.Param1);
        return Format(L"%s, %s", area.c_str(), Text(r.Param3 == 0 ? 84139 : 84140).c_str());
    }
    case 311: {
        const std::wstring road =
            static_cast<unsigned>(r.Param1) > 10
                ? Format(L"%s(%s%d)", Text(32102).c_str(), Text(35212).c_str(), r.Param1)
                : Format(L"%s(%s)", Text(32102).c_str(), Text(32103 + r.Param1).c_str());
        return Format(L"%s, %s(%dkm/h), %s(%dkm/h)", road.c_str(), Text(32101).c_str(), r.Param3, Text(32100).c_str(),
                      StatusSpeed(r) / 10);
    }
    default:
        handled = false;
        return L"";
    }
}

}  // namespace alertbase
