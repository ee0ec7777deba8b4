/*
 * Builds the JSON objects that the recorder pages send, one builder for each kind of setting. The
 * set builders start from RecorderReadParam, which supplies the "CDID" word, and then add their
 * own members, sending free text through SetText. None of them checks a value, so ranges must be
 * settled before the call.
 */
#include "termdesk/dialogs/recorder/RecorderPageParams.h"

#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {
// GBK, URL-encoded only when it holds '+' or '%', like every other command text:
// the server decodes them, so a raw '+' would arrive as a blank.
void SetText(Json::Value& param, const char* key, const std::wstring& text) {
    JsonSetString(param, key, UrlEncodeIfNeeded(text.c_str()).c_str());
}
}  // namespace

Json::Value RecorderReadParam(int word) {
    Json::Value param(Json::objectValue);
    JsonSetInt(param, "CDID", word);
    return param;
}

// One layout serves both the clock and the installation date; only setWord tells them apart.
// Fields go out as plain numbers, so 5 March 2024 gives YEAR 2024, MONTH 3, DAY 5.
Json::Value RecorderTimeSetParam(int setWord, const SYSTEMTIME& time) {
    Json::Value param = RecorderReadParam(setWord);
    JsonSetInt(param, "YEAR", time.wYear);
    JsonSetInt(param, "MONTH", time.wMonth);
    JsonSetInt(param, "DAY", time.wDay);
    JsonSetInt(param, "HOUR", time.wHour);
    JsonSetInt(param, "MIN", time.wMinute);
    JsonSetInt(param, "SEC", time.wSecond);
    return param;
}

Json::Value RecorderPulseCoefficientSetParam(const SYSTEMTIME& clock, int coefficient) {
    Json::Value param = RecorderReadParam(kRecorderSetCoefficient);
    JsonSetInt(param, "VER", 2012);
    JsonSetString(param, "RDTM", SystemTimeToBcdText(clock).c_str());
    JsonSetInt(param, "FEA", coefficient);
    return param;
}

// Shares word 0xC3 with RecorderPulseCoefficientSetParam; "VER" 2003 and the absent "RDTM"
// distinguish this form.
Json::Value RecorderFeatureSetParam(int coefficient) {
    Json::Value param = RecorderReadParam(kRecorderSetCoefficient);
    JsonSetInt(param, "VER", 2003);
    JsonSetInt(param, "FEA", coefficient);
    return param;
}

Json::Value RecorderInitialMileageSetParam(const std::wstring& mileage) {
    Json::Value param = RecorderReadParam(kRecorderSetInitialMileage);
    SetText(param, "INITMILE", mileage);
    return param;
}

Json::Value RecorderDriverSetParam(int driverCode, const std::wstring& licence) {
    Json::Value param = RecorderReadParam(kRecorderSetDriver);
    SetText(param, "GCP", licence);
    JsonSetInt(param, "GDI", driverCode);
    return param;
}

// All three arguments are wide strings, so the compiler accepts them swapped: the VIN comes first
// here although it is written last.
Json::Value RecorderVehicleSetParam(const std::wstring& vin, const std::wstring& plate, const std::wstring& plateClass) {
    Json::Value param = RecorderReadParam(kRecorderSetVehicle);
    SetText(param, "CARID", plate);
    SetText(param, "SORT", plateClass);
    SetText(param, "VIN", vin);
    return param;
}
