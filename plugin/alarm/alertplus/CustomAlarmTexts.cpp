/*
 * Turns an alarm record into a name and a detail text, both chosen by AlarmInfo. The name goes
 * into the UTF-16 field of c.out together with the end flag; the detail is first built as a string
 * by CustomAlarmDetailText and then cut to the caller's buffer. Words come from the language table
 * by id, from the configuration through Configured, from the record's own text fields or from
 * literals here. Nothing is kept between calls, so name and detail can be asked for in either
 * order.
 */
#include "plugin/alarm/alertplus/CustomAlarmTexts.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertplus {

using alarmplugin::Text;
using platform::Format;

namespace {

std::wstring Pair(int first, int second) { return Format(L"%s %s", Text(first).c_str(), Text(second).c_str()); }

// An indexed configuration text (items 125 EVENT, 126 INFO, 148 Answer), or the
// language text fallback when none is set.
std::wstring Configured(int item, int index, int fallbackId) {
    std::wstring text = CConfigLumaraINI::GetInstance()->ReadIniStrEx(item, index);
    return text.empty() ? Text(fallbackId) : text;
}

std::wstring Unknown(const wchar_t* format, int value) { return Format(format, value); }

// An empty result marks an event code without a text; FormatMediaEventDetail tests for it and then
// prints the code itself.
std::wstring EventText(int code) {
    switch (code) {
    case 0: return Text(84259);
    case 1: return Text(84260);
    case 2: return Text(84261);
    case 3: return Text(84262);
    case 4: return L"门开拍照";
    case 5: return L"门关拍照";
    case 6: return L"车门由开变关,时速从<20 公里到超过20 公里";
    case 7: return L"定距拍照";
    case 8: return L"人脸抓拍";
    case 100: return L"超载";
    case 101: return L"违规区域卸载";
    case 102: return L"重车行驶厢盖未关闭";
    case 120: return L"驾驶员身份验证或未进行身份验证启动车辆";
    case 121: return L"疲劳驾驶或违规驾驶";
    default: return L"";
    }
}

// Searches the value and text id pairs in order. A value that is not listed is printed through
// unknownFormat after being cut to its low 16 bits, so -1 with the format Unknown[%X] reads
// Unknown[FFFF].
std::wstring ByValue(int value, std::initializer_list<std::pair<int, int>> ids, const wchar_t* unknownFormat) {
    for (const auto& [v, id] : ids)
        if (v == value) return Text(id);
    return Unknown(unknownFormat, value & 0xFFFF);
}

}  // namespace

void FormatCustomAlarmName(const _tagAlarmFormatContext& c) {
    if (!c.record || !c.out) return;
    const _tagAlarmRecord& r = *c.record;
    // Cleared first, so that a value left by the caller does not survive; cases 12 and 14 alone
    // set it to 1. They share their first word with 11 and 13 and differ in the second, 1104
    // instead of 1103.
    c.out->nEndFlag = 0;
    std::wstring name;
    switch (r.AlarmInfo) {
    case 1: name = Text(1000); break;
    case 2: name = Text(1001); break;
    case 5: name = Text(1003); break;
    case 7: name = Text(1004); break;
    case 8: name = Text(1005); break;
    case 9: name = Text(1006); break;
    case 11: name = Pair(1021, 1103); break;
    case 12: name = Pair(1021, 1104); c.out->nEndFlag = 1; break;
    case 13: name = Pair(1022, 1103); break;
    case 14: name = Pair(1022, 1104); c.out->nEndFlag = 1; break;
    case 15: name = Text(84200); break;
    case 16: name = Text(84201); break;
    case 17: name = Text(84202); break;
    case 18: name = Text(84203); break;
    case 19:
        // Param1 takes part in the name here, while the detail of the same sub-type reads both
        // Param1 and Param2.
        if (r.Param1 == 1) name = Text(1011);
        else if (r.Param1 == 2) name = Text(1100);
        break;
    case 20: name = Text(84255); break;
    case 41: name = Text(1023); break;
    case 42: name = Text(1027); break;
    case 44: name = Text(1031); break;
    case 45: name = Text(1032); break;
    case 54: name = Text(1028); break;
    case 59: name = Text(1033); break;
    case 99: name = Text(1030); break;
    default: break;
    }
    // Reached when no case matched and also when the language table has no text for the id. The
    // names made by Pair hold at least the blank between their two parts, so they do not fall back
    // to the number.
    if (name.empty()) name = Format(L"Unknow(%d)", static_cast<int>(r.AlarmInfo));
    alarmplugin::CopyToUtf16(c.out->szName, kAlarmNameUnits, name);
}

