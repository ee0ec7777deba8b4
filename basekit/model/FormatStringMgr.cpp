/*
 * Turns one numeric alarm field per call into display text: a language label looked up by id,
 * followed by the value with its unit or by a word picked from a small code table. Labelled
 * handles the plain numbers, Word maps a code to its text, and CodedWithLabel joins label and
 * word.
 */
#include "basekit/model/FormatStringMgr.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

namespace FormatStringMgr {
namespace {

std::wstring L(int id) { return model::LangText(id); }
std::wstring Labelled(int label, const wchar_t* fmt, int value) { return platform::Format(fmt, L(label).c_str(), value); }
// A code missing from the table gives an empty string, so callers that must show unknown codes go
// through CodedWithLabel.
std::wstring Word(int code, std::initializer_list<std::pair<int, int>> table) {
    for (const auto& [c, id] : table)
        if (c == code) return L(id);
    return std::wstring();
}
// The table is searched before Word is called, because an empty result from Word could also mean
// that a known code has no language text. Code 7 in a table of 1 and 2 gives the label followed by
// ":Unknown[7]".
std::wstring CodedWithLabel(int label, int code, std::initializer_list<std::pair<int, int>> table) {
    bool known = false;
    for (const auto& entry : table) known = known || entry.first == code;
    const std::wstring word = known ? Word(code, table) : platform::Format(L"Unknown[%d]", code);
    return platform::Format(L"%s:%s", L(label).c_str(), word.c_str());
}

}  // namespace

std::wstring FormatSBRoadFlagData(int v) { return Labelled(32401, L"%s:%d", v); }
std::wstring FormatSBFrontVehiSpeed(int v) { return Labelled(32402, L"%s:%d (km/h)", v); }
// Tenths of a second to milliseconds, in 64 bits: a terminal may send any value.
std::wstring FormatSBFrontVehiDistince(int v) {
    return platform::Format(L"%s:%I64d (ms)", L(32403).c_str(), static_cast<int64_t>(v) * 100);
}
std::wstring FormatSBFatigueDegree(int v) { return Labelled(32411, L"%s:%d", v); }
std::wstring FormatSBTirePos(int v) { return Labelled(32424, L"%s:%d", v); }
std::wstring FormatSBTirePressure(int v) { return Labelled(32430, L"%s:%d (Kpa)", v); }
std::wstring FormatSBTireTemperature(int v) { return Labelled(32431, L"%s:%d (℃)", v); }
std::wstring FormatSBBatteryPower(int v) { return Labelled(32412, L"%s:%d%%", v); }
// The value is in hundredths of a percent: 9876 prints as 98.76%.
std::wstring FormatSBSimilscore(int v) { return platform::Format(L"%s:%.2lf%%", L(32429).c_str(), v / 100.0); }
std::wstring FormatSBDeviationType(int code) { return CodedWithLabel(32404, code, {{1, 32414}, {2, 32415}}); }
std::wstring FormatSBRoadFlagType(int code) {
    return CodedWithLabel(32405, code, {{1, 35220}, {2, 35221}, {3, 35222}});
}
std::wstring FormatSBDriverIdentificationType(int code) {
    return Word(code, {{-2, 32428}, {-1, 32425}, {0, 32426}, {1, 32427}, {2, 32425}, {3, 32428}});
}
std::wstring FormatTlCoverStatus(int code) { return Word(code, {{0, 39561}, {1, 39560}}); }
// Each set bit from 0 to 7 adds text 32416 plus the bit number, lowest first: 5 (bits 0 and 2)
// adds texts 32416 and 32418. Higher bits are ignored.
std::wstring FormatSBTireAlarmType(int bits) {
    std::wstring out;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1 << bit)) model::AddStringStatus(out, L(32416 + bit), L",");
    return out;
}
std::wstring FormatRecFormat(int format) { return format == 1 ? L"mp4" : L"grec"; }
std::wstring GetCurrRecFormat() { return FormatRecFormat(model::ReadIniInt(308)); }

}  // namespace FormatStringMgr
