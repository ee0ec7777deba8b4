/*
 * Turns raw values (distances, speeds, coordinates, sizes, times) into display text, with a few
 * conversions back to numbers. Unit and style settings are read from the configuration on each
 * call, so a change shows in the next text without any refresh. Words come from the language table
 * by id. Coordinates are integers in millionths of a degree, and nothing is kept between calls.
 */
#include "basekit/foundation/switches/ValueTexts.h"

#include <cmath>
#include <cstring>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "platform/core/Text.h"

namespace {

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The result indexes the three-entry unit tables below, so a value outside 0..2 falls back to 0,
// kilometres.
int SpeedUnit() {
    const int unit = switchcfg::ReadInt(switchcfg::kSpeedUnit);
    return unit >= 0 && unit <= 2 ? unit : 0;
}

// Kilometres per unit, used as divisors: 100 km becomes 62.14 with the first and 54.00 with the
// second.
constexpr double kMile = 1.6093;
constexpr double kNauticalMile = 1.852;

// Copying the bytes gives the packed time as one word without breaking the aliasing rules.
uint32_t Packed(const _tagGPSTime& t) {
    uint32_t v;
    std::memcpy(&v, &t, sizeof v);
    return v;
}

}  // namespace

std::wstring FormatLiCheng2String(double km, int withUnit) {
    static const wchar_t* const units[] = {L" km", L" mp", L" n mile"};
    const int unit = SpeedUnit();
    const double value = unit == 1 ? km / kMile : unit == 2 ? km / kNauticalMile : km;
    // "%0.2f" and the unit.
    std::wstring text;
    text.reserve(24);
    platform::AppendFixed(text, value, 2);
    if (withUnit) text += units[unit];
    return text;
}

std::wstring FormatSpeedToString(float kmh) {
    static const wchar_t* const units[] = {L"km/h", L"mp/h", L"kn"};
    const int unit = SpeedUnit();
    const double value = unit == 1 ? kmh / kMile : unit == 2 ? kmh / kNauticalMile : static_cast<double>(kmh);
    // "%0.2lf %s" of the value and the unit.
    std::wstring text;
    text.reserve(24);
    platform::AppendFixed(text, value, 2);
    text += L' ';
    text += units[unit];
    return text;
}

// 1234 reads "1234" when whole is set and "12.34" otherwise, followed by the unit word.
std::wstring FormatYouliang2String(const unsigned& value, int whole) {
    // "%d %s" of the whole value, or "%0.2f %s" of hundredths, and the unit word (a
    // "%s" takes it up to its first NUL).
    const std::wstring unit = Text(39664);
    std::wstring text;
    text.reserve(24 + unit.size());
    if (whole) text += std::to_wstring(static_cast<int>(value));
    else platform::AppendFixed(text, value / 100.0, 2);
    text += L' ';
    text.append(unit.c_str());
    return text;
}

// The shift drops any part of a kilobyte first: 1572864 bytes is 1536 KB and gives "1.500MB".
std::wstring GetFileSize(unsigned bytes) { return platform::Format(L"%.3fMB", (bytes >> 10) / 1024.0); }

// The steps come at 1000 of a unit, not 1024, so a value just past one starts below 1: 1001 gives
// "0.978 MB" and 1024001 gives "0.977 GB".
std::wstring GetFlowTotalStr(unsigned kb) {
    if (kb <= 1000) return platform::Format(L"%d KB", static_cast<int>(kb));
    if (kb <= 1024000) return platform::Format(L"%.3lf MB", kb / 1024.0);
    return platform::Format(L"%.3lf GB", (kb >> 10) / 1024.0);
}

// A divisor of 0 counts as 1, which avoids dividing by zero. The limit is strict and applies to
// both signs: 5900 by 100 passes, 6000 by 100 does not.
int IsValidDistance(double distance, long divisor) {
    if (distance == 0.0) return 1;
    const double d = divisor == 0 ? 1.0 : static_cast<double>(divisor);
    return std::fabs(distance / d) < 60.0 ? 1 : 0;
}

int GetGpsDirection(int heading) {
    // Adding 22 centres each 45-degree sector on its direction, and & 7 wraps the circle: 22 gives
    // 0, 23 gives 1, and 350 gives 372 / 45 = 8, which wraps to 0.
    if (switchcfg::ReadInt(switchcfg::kCalibrationDirection) != 0) return ((heading + 22) / 45) & 7;
    return heading;
}