// Needs a record, since it is dereferenced without a test; CustomAlarmDetailText checks it before
// coming here.
std::wstring FormatMediaEventDetail(const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    // Param2 packs four bytes, lowest first: type, format, event, channel. For 0x01030002 the type
    // is 2 (text 84258), the format 0 (JPGE), the event 3 (text 84262) and the channel 1, shown as
    // 2. The cast to unsigned keeps the shifts free of sign bits when the top byte is 0x80 or
    // more.
    const uint32_t p2 = static_cast<uint32_t>(r.Param2);
    const int type = p2 & 0xFF, format = (p2 >> 8) & 0xFF, event = (p2 >> 16) & 0xFF, channel = (p2 >> 24) & 0xFF;
    const std::wstring id = Format(L"%s(%d)", Text(84250).c_str(), r.Param1);
    const int typeId = type == 0 ? 84256 : type == 1 ? 84257 : type == 2 ? 84258 : 84263;
    const std::wstring typePart = Format(L"%s(%s)", Text(84251).c_str(), Text(typeId).c_str());
    static const wchar_t* const kFormats[] = {L"JPGE", L"TIF", L"MP3", L"WAV", L"WMV"};
    // The bound must match the length of kFormats; a format of 5 or more takes text 84263, as an
    // unlisted type does.
    const std::wstring formatName = format < 5 ? std::wstring(kFormats[format]) : Text(84263);
    const std::wstring formatPart = Format(L"%s(%s)", Text(84252).c_str(), formatName.c_str());
    const std::wstring eventText = EventText(event);
    const std::wstring eventPart = eventText.empty()
                                       ? Format(L"%s(%d%s)", Text(84255).c_str(), event, Text(84263).c_str())
                                       : Format(L"%s(%s)", Text(84255).c_str(), eventText.c_str());
    // Channels count from 0 in the record and from 1 in the text.
    const std::wstring channelPart = Format(L"%s(%d)", Text(84254).c_str(), channel + 1);
    return Format(L"%s, %s, %s, %s, %s", id.c_str(), typePart.c_str(), formatPart.c_str(), eventPart.c_str(),
                  channelPart.c_str());
}

