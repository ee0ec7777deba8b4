// The detail formatters of alertbase, grouped by kind of alarm; each takes the
// format context (and, where noted, the start code) and returns the text. Shared
// builders of the area texts are declared with them. Stateless.
#pragma once

#include <string>

#include "plugin/alarm/common/AlarmFormatContext.h"

namespace alertbase {

// Area, route and speed (AreaDetails.cpp).
std::wstring FormatAreaText(const char* name8, std::size_t name8Size, int typeId, int id, int markerType);
void AppendSpeedPair(std::wstring& text, int first, int secondTenths);
std::wstring FormatAreaLevel(const _tagAlarmRecord& record);
// Nothing for a code that is no area, route or speed code (handled = false).
std::wstring AreaDetail(const _tagAlarmFormatContext& context, int code, bool& handled);

// Device, storage and file (DeviceDetails.cpp).
std::wstring DeviceDetail(const _tagAlarmFormatContext& context, int code, bool& handled);

// Sensors, fuel and driving events (SensorDetails.cpp).
std::wstring SensorDetail(const _tagAlarmFormatContext& context, int code, bool& handled);

// Active safety, 600-636 (SafetyDetails.cpp).
std::wstring FormatActiveSafetyDetail(const _tagAlarmFormatContext& context, int code);
std::wstring FormatDriverIdentificationDetail(const _tagAlarmFormatContext& context);

}  // namespace alertbase
