// The command parameters of the recorder setting pages: the read object
// {"CDID": read word} of a Get (0x8700) and the set objects of a Set (0x8701)
// for the clock and installation date, the pulse and characteristic
// coefficients, the initial mileage, the driver and the vehicle identity.
// Texts go out in the system's 8-bit code page (GBK), URL-encoded only when
// they hold '+' or '%', as every other command text. Pure functions.
#pragma once

#include <json/value.h>

#include <string>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"

constexpr int kRecorderSetDriver = 0x81;
constexpr int kRecorderSetVehicle = 0x82;
constexpr int kRecorderSetInstallTime = 0x83;
constexpr int kRecorderSetClock = 0xC2;
constexpr int kRecorderSetCoefficient = 0xC3;
constexpr int kRecorderSetInitialMileage = 0xC4;

// {"CDID": word}.
TERMDESK_API Json::Value RecorderReadParam(int word);
// {"CDID", "YEAR", "MONTH", "DAY", "HOUR", "MIN", "SEC"} (clock C2H, installation date 83H).
TERMDESK_API Json::Value RecorderTimeSetParam(int setWord, const SYSTEMTIME& time);
// {"CDID":195, "VER":2012, "RDTM": twelve digits, "FEA"}.
TERMDESK_API Json::Value RecorderPulseCoefficientSetParam(const SYSTEMTIME& clock, int coefficient);
// {"CDID":195, "VER":2003, "FEA"}.
TERMDESK_API Json::Value RecorderFeatureSetParam(int coefficient);
// {"CDID":196, "INITMILE": the text in units of 0.1 km}.
TERMDESK_API Json::Value RecorderInitialMileageSetParam(const std::wstring& mileage);
// {"CDID":129, "GCP": licence number, "GDI": driver code}.
TERMDESK_API Json::Value RecorderDriverSetParam(int driverCode, const std::wstring& licence);
// {"CARID": plate, "CDID":130, "SORT": plate class, "VIN"}.
TERMDESK_API Json::Value RecorderVehicleSetParam(const std::wstring& vin, const std::wstring& plate,
                                                 const std::wstring& plateClass);