std::wstring CustomAlarmDetailText(const _tagAlarmFormatContext& c) {
    if (!c.record) return L"";
    const _tagAlarmRecord& r = *c.record;
    switch (r.AlarmInfo) {
    case 15:
        // Param1 serves twice, as the number shown and as the index of the configured text; case
        // 16 does the same with item 126.
        return Format(L"%s, %s(%s)", Format(L"%sID(%d)", Text(10011).c_str(), r.Param1).c_str(), Text(84216).c_str(),
                      Configured(125, r.Param1, 84218).c_str());
    case 16: {
        // Stays empty for a Param2 other than 0 or 1, which leaves a blank place between the two
        // commas of the result.
        std::wstring kind;
        if (r.Param2 == 0) kind = Format(L"%s(%s)", Text(84217).c_str(), Text(10000).c_str());
        else if (r.Param2 == 1) kind = Format(L"%s(%s)", Text(84217).c_str(), Text(84206).c_str());
        return Format(L"%s, %s, %s(%s)", Format(L"%s(%d)", Text(84215).c_str(), r.Param1).c_str(), kind.c_str(),
                      Text(84216).c_str(), Configured(126, r.Param1, 84218).c_str());
    }
    // The two fields are joined with nothing between them.
    case 17: return alarmplugin::AnsiField(r.Text1) + alarmplugin::AnsiField(r.Text2);
    case 18: return Format(L"%s(%s)", Text(84207).c_str(), alarmplugin::AnsiField(r.Text2).c_str());
    case 19: {
        static const int kIds[3][3] = {{1014, 1012, 1013}, {1017, 1015, 1016}, {1020, 1018, 1019}};
        // Rows stand for Param1 2 to 4 and columns for Param2 1 to 3, so Param1 3 with Param2 1
        // gives kIds[1][0], text 1017. The range test keeps the index inside the table; Param1 1
        // has a name but no detail.
        if (r.Param1 >= 2 && r.Param1 <= 4 && r.Param2 >= 1 && r.Param2 <= 3) return Text(kIds[r.Param1 - 2][r.Param2 - 1]);
        return L"";
    }
    case 20: return FormatMediaEventDetail(c);
    case 41:
        // Here Param2, not Param1, is both the number shown and the index of the configured
        // answer.
        return Format(L"%s(%d),%s(%s)", Text(1024).c_str(), r.Param2, Text(1026).c_str(),
                      Configured(148, r.Param2, 1025).c_str());
    case 42: return Format(L"(%s)", alarmplugin::AnsiField(r.Text1).c_str());
    case 44: case 45: {
        // Param1 picks the string asked of the device and Param2 the state; a state other than 0
        // or 1 is shown as its number.
        std::wstring state;
        if (r.Param2 == 0) state = Text(1204);
        else if (r.Param2 == 1) state = Text(1205);
        else state = Format(L"Unknown[%d]", r.Param2);
        return Format(L"%s:%s %s:%s", Text(1206).c_str(), c.device.GetDevStr(3, r.Param1).c_str(), Text(1203).c_str(),
                      state.c_str());
    }
    case 54: {
        const std::wstring t = Format(L"%s:%s", Text(1202).c_str(), alarmplugin::AnsiField(r.Text1).c_str());
        // Param1 only chooses the word in front; with another value the time part stands alone.
        if (r.Param1 == 0) return Text(1200) + L" " + t;
        if (r.Param1 == 1) return Text(1201) + L" " + t;
        return t;
    }
    case 59: {
        const std::wstring first = ByValue(r.Param1, {{0, 1301}, {12, 1302}, {52, 1303}, {100, 1304}, {101, 1305},
                                                       {102, 1306}, {103, 1307}},
                                           L"Unknown[%X]");
        const std::wstring second =
            ByValue(r.Param2, {{0, 1351}, {1, 1352}, {2, 1353}, {16, 1354}, {17, 1355}, {18, 1356}, {19, 1357}},
                    L"Unknown[%X]");
        return Format(L"%s:%s,%s:%s", Text(1300).c_str(), first.c_str(), Text(1350).c_str(), second.c_str());
    }
    case 99: {
        // Param1 tells the encoding of Text1: 0 is read as ANSI and 1 as UTF-8. With another value
        // the brackets stay empty, as the bytes cannot be read without knowing their encoding.
        std::wstring t;
        if (r.Param1 == 0) t = alarmplugin::AnsiField(r.Text1);
        else if (r.Param1 == 1) t = alarmplugin::Utf8Field(r.Text1);
        return Format(L"%s(%s)", Text(84216).c_str(), t.c_str());
    }
    default: return L"";
    }
}

void FormatCustomAlarmDetail(const _tagAlarmFormatContext& c) {
    // Tested before the text is built, so a call without room for a detail costs no lookups and
    // leaves the buffer alone.
    if (!c.record || !c.detail || c.detailUnits <= 0) return;
    alarmplugin::CopyToWide(c.detail, c.detailUnits, CustomAlarmDetailText(c));
}

}  // namespace alertplus
