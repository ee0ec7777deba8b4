#include "basekit/model/StatusEnv.h"

#include <mutex>
#include <set>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

namespace status {
namespace {

StatusSource g_source;

struct BuiltIn {
    std::mutex lock;
    std::set<int> shields;
    std::set<int> privileges;
};
BuiltIn& Settings() {
    static BuiltIn s;
    return s;
}

// Unit table of item 31.
struct Unit {
    double divisor;
    const wchar_t* distance;
    const wchar_t* speed;
};
const Unit& UserUnit() {
    static const Unit units[3] = {{1.0, L" km", L"km/h"}, {1.6093, L" mp", L"mp/h"}, {1.852, L" n mile", L"kn"}};
    int u = model::ReadIniInt(31);
    if (u < 0 || u > 2) u = 0;
    return units[u];
}

}  // namespace

void SetStatusSource(const StatusSource& source) { g_source = source; }

void SetAlarmShielded(int alarmType, bool shielded) {
    auto& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    if (shielded) s.shields.insert(alarmType);
    else s.shields.erase(alarmType);
}
void SetPrivilegeShielded(int privilege, bool shielded) {
    auto& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    if (shielded) s.privileges.insert(privilege);
    else s.privileges.erase(privilege);
}
void ResetStatusSettings() {
    auto& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    s.shields.clear();
    s.privileges.clear();
}

bool IsAlarmShielded(int alarmType) {
    if (g_source.findAlarmShield) return g_source.findAlarmShield(alarmType) != 0;
    auto& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    return s.shields.count(alarmType) != 0;
}
bool IsPrivilegeShield(int privilege) {
    if (g_source.isPrivilegeShield) return g_source.isPrivilegeShield(privilege) != 0;
    auto& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    return s.privileges.count(privilege) != 0;
}
std::wstring AlarmName(int alarmType) {
    if (g_source.formatAlarmName) return g_source.formatAlarmName(0, alarmType, 0);
    return ::FormatAlarmString(0, alarmType, 0);
}

std::wstring FormatLiCheng2String(double km, int withUnit) {
    if (g_source.formatLiCheng) return g_source.formatLiCheng(km, withUnit);
    const Unit& u = UserUnit();
    std::wstring s = platform::Format(L"%0.2f", km / u.divisor);
    if (withUnit) s += u.distance;
    return s;
}
std::wstring FormatSpeedToString(float kmh) {
    if (g_source.formatSpeed) return g_source.formatSpeed(kmh);
    const Unit& u = UserUnit();
    return platform::Format(L"%0.2lf %s", kmh / u.divisor, u.speed);
}
std::wstring FormatYouliang2String(unsigned value, int whole) {
    if (g_source.formatFuel) return g_source.formatFuel(value, whole);
    if (whole) return platform::Format(L"%d %s", static_cast<int>(value), model::LangText(39664).c_str());
    return platform::Format(L"%0.2f %s", value / 100.0, model::LangText(39664).c_str());
}

int GetGpsDirection(int heading) {
    if (model::ReadIniInt(344) != 0) return ((heading + 22) / 45) & 7;
    return heading;
}
std::wstring FormatGpsDirection(int heading) {
    int sector = GetGpsDirection(heading);
    if (sector < 0 || sector > 7) sector = ((heading + 22) / 45) & 7;
    return model::LangText(20077 + sector);
}
std::wstring GetNetWorkStatus(int type) {
    switch (type) {
    case 0: return model::LangText(84505);
    case 1: return model::LangText(84507);
    case 2: return model::LangText(27113);
    case 3: return model::LangText(84506);
    default: return L"unknow net type";
    }
}

std::wstring GetLang(int value) { return platform::Format(L"%lf", value / 1000000.0); }
std::wstring GetLat(int value) { return GetLang(value); }
std::wstring GetLangType(int lng) {
    if (lng == 0) return std::wstring();
    return model::LangText(lng > 0 ? 19803 : 19804);
}
std::wstring GetLatType(int lat) {
    if (lat == 0) return std::wstring();
    return model::LangText(lat > 0 ? 19802 : 19801);
}
std::wstring FormatGPSToStrEx(int lng, int lat) {
    if (lng == 0 || lat == 0) return model::LangText(20085);
    if (model::ReadIniInt(147) != 0)
        return platform::Format(L"%s(%s),%s(%s)", GetLat(lat).c_str(), GetLatType(lat).c_str(), GetLang(lng).c_str(),
                                GetLangType(lng).c_str());
    return platform::Format(L"%s,%s", GetLat(lat).c_str(), GetLang(lng).c_str());
}

std::wstring FormatSecondEx(unsigned s, const wchar_t* unit) {
    std::wstring text;
    AppendSecondEx(text, s, unit);
    return text;
}
void AppendSecondEx(std::wstring& out, unsigned s, const wchar_t* unit) {
    if (s > 86400) {
        platform::AppendFormat(out, L"%d:%02d:%02d:%02d", static_cast<int>(s / 86400),
                               static_cast<int>(s % 86400 / 3600), static_cast<int>(s % 3600 / 60),
                               static_cast<int>(s % 60));
    } else if (s > 3600) {
        platform::AppendFormat(out, L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                               static_cast<int>(s % 60));
    } else if (s > 60) {
        platform::AppendFormat(out, L"%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    } else {
        platform::AppendFormat(out, L"%d", static_cast<int>(s));
        if (unit) out += unit;
    }
}

std::wstring FormatSystemTime(const _tagGPSTime& t) {
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:%02d", 2000 + static_cast<int>(t.Year),
                            static_cast<int>(t.Month), static_cast<int>(t.Day), static_cast<int>(t.Hour),
                            static_cast<int>(t.Minute), static_cast<int>(t.Second));
}

std::wstring EscapeMarkup(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace status
