/*
 * Converts values between the forms the dialogs hold and the forms commands and lists need: times
 * to and from text, wide text to GBK bytes, coordinate texts to scaled integers, and attribute
 * words to readable names. The functions keep no state of their own; only the language,
 * configuration and GPS conversion singletons are consulted. Pointer arguments are tested for null
 * before use. The larger functions build on the smaller ones: UrlEncodeIfNeeded encodes what
 * WideToGbkString returns, and AreaAttrToText draws on the name tables and the regional switches.
 */
#include "termdesk/frame/CommandHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/ListUtils.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/foundation/text/Language.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace {
constexpr const char* kGbk = "GBK";

// The leading integer of a field as atoi reads it, bounded so that no field
// can overflow.
int Field(const char* p, int width) {
    // The zero fill supplies the terminator atoi needs, so width may be at most 7. The copy reads
    // exactly width bytes, which the caller must have checked to exist.
    char buf[8] = {};
    std::memcpy(buf, p, size_t(width));
    return std::atoi(buf);
}
}  // namespace

std::string SystemTimeToBcdText(const SYSTEMTIME& t) {
    // Decimal digits as text, not packed bytes: 2024-03-05 14:07:09 gives "240305140709". The year
    // takes two digits from 2000 to 2099.
    char text[32];
    std::snprintf(text, sizeof(text), "%02d%02d%02d%02d%02d%02d", t.wYear % 2000, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

bool TextToSystemTime(const char* text, SYSTEMTIME* out) {
    // The length test must come before the separator tests, which index up to 16, and the field
    // reads, which go up to 18. Anything after the 19th character is ignored.
    if (!text || !out || std::strlen(text) < 19) return false;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
    // atoi skips leading blanks, so a year that SystemTimeToText padded, such as " 987", reads
    // back as 987.
    int year = Field(text, 4), month = Field(text + 5, 2), day = Field(text + 8, 2);
    int hour = Field(text + 11, 2), minute = Field(text + 14, 2), second = Field(text + 17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return false;
    out->wYear = uint16_t(year);
    out->wMonth = uint16_t(month);
    out->wDay = uint16_t(day);
    out->wHour = uint16_t(hour);
    out->wMinute = uint16_t(minute);
    out->wSecond = uint16_t(second);
    return true;
}

std::string SystemTimeToText(const SYSTEMTIME& t) {
    char text[48];
    std::snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b) {
    // A null argument gives the same 0 as equal times, so 0 alone does not prove that both times
    // exist.
    if (!a || !b) return 0;
    // Unset times are settled here, so the difference in seconds is taken only between set ones.
    // Year 0 against 2024 gives -1; two unset times are equal whatever their other fields hold.
    if (a->wYear == 0 || b->wYear == 0) {
        if (a->wYear == b->wYear) return 0;
        return a->wYear > b->wYear ? 1 : -1;
    }
    int32_t d = DiffSystemTimeSeconds(a, b);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int WideToGbk(const wchar_t* text, char* buffer, int size) {
    if (!text || !buffer || size <= 0) return 0;
    std::wstring wide(text);
    std::string bytes = platform::EncodeText(wide, kGbk);
    // The encoder puts '?' for what GBK lacks: only an exact round trip counts.
    if (platform::DecodeText(bytes, kGbk) != wide) return 0;
    // The terminator needs room too: two Chinese characters are 4 bytes, need a size of 5 and
    // return 5. An empty text returns 1, which keeps it apart from a refusal. The buffer is
    // untouched on every refusal.
    if (bytes.size() + 1 > size_t(size)) return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    return int(bytes.size() + 1);
}

std::string WideToGbkString(const wchar_t* text, int length) {
    if (!text) return {};
    // Any negative length means up to the terminator. Otherwise length counts wchar_t units and a
    // zero inside does not stop it, so that many must be readable. Unlike WideToGbk, this does not
    // refuse characters that GBK lacks.
    std::wstring_view wide = length < 0 ? std::wstring_view(text) : std::wstring_view(text, size_t(length));
    return platform::EncodeText(wide, kGbk);
}

std::string UrlEncodeBytes(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // The unsigned type matters: GBK bytes from 0x80 up could be negative as plain char and would
    // index outside kHex. Byte 0xD6 gives 13 and 6, hence "%D6".
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(char(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string UrlEncodeIfNeeded(const wchar_t* text) {
    std::string bytes = WideToGbkString(text);
    // Encoding is all or nothing: "a b" stays as it is, while "a+b c" becomes "a%2Bb+c". The
    // search works on bytes but cannot hit half a character, since the second byte of a GBK pair
    // is 0x40 or higher.
    if (bytes.find_first_of("+%") == std::string::npos) return bytes;
    return UrlEncodeBytes(bytes);
}

void BuildRoutePoints(const CoordinatePairs* pairs, RoutePointList* out) {
    if (!pairs || !out) return;
    out->points.clear();
    out->count = 0;
    auto scaled = [](const std::wstring& text) {
        // The sign is dropped, so "-31.5" gives 31500000, and a text without a number gives 0.
        double v = std::fabs(std::wcstod(text.c_str(), nullptr)) * 1000000.0;
        // Converting a double outside the range of uint32_t is undefined, so large values are
        // clamped first. The negated comparison also catches NaN, for which every ordered
        // comparison is false.
        if (!(v < 4294967295.0)) return v >= 4294967295.0 ? 4294967295u : 0u;  // NaN gives 0
        return uint32_t(v);
    };
    for (const auto& pair : *pairs) {
        RoutePoint p;
        ++out->count;
        // The count was raised just before, so it equals the number of points once this one is
        // stored, and both ids of a point are the same.
        p.pointId = p.segmentId = uint32_t(out->count);
        p.latitude = scaled(pair.first);
        p.longitude = scaled(pair.second);
        out->points.push_back(p);
    }
}

int ParseMarkerPoints(const char* latitudes, const char* longitudes, MarkPoints* out, bool convert, int mapType) {
    if (!latitudes || !longitudes || !out) return 0;
    std::vector<std::string> lats, lngs;
    SplitString(latitudes, ",", lats);
    SplitString(longitudes, ",", lngs);
    const size_t n = std::min(lats.size(), lngs.size());
    CGpsConvert* gps = convert ? CGpsConvert::GetInstance() : nullptr;
    const int from = gps ? gps->MapType2MapGPSType(mapType) : 0;
    for (size_t i = 0; i < n; ++i) {
        // From here on a null gps stands for "no conversion".
        if (!gps) {
            out->points.emplace_back(platform::AnsiToWide(lats[i]), platform::AnsiToWide(lngs[i]));
            continue;
        }
        const double lat = std::atof(lats[i].c_str()), lng = std::atof(lngs[i].c_str());
        double lngOut = lng, latOut = lat;
        // Convert takes longitude before latitude, while the stored pair is latitude first. The
        // outputs are set back after a refusal, so nothing it may have written to them is used.
        if (gps->Convert(from, lng, lat, 0, &lngOut, &latOut) != 0) lngOut = lng, latOut = lat;
        out->points.emplace_back(platform::Format(L"%.6lf", latOut), platform::Format(L"%.6lf", lngOut));
    }
    // This counts the pairs added by this call, so it matches points.size() only if the list was
    // empty on entry.
    out->count = int(n);
    return int(n);
}

std::wstring FenceTypeName(int type) {
    static const wchar_t* const kNames[] = {L"所有围栏(=一般围栏)", L"一般围栏", L"一级围栏",
                                            L"二级围栏",            L"三级围栏", L"绿色围栏"};
    // The table starts at type -1, hence the shift by one: 0 picks the second name. A type outside
    // the range gives an empty text.
    return type >= -1 && type <= 4 ? kNames[type + 1] : L"";
}

std::wstring AreaKindName(int kind) {
    static const wchar_t* const kNames[] = {L"无定义", L"路线", L"工地", L"消纳场", L"限速圈", L"停车场", L"禁区"};
    // A three-bit field can also hold 7, which has no name and shows as an empty text.
    return kind >= 0 && kind <= 6 ? kNames[kind] : L"";
}

std::wstring UnloadKindName(int kind) {
    static const wchar_t* const kNames[] = {L"无定义", L"该区域禁止卸载", L"该区域允许倾倒", L"保留"};
    return kind >= 0 && kind <= 3 ? kNames[kind] : L"";
}

void SplitTextToInts(const wchar_t* text, wchar_t delim, std::vector<int>* out) {
    if (!text || !out) return;
    std::wstring_view rest(text);
    while (true) {
        size_t at = rest.find(delim);
        std::wstring_view piece = rest.substr(0, at);
        // With a comma as delimiter, "3,,x,12" appends 3, 0 and 12: the empty piece is skipped,
        // but a piece without a number counts as 0. Values already in the list stay.
        if (!piece.empty()) out->push_back(platform::ParseInt(piece));
        if (at == std::wstring_view::npos) break;
        rest.remove_prefix(at + 1);
    }
}

AreaRegionFlags CurrentAreaRegionFlags() {
    CConfigLumaraINI* config = CConfigLumaraINI::GetInstance();
    AreaRegionFlags flags;
    flags.xinJiang = config->ReadIniInt(CFGID_XinJiang) != 0;
    flags.chuan = config->ReadIniInt(CFGID_ChuanStandard) != 0;
    flags.scrapyard = config->ReadIniInt(CFGID_Scrapyard_Enable) != 0;
    return flags;
}

std::wstring AreaAttrToText(int attr, int fenceLevel, const std::wstring& speedText, const std::wstring& timeText,
                            const AreaRegionFlags& flags) {
    // The index is the bit number, so the order of this table is the meaning of bits 0 to 7.
    static const int kBitTexts[8] = {12401, 12309, 12506, 12505, 12508, 12507, 12515, 12616};
    std::wstring text;
    auto add = [&text](const std::wstring& item) {
        if (!text.empty()) text += L",";
        text += item;
    };
    for (int bit = 0; bit < 8; ++bit)
        if (attr & (1 << bit)) add(CLanguage::GetInstance()->GetString(kBitTexts[bit]));
    // This branch returns, so the other two switches have no effect while it is on.
    if (flags.xinJiang) {
        add(FenceTypeName(fenceLevel < 0 ? 0 : fenceLevel));
        if (attr & (1 << 12)) add(L"超速管制开启");
        return text;
    }
    if (flags.chuan) {
        if (attr & (1 << 12)) add(L"禁运(山区公路禁行)");
        add(platform::Format(L"%s=%s,%s=%s", L"行车速度", speedText.c_str(), L"行车时间", timeText.c_str()));
    }
    if (flags.scrapyard) {
        // With item 168 bit 12 is the transport ban, so it is no unload bit.
        int unload = (attr >> 12) & 3;
        // Only 0 and 2 remain possible here. An attr of 0x3400 has area kind 2 and both unload
        // bits set; the mask turns unload 3 into 2, and without the chuan switch it stays 3.
        if (flags.chuan) unload &= 2;
        add(platform::Format(L"%s:%s,%s:%s", L"区域类型", AreaKindName((attr >> 9) & 7).c_str(), L"卸载类型",
                             UnloadKindName(unload).c_str()));
    }
    return text;
}

std::wstring AreaAttrToText(int attr, int fenceLevel, const std::wstring& speedText, const std::wstring& timeText) {
    // Reads the three switches at each call; a caller formatting many areas can read them once and
    // use the other overload.
    return AreaAttrToText(attr, fenceLevel, speedText, timeText, CurrentAreaRegionFlags());
}