std::wstring FormatGpsDirection(int heading) {
    int sector = GetGpsDirection(heading);
    // An uncalibrated value in 0..7 is taken as a sector as it stands; anything else is treated as
    // degrees, so 90 becomes sector 2. This also keeps the text id within its eight entries.
    if (sector < 0 || sector > 7) sector = ((heading + 22) / 45) & 7;
    return Text(20077 + sector);
}

// 12500000 gives "12.500000".
std::wstring GetLang(const int& value) { return platform::Format(L"%lf", value / 1000000.0); }
std::wstring GetLat(const int& value) { return GetLang(value); }
double GetDoubleLang(const int& value) { return value / 1000000.0; }
double GetDoubleLat(const int& value) { return GetDoubleLang(value); }

std::wstring GetLangType(int longitude) {
    if (longitude == 0) return {};
    return Text(longitude > 0 ? 19803 : 19804);
}

std::wstring GetLatType(int latitude) {
    if (latitude == 0) return {};
    return Text(latitude > 0 ? 19802 : 19801);
}

std::wstring FormatGPSToStrEx(int longitude, int latitude) {
    // A zero in either coordinate counts as no position, even if the other is set.
    if (longitude == 0 || latitude == 0) return Text(20085);
    const std::wstring lat = GetLat(latitude), lng = GetLang(longitude);
    if (switchcfg::ReadInt(switchcfg::kMapTipAddendInfo) != 0) {
        // Latitude is printed first although longitude is the first parameter. The temporary
        // strings live until the call ends, so their c_str pointers stay valid.
        return platform::Format(L"%s(%s),%s(%s)", lat.c_str(), GetLatType(latitude).c_str(), lng.c_str(),
                                GetLangType(longitude).c_str());
    }
    return platform::Format(L"%s,%s", lat.c_str(), lng.c_str());
}

int FormatStrToInt(const wchar_t* degrees) {
    const double v = platform::WToF(degrees) * 1000000.0;
    // Out-of-range values (and NaN) have no int: they clamp.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int literal.
    if (v <= -2147483648.0) return -2147483647 - 1;
    // The cast cuts toward zero: "1.2345678" gives 1234567.
    return static_cast<int>(v);
}

SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time) {
    SYSTEMTIME st;
    UnpackGpsTime(&time, &st);
    return st;
}

// The year sits in the lowest bits, so comparing the packed words directly would rank seconds
// above years. The fields are compared from year down to second, and the first difference decides.
int CompareGPSTimeEx(const _tagGPSTime& first, const _tagGPSTime& second) {
    const uint32_t a = Packed(first), b = Packed(second);
    // year, month, day, hour, minute, second: (shift, width) from the packed layout
    static const int fields[6][2] = {{0, 6}, {6, 4}, {10, 5}, {15, 5}, {20, 6}, {26, 6}};
    for (const auto& f : fields) {
        const uint32_t mask = (1u << f[1]) - 1u;
        const uint32_t x = (a >> f[0]) & mask, y = (b >> f[0]) & mask;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

std::wstring FormatGpsTime(const _tagGPSTime& time) {
    // A zero year or month means no time was set, and gives an empty text instead of a date with
    // zeros.
    if (time.Year == 0 || time.Month == 0) return {};
    return FormatSystemTime(Vonvert2SystemTime(time));
}

std::wstring FormatSystemTime(const SYSTEMTIME& t) {
    return platform::Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                            t.wSecond);
}

std::wstring FormatSystemTimeEx(const SYSTEMTIME& t, int form) {
    if (form != 0) return {};
    return platform::Format(L"%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
}

std::wstring FormatSecond(int seconds) {
    // Whole days are discarded: 90061 seconds leaves 3661 and gives "01:01:01".
    const int s = seconds % 86400;
    return platform::Format(L"%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
}

// Each limit is exclusive, so an exact boundary stays in the smaller form: 60 gives "60" plus the
// unit, 3600 gives "60:00", 86400 gives "24:00:00", and 86401 gives "1:00:00:01". The unit is
// added only to the plain seconds form and may be null.
std::wstring FormatSecondEx(unsigned seconds, const wchar_t* unit) {
    const unsigned s = seconds;
    if (s > 86400) {
        return platform::Format(L"%d:%02d:%02d:%02d", static_cast<int>(s / 86400), static_cast<int>((s % 86400) / 3600),
                                static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60));
    }
    if (s > 3600) {
        return platform::Format(L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
                                static_cast<int>(s % 60));
    }
    if (s > 60) return platform::Format(L"%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    std::wstring text = platform::Format(L"%d", static_cast<int>(s));
    if (unit) text += unit;
    return text;
}
