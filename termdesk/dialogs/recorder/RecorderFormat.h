// The answer texts of driving-recorder data collection (0x8700): one formatter
// per command word of GB/T 19056-2003 and GB/T 19056-2012 turns the server's
// JSON answer into the text the collection dialog shows and the result list
// keeps, plus the names of the command words.
//
// Every formatter takes the parsed answer (any JSON value) and never throws:
// members are read through the JsonText getters, which look at the type first,
// so a missing member, a member of the wrong kind or an item that is no object
// gives empty texts and zeros. Arrays are walked by their own length; rows
// beyond it read as zero. Labels are the plug-in's language texts by id.
// Pure functions of the answer and the language table; any thread.
#pragma once

#include <json/value.h>

#include <string>

#include "termdesk/controls/TermdeskExport.h"

// The recorder standards as item 1042 stores them.
constexpr int kRecorderStandard2003 = 0;
constexpr int kRecorderStandard2012 = 1;
// The word of the all entry of the collection dialog.
constexpr int kRecorderAllWords = 0xFF;

// The word's language text followed by "(%02XH)"; empty for a word or standard
// outside the tables and for a word whose text is missing. The all word is
// text 13313 without a suffix.
TERMDESK_API std::wstring GetRecorderCommandName(int standard, int word);
// The record text of one answer by the table of the standard; empty for a word
// without a formatter and for a standard other than 0 and 1.
TERMDESK_API std::wstring FormatRecorderRecord(int standard, int word, const Json::Value& answer);

// GB/T 19056-2003 (and the records both standards share).
TERMDESK_API std::wstring FormatDriverCode2003(const Json::Value& answer);          // 01H
TERMDESK_API std::wstring FormatRecorderClock(const Json::Value& answer);           // 02H of both
TERMDESK_API std::wstring FormatMileage2003(const Json::Value& answer);             // 03H, 08H
TERMDESK_API std::wstring FormatFeatureCoefficient2003(const Json::Value& answer);  // 04H
TERMDESK_API std::wstring FormatSpeed360h2003(const Json::Value& answer);           // 05H
TERMDESK_API std::wstring FormatVehicleInfo(const Json::Value& answer);             // 06H, 2012 05H
TERMDESK_API std::wstring FormatAccidentDoubt2003(const Json::Value& answer);       // 07H
TERMDESK_API std::wstring FormatSpeed2Days2003(const Json::Value& answer);          // 09H
TERMDESK_API std::wstring FormatFatigueDriving2003(const Json::Value& answer);      // 11H

// GB/T 19056-2012 identification and parameter records.
TERMDESK_API std::wstring FormatStandardVersion2012(const Json::Value& answer);     // 00H
TERMDESK_API std::wstring FormatCurrentDriver2012(const Json::Value& answer);       // 01H
TERMDESK_API std::wstring FormatMileage2012(const Json::Value& answer);             // 03H
TERMDESK_API std::wstring FormatPulseCoefficient2012(const Json::Value& answer);    // 04H
TERMDESK_API std::wstring FormatStatusSignalConfig2012(const Json::Value& answer);  // 06H
TERMDESK_API std::wstring FormatUniqueNumber2012(const Json::Value& answer);        // 07H

// GB/T 19056-2012 logged records, one block per element of "Item".
TERMDESK_API std::wstring FormatSpeedRecords2012(const Json::Value& answer);      // 08H
TERMDESK_API std::wstring FormatPositionRecords2012(const Json::Value& answer);   // 09H
TERMDESK_API std::wstring FormatAccidentDoubt2012(const Json::Value& answer);     // 10H
TERMDESK_API std::wstring FormatOvertimeDriving2012(const Json::Value& answer);   // 11H
TERMDESK_API std::wstring FormatDriverIdentity2012(const Json::Value& answer);    // 12H
TERMDESK_API std::wstring FormatExternalPower2012(const Json::Value& answer);     // 13H
TERMDESK_API std::wstring FormatParameterChange2012(const Json::Value& answer);   // 14H
TERMDESK_API std::wstring FormatSpeedStatusLog2012(const Json::Value& answer);    // 15H

// A speed-and-status sample: the element when it is an integer, the decimal
// number at the start of a text, else 0; only the low 16 bits count.
TERMDESK_API int RecorderSampleValue(const Json::Value& element);
