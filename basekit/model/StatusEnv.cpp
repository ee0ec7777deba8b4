/*
 * Turns raw device values such as headings, coordinates, durations and network types into display
 * text, and passes shield and alarm name questions on to the foundation. Language texts are
 * fetched by number, and configuration items are read at each call, so a changed setting shows in
 * the next text. For degrees, durations and markup the Append functions do the work on the
 * caller's string, and the functions returning a string wrap them.
 */
#include "basekit/model/StatusEnv.h"

#include <cstdint>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

namespace status {

bool IsAlarmShielded(int alarmType) { return CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(alarmType) != 0; }
bool IsPrivilegeShield(int privilege) { return CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(privilege) != 0; }
std::wstring AlarmName(int alarmType) { return ::FormatAlarmString(0, alarmType, 0); }

int GetGpsDirection(int heading) {
    // Adding 22 centres each 45-degree sector on its direction, and the mask wraps the last half
    // sector to 0: 100 gives 122 / 45 = 2, and 350 gives 372 / 45 = 8, which becomes 0.
    if (model::ReadIniInt(344) != 0) return ((heading + 22) / 45) & 7;
    return heading;
}
std::wstring FormatGpsDirection(int heading) { return GpsDirectionText(heading); }
const std::wstring& GpsDirectionText(int heading) {
    int sector = GetGpsDirection(heading);
    if (sector < 0 || sector > 7) sector = ((heading + 22) / 45) & 7;
    return model::LangTextRef(20077 + sector);
}
std::wstring GetNetWorkStatus(int type) { return NetWorkStatusText(type); }
const std::wstring& NetWorkStatusText(int type) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::wstring unknown = L"unknow net type";
    switch (type) {
    case 0: return model::LangTextRef(84505);
    case 1: return model::LangTextRef(84507);
    case 2: return model::LangTextRef(27113);
    case 3: return model::LangTextRef(84506);
    default: return unknown;
    }
}

std::wstring GetLang(int value) {
    std::wstring text;
    AppendDegrees(text, value);
    return text;
}
std::wstring GetLat(int value) { return GetLang(value); }
// Fills a local buffer from its end, so no reversal is needed: -1500000 yields 500000, the point,
// 1 and the sign, read as -1.500000. The fixed six rounds keep leading zeros, so 42 becomes
// 0.000042.
void AppendDegrees(std::wstring& out, int value) {
    // value / 1e6 printed with six decimals is the integer's own digits: the
    // double is far closer to that grid point than half a millionth.
    const bool negative = value < 0;
    // Negating as unsigned also covers the smallest int, whose positive value does not fit in an
    // int.
    uint32_t v = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The longest result, -2147.483648, takes 12 characters. No terminator is stored, as the
    // append uses a pointer range.
    wchar_t s[18];
    wchar_t* p = s + sizeof(s) / sizeof(s[0]);
    for (int i = 0; i < 6; ++i, v /= 10) *--p = static_cast<wchar_t>(L'0' + v % 10);
    *--p = L'.';
    // The body runs at least once, so values below one degree still get a 0 before the point.
    do {
        *--p = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *--p = L'-';
    out.append(p, s + sizeof(s) / sizeof(s[0]));
}
std::wstring GetLangType(int lng) {
    // Zero belongs to no hemisphere and gives an empty text.
    if (lng == 0) return std::wstring();
    return model::LangText(lng > 0 ? 19803 : 19804);
}
std::wstring GetLatType(int lat) {
    if (lat == 0) return std::wstring();
    return model::LangText(lat > 0 ? 19802 : 19801);
}
std::wstring FormatGPSToStrEx(int lng, int lat) {
    if (lng == 0 || lat == 0) return model::LangText(20085);
    // "%s(%s),%s(%s)" with the hemispheres (item 147), else "%s,%s"; a "%s" takes
    // a text up to its first NUL.
    auto arg = [](std::wstring& out, const std::wstring& text) { out.append(text.c_str()); };
    std::wstring text;
    text.reserve(48);
    const bool hemispheres = model::ReadIniInt(147) != 0;
    // Latitude is written first although longitude is the first parameter: lng 1500000 and lat
    // 2000000 give "2.000000,1.500000" with item 147 at 0.
    AppendDegrees(text, lat);
    if (hemispheres) {
        text += L'(';
        // Neither coordinate can be 0 here, so the sign alone picks the word.
        arg(text, model::LangTextRef(lat > 0 ? 19802 : 19801));
        text += L')';
    }
    text += L',';
    AppendDegrees(text, lng);
    if (hemispheres) {
        text += L'(';
        arg(text, model::LangTextRef(lng > 0 ? 19803 : 19804));
        text += L')';
    }
    return text;
}

std::wstring FormatSecondEx(unsigned s, const wchar_t* unit) {
    std::wstring text;
    AppendSecondEx(text, s, unit);
    return text;
}
void AppendSecondEx(std::wstring& out, unsigned s, const wchar_t* unit) {
    // The comparisons are strict, so an exact limit stays in the smaller form: 86400 gives
    // 24:00:00, 3600 gives 60:00 and 60 gives 60 with the unit. 90061 gives 1:01:01:01.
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
        // Only the plain seconds form carries the unit, and a null unit adds nothing.
        if (unit) out += unit;
    }
}

std::wstring FormatSystemTime(const _tagGPSTime& t) {
    std::wstring text;
    model::AppendGpsTime(text, t);
    return text;
}

std::wstring EscapeMarkup(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    AppendEscapedMarkup(out, text);
    return out;
}
bool AppendEscapedMarkup(std::wstring& out, std::wstring_view text) {
    // One mask of the characters below 64 that are looked at: the markup
    // characters and the line breaks.
    constexpr uint64_t kNoted = (1ull << L'\n') | (1ull << L'\r') | (1ull << L'"') | (1ull << L'&') |
                                (1ull << L'\'') | (1ull << L'<') | (1ull << L'>');
    bool lineBreak = false;
    // Start of the stretch not yet copied. Ordinary characters are appended in whole stretches,
    // not one by one.
    const wchar_t* run = text.data();
    const wchar_t* const end = run + text.size();
    for (const wchar_t* p = run; p != end; ++p) {
        const auto u = static_cast<uint32_t>(*p);
        // The range test must come first, since shifting a 64-bit mask by 64 or more is undefined.
        if (u >= 64 || !((kNoted >> u) & 1u)) continue;
        const wchar_t* entity;
        std::size_t n;
        switch (*p) {
        case L'&': entity = L"&amp;", n = 5; break;
        case L'<': entity = L"&lt;", n = 4; break;
        case L'>': entity = L"&gt;", n = 4; break;
        case L'"': entity = L"&quot;", n = 6; break;
        case L'\'': entity = L"&#39;", n = 5; break;
        // This continue goes to the for loop and leaves run where it is, so the line break is
        // copied with its stretch.
        default: lineBreak = true; continue;  // kept as it is
        }
        // For a<b this appends a, then the entity, and the next stretch starts at b.
        out.append(run, p).append(entity, n);
        run = p + 1;
    }
    // The tail after the last entity, or the whole text when nothing was escaped.
    out.append(run, end);
    return lineBreak;
}

}  // namespace status
