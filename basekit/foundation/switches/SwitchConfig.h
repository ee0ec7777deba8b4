// The configuration items that the switches read and write (alarm shields,
// privileges, layout, value texts, vocabulary), through the configuration store
// (CConfigLumaraINI), which holds their files, sections, keys, defaults and ranges.
//   ReadInt / ReadStr      the item's value (store rules: default on missing).
//   WriteInt / WriteStr    stores the value; non-zero on success.
//   UpdateInt              changes the cached value only; nothing is written.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"

namespace switchcfg {

// Item ids used by the switches (the store's ids).
enum Item : int {
    kSpeedUnit = CFGID_SPEEDUNIT,  // CONFIG SPEEDUNIT, 0..2
    kLayout = CFGID_CLIENT_LAYOUT_Layout,  // CLIENT_LAYOUT Layout, default 3
    kEventMenu = CFGID_EVENT_MENU,  // CONFIG EVENT_MENU
    kShowPaneNav = CFGID_CLIENT_LAYOUT_ShowPaneNav,  // CLIENT_LAYOUT ShowPaneNav, default 1
    kLocalPrivilege = CFGID_SHIELD_LocalPrivilege,  // app.ini SHIELD LocalPrivilege
    kMapTipAddendInfo = CFGID_MapTipAddendInfo,  // CONFIG MapTipAddendInfo
    kChuanStandard = CFGID_ChuanStandard,  // CONFIG ChuanStandard
    kJtt1078 = CFGID_JTT1078,  // CONFIG JTT1078
    kClientType = CFGID_CLIENT_TYPE_Type,  // ver.ini CLIENT_TYPE Type, default 1
    kCalibrationDirection = CFGID_IsCalibrationDirection,  // CONFIG IsCalibrationDirection, default 1
    kAlarmShield = CFGID_Alarm_Shield,  // app.ini Alarm Shield
    kAlarmWhitelist = CFGID_Alarm_Whitelist,  // app.ini Alarm Whitelist
    kAlarmBlacklist = CFGID_Alarm_Blacklist,  // app.ini Alarm Blacklist
    kScrapyardEnable = CFGID_Scrapyard_Enable,  // Scrapyard Enable
    kPandrelMode = CFGID_PandrelMode,  // run-time mode, cache only
    kXinJiang = CFGID_XinJiang,  // CONFIG XinJiang
    kMeltraCustom = CFGID_Meltra_Custom,  // Meltra Custom
};

BASEKIT_API int ReadInt(int item);
BASEKIT_API std::wstring ReadStr(int item);
BASEKIT_API int WriteInt(int item, int value);
BASEKIT_API int WriteStr(int item, const std::wstring& value);
BASEKIT_API void UpdateInt(int item, int value);

}  // namespace switchcfg
