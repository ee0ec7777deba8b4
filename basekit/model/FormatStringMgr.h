// FormatStringMgr: texts of single fields of active-safety alarms (driver
// assistance, driver monitoring, tyres, driver identification) and the
// recording file format. Stateless free functions; labels and words are
// language texts, a missing text gives an empty label or word.
#pragma once

#include <string>

#include "basekit/model/ModelExport.h"

namespace FormatStringMgr {

BASEKIT_API std::wstring FormatSBRoadFlagData(int value);
BASEKIT_API std::wstring FormatSBFrontVehiSpeed(int value);
BASEKIT_API std::wstring FormatSBFrontVehiDistince(int tenthsOfSecond);
BASEKIT_API std::wstring FormatSBFatigueDegree(int value);
BASEKIT_API std::wstring FormatSBTirePos(int value);
BASEKIT_API std::wstring FormatSBTirePressure(int value);
BASEKIT_API std::wstring FormatSBTireTemperature(int value);
BASEKIT_API std::wstring FormatSBBatteryPower(int value);
BASEKIT_API std::wstring FormatSBSimilscore(int hundredths);
BASEKIT_API std::wstring FormatSBDeviationType(int code);
BASEKIT_API std::wstring FormatSBRoadFlagType(int code);
BASEKIT_API std::wstring FormatSBDriverIdentificationType(int code);
BASEKIT_API std::wstring FormatTlCoverStatus(int code);
BASEKIT_API std::wstring FormatSBTireAlarmType(int bits);
// "mp4" for 1, "grec" otherwise; the current one from item 308.
BASEKIT_API std::wstring FormatRecFormat(int format);
BASEKIT_API std::wstring GetCurrRecFormat();

}  // namespace FormatStringMgr
