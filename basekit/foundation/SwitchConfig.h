// The configuration items that the switches read and write (alarm shields,
// privileges, layout, value texts, vocabulary), reached through one small set of
// functions so that every switch reads the store the same way.
//   ReadInt / ReadStr      the item's value (store rules: default on missing).
//   WriteInt / WriteStr    stores the value; non-zero on success.
//   UpdateInt              changes the cached value only; nothing is written.
#pragma once

#include <string>

#include "BasekitExport.h"

namespace switchcfg {

// Item ids used by the switches.
enum Item : int {
    kSpeedUnit = 31,            // CONFIG SPEEDUNIT, 0..2
    kLayout = 76,               // CLIENT_LAYOUT Layout, default 3
    kEventMenu = 86,            // CONFIG EVENT_MENU
    kShowPaneNav = 115,         // CLIENT_LAYOUT ShowPaneNav, default 1
    kLocalPrivilege = 128,      // app.ini SHIELD LocalPrivilege
    kMapTipAddendInfo = 147,    // CONFIG MapTipAddendInfo
    kChuanStandard = 168,       // CONFIG ChuanStandard
    kJtt1078 = 218,             // CONFIG JTT1078
    kClientType = 238,          // ver.ini CLIENT_TYPE Type, default 1
    kCalibrationDirection = 344,// CONFIG IsCalibrationDirection, default 1
    kAlarmShield = 417,         // app.ini Alarm Shield
    kAlarmWhitelist = 418,      // app.ini Alarm Whitelist
    kAlarmBlacklist = 419,      // app.ini Alarm Blacklist
    kScrapyardEnable = 640,     // Scrapyard Enable
    kPandrelMode = 641,         // run-time mode, cache only
    kXinJiang = 644,            // CONFIG XinJiang
    kMeltraCustom = 646,        // Meltra Custom
};

BASEKIT_API int ReadInt(int item);
BASEKIT_API std::wstring ReadStr(int item);
BASEKIT_API int WriteInt(int item, int value);
BASEKIT_API int WriteStr(int item, const std::wstring& value);
BASEKIT_API void UpdateInt(int item, int value);

// True when the items are read through CConfigLumaraINI.
BASEKIT_API bool UsesStore();

// While the store does not carry the items: the folder of their files (default:
// the application folder) and a clean cache.
BASEKIT_API void SetFallbackFolder(const std::wstring& folder);

}  // namespace switchcfg
