/*
 * Builds the name and the detail text of one alarm record. Both start by folding the record's type
 * to its start code, so an end alarm takes the same branch as its start and differs by the
 * start/end word. FormatAlarmName settles the end flag first, because the word and the registry
 * name depend on it. AlarmDetailText asks the detail formatters in turn until one claims the code.
 */
#include "plugin/alarm/alertbase/AlarmTextFormat.h"

#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "plugin/alarm/alertbase/DetailTexts.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertbase {

using alarmplugin::Text;
using platform::Format;

std::wstring GetStartEndWord(const _tagAlarmFormatContext& c) {
    if (!c.out || c.out->nEndFlag == -1) return L"";
    return Text(c.out->nEndFlag == 0 ? 31019 : 31020);
}

std::wstring FormatIoAlarmName(const _tagAlarmFormatContext& c, int index) {
    std::wstring name;
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(c.device.GetDevInt(1));
    if (vehicle.IsValid()) name = vehicle.GetDevStr(6, index);
    // The space in the format keeps the result non-empty even without a vehicle, so the fallback
    // name in FormatAlarmName does not step in.
    return Format(L"%s %s", name.c_str(), GetStartEndWord(c).c_str());
}

namespace {

std::wstring KindText(int value, std::initializer_list<std::pair<int, int>> ids) {
    for (const auto& [v, id] : ids)
        if (v == value) return Text(id);
    return L"";
}

std::wstring NameOf(const Table& table, const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    const int type = r.AlarmType;
    const int code = table.GetAlarmStartCode(type);
    const std::wstring word = GetStartEndWord(c);
    switch (code) {
    case 2: {
        std::wstring prefix;
        // Tests the raw type, not the start code, so only the start alarm gets the number: Param1
        // = 5 puts "5" and text 64008 before the name.
        if (type == 2 && (r.Param1 == 1 || r.Param1 == 5)) prefix = Format(L"%d%s", r.Param1, Text(64008).c_str());
        return Format(L"%s%s %s", prefix.c_str(), Text(31004).c_str(), word.c_str());
    }
    case 11:
        return Format(L"%s %s", KindText(r.AlarmInfo, {{0, 31067}, {1, 31026}, {2, 31053}, {3, 31054}}).c_str(),
                      word.c_str());
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
        // Turns the type back into an input index: 19 gives 0, 26 gives 7, and below 41 gives 8,
        // 44 gives 11.
        return FormatIoAlarmName(c, code - 19);
    case 41: case 42: case 43: case 44:
        return FormatIoAlarmName(c, code - 33);
    case 49:
        return (r.AlarmInfo == 1078 || r.Param1 > 0) ? GetLanguageStr(14) : Text(31072);
    case 110:
        return KindText(r.Param1, {{1, 31085}, {2, 31086}, {3, 31096}, {4, 31097}, {5, 31099}, {6, 31100}});
    case 153:
        // A start shows the bare text; only flag 1 adds a visible word, as the word is empty for
        // -1.
        if (c.out->nEndFlag == 0) return Text(30049);
        return Format(L"%s %s", Text(30049).c_str(), word.c_str());
    case 196:
        return Text(31206);
    case 213:
        return Format(L"%s %s", KindText(r.Param3, {{0, 84113}, {1, 84133}}).c_str(), word.c_str());
    default:
        return table.GetAlarmTypeName(type, c.out->nEndFlag == -1);
    }
}

}  // namespace

void FormatAlarmName(const Table& table, const _tagAlarmFormatContext& c) {
    if (!c.record || !c.out) return;
    const int type = c.record->AlarmType;
    // An end code maps to a different start code and gives 1; a start code or an unregistered type
    // maps to itself and gives 0. This must precede NameOf, which reads the flag.
    if (c.out->nEndFlag != -1) c.out->nEndFlag = type != table.GetAlarmStartCode(type) ? 1 : 0;
    std::wstring name = NameOf(table, c);
    // Catches unregistered types and unknown parameter values: type 999 without an entry becomes
    // text 31001 followed by "(999)".
    if (name.empty()) name = Format(L"%s(%d)", Text(31001).c_str(), type);
    alarmplugin::CopyToUtf16(c.out->szName, kAlarmNameUnits, name);
}

std::wstring AlarmDetailText(const Table& table, const _tagAlarmFormatContext& c) {
    if (!c.record) return L"";
    const int code = table.GetAlarmStartCode(c.record->AlarmType);
    if (code >= 600 && code <= 635) return FormatActiveSafetyDetail(c, code);
    if (code == 636) return FormatDriverIdentificationDetail(c);
    // The flag, not the text, tells whether a formatter claimed the code, so an empty text can be
    // a final answer.
    bool handled = false;
    std::wstring text = AreaDetail(c, code, handled);
    if (handled) return text;
    text = DeviceDetail(c, code, handled);
    if (handled) return text;
    return SensorDetail(c, code, handled);
}

void FormatAlarmDetail(const Table& table, const _tagAlarmFormatContext& c) {
    if (!c.record || !c.detail || c.detailUnits <= 0) return;
    alarmplugin::CopyToWide(c.detail, c.detailUnits, AlarmDetailText(table, c));
}

}  // namespace alertbase
