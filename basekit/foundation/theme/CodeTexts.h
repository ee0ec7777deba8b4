// Code-to-text tables: small integer codes of server and device records as texts of
// the current language (CLanguage; an id the language file lacks gives an empty text).
//   GetFileType        0 -> 27001, 1 -> 27002, other: empty
//   GetRecTypeStr      1 -> 27002, other: 27001
//   GetGpsFileTypeStr  1 -> 27065, 2 -> 27066, 4 -> 33023, 5 -> 84257, other: "Type:<code>"
//   GetNetWorkStatus   0 -> 84505, 1 -> 84507, 2 -> 27113, 3 -> 84506, other: "unknow net type"
//   GetColorByIndex    plate colours 1..6, 8, 91..94; other: 84263
//   GetWarnSrc         1..3 -> 33242..33244, other: 84263
//   GetWarnType        1 -> 31013, 2..13 -> 33245..33256, other: 84263
//   GetWarnClass       0 -> 33257, 1 -> 33258, other: empty
//   GetRunDir          non-zero -> 31093, zero -> 31092
//   GetAutoStation     non-zero -> 31095, zero -> 31094
//   FormatWeekString   day mod 7 (sign of the input): 0 -> 80109, 1..6 -> 80103..80108,
//                      negative remainder: empty
//   GetDevCtrlTypeStr  device control kinds (kind 14: "<64108> <value>")
//   GetMarkerTypeName  kinds 1..12; the table is built at the first call (item 644 set
//                      then gives kinds 2..5 fixed texts) and kept for the process
//   FullComboBoxMarkerType  appends kind -1 (empty, data -1), then kinds 2..12
//   IsRecFileAlarmStatus(type, alarm, check)  1 for an alarm recording (type 1) unless
//                      check is set and item 310's non-zero mask shares no bit with alarm
//   GetFileTypeEx(vehicle, type, alarm, form)  a recording's type text with its alarms
//                      (written beside the model, basekit/model/FileTypeText.cpp)
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

class CVehicleBase;
class QComboBox;

BASEKIT_API std::wstring GetFileType(int type);
BASEKIT_API std::wstring GetRecTypeStr(int type);
BASEKIT_API std::wstring GetGpsFileTypeStr(int type);
BASEKIT_API std::wstring GetNetWorkStatus(int type);
BASEKIT_API std::wstring GetColorByIndex(int index);
BASEKIT_API std::wstring GetWarnSrc(int source);
BASEKIT_API std::wstring GetWarnType(int type);
BASEKIT_API std::wstring GetWarnClass(int level);
BASEKIT_API std::wstring GetRunDir(int flag);
BASEKIT_API std::wstring GetAutoStation(int flag);
BASEKIT_API std::wstring FormatWeekString(int day);
BASEKIT_API std::wstring GetDevCtrlTypeStr(int kind, int value);
BASEKIT_API std::wstring GetMarkerTypeName(int kind);
BASEKIT_API void FullComboBoxMarkerType(QComboBox& box);
BASEKIT_API int IsRecFileAlarmStatus(int fileType, int alarm, int check);
BASEKIT_API std::wstring GetFileTypeEx(CVehicleBase* vehicle, int fileType, int alarm, int form);
