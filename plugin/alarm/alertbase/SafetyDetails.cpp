// Detail texts of the active-safety alarms: driver assistance, driver state,
// tyres (600-635) and driver identification (636).
#include "basekit/model/FormatStringMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "plugin/alarm/alertbase/DetailTexts.h"
#include "plugin/alarm/common/PluginText.h"

namespace alertbase {

namespace fsm = FormatStringMgr;

// Each case adds its pieces in the order they are displayed. A code without a case returns an
// empty text and, unlike the other detail functions, nothing tells the caller that it was unknown.
std::wstring FormatActiveSafetyDetail(const _tagAlarmFormatContext& c, int code) {
    const _tagAlarmRecord& r = *c.record;
    std::wstring text;
    auto add = [&text](const std::wstring& piece) { AddStringStatus(text, piece, L","); };
    // Unsigned, so that the shift by 16 brings in zeros instead of copies of the sign bit. Param2
    // 0x0014003C splits into 60 in the low half and 20 in the high half.
    const uint32_t p2 = static_cast<uint32_t>(r.Param2);
    switch (code) {
    case 600: case 601:
        add(fsm::FormatSBRoadFlagData(r.Param1));
        add(fsm::FormatSBFrontVehiSpeed(r.Param2));
        add(fsm::FormatSBFrontVehiDistince(r.Param3));
        break;
    case 602: case 603:
        add(fsm::FormatSBRoadFlagData(r.Param1));
        // Speed and distance share Param2 here because Param3 holds the deviation type; 600 and
        // 601 give each a field of its own.
        add(fsm::FormatSBFrontVehiSpeed(static_cast<int>(p2 & 0xFFFF)));
        add(fsm::FormatSBFrontVehiDistince(static_cast<int>(p2 >> 16)));
        add(fsm::FormatSBDeviationType(r.Param3));
        break;
    case 604: case 605: case 608: case 609: case 612: case 613: case 616: case 617:
        add(fsm::FormatSBRoadFlagData(r.Param1));
        break;
    case 606: case 607:
        add(fsm::FormatSBRoadFlagData(r.Param1));
        add(fsm::FormatSBFrontVehiDistince(r.Param2));
        break;
    case 610: case 611: case 614: case 615:
        add(fsm::FormatSBRoadFlagData(r.Param1));
        add(fsm::FormatSBRoadFlagType(r.Param2));
        break;
    case 618: case 619:
        add(fsm::FormatSBFatigueDegree(r.Param1));
        break;
    case 632:
        add(fsm::FormatSBTirePos(r.Param3));
        add(fsm::FormatSBTireAlarmType(r.AlarmInfo));
        add(fsm::FormatSBTirePressure(r.Param1));
        // Param2 is packed again, with the temperature in the low half and the battery power in
        // the high half.
        add(fsm::FormatSBTireTemperature(static_cast<int>(p2 & 0xFFFF)));
        add(fsm::FormatSBBatteryPower(static_cast<int>(p2 >> 16)));
        break;
    default:
        break;
    }
    // Runs after the switch for whatever code came in, so this piece can be the entire text.
    if (CMgrAppInfo::GetInstance()->IsTestIP()) add(L"报警标识号[测试IP显示]:" + alarmplugin::AnsiField(r.Text1));
    return text;
}

std::wstring FormatDriverIdentificationDetail(const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    std::wstring text = fsm::FormatSBDriverIdentificationType(r.AlarmInfo);
    const uint16_t kind = static_cast<uint16_t>(r.AlarmInfo);
    // Kinds 3 and 0xFFFE are shown without a similarity score. The comparison needs the unsigned
    // 16-bit form: an AlarmInfo of -2 equals 0xFFFE only after the cast.
    if (kind != 3 && kind != 0xFFFE) AddStringStatus(text, fsm::FormatSBSimilscore(r.Param1), L",");
    return text;
}

}  // namespace alertbase
