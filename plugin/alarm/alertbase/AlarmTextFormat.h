// alertbase's alarm names and detail texts: FormatAlarmName (name and end flag
// into the host's output), FormatAlarmDetail (dispatch by start code to the
// detail formatters of AreaDetails, DeviceDetails, SensorDetails and
// SafetyDetails) and the shared start/end word. Stateless; called on the host's
// thread inside PA_FormatAlarmString with one registry snapshot.
#pragma once

#include <string>

#include "plugin/alarm/alertbase/AlarmTypeRegistry.h"
#include "plugin/alarm/common/AlarmFormatContext.h"

namespace alertbase {

using Table = CAlarmTypeRegistry::Table;

void FormatAlarmName(const Table& table, const _tagAlarmFormatContext& context);
void FormatAlarmDetail(const Table& table, const _tagAlarmFormatContext& context);
// The detail text of a record (what FormatAlarmDetail copies into the buffer).
std::wstring AlarmDetailText(const Table& table, const _tagAlarmFormatContext& context);

// Empty without an output or with the flag -1; text 31019 for flag 0, else 31020.
std::wstring GetStartEndWord(const _tagAlarmFormatContext& context);
// "%s %s" with the vehicle's name of IO input index and the start/end word.
std::wstring FormatIoAlarmName(const _tagAlarmFormatContext& context, int index);

}  // namespace alertbase
