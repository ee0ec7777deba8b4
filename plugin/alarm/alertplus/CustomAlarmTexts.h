// Names and detail texts of the custom alarm 113 by its sub-type (AlarmInfo);
// they read the record, the plug-in's language texts, the configured event,
// information and answer texts and the device's channel names, never the
// sub-type registry. Stateless; the host's thread inside PA_FormatAlarmString.
#pragma once

#include <string>

#include "plugin/alarm/common/AlarmFormatContext.h"

namespace alertplus {

void FormatCustomAlarmName(const _tagAlarmFormatContext& context);
void FormatCustomAlarmDetail(const _tagAlarmFormatContext& context);
std::wstring CustomAlarmDetailText(const _tagAlarmFormatContext& context);
std::wstring FormatMediaEventDetail(const _tagAlarmFormatContext& context);

}  // namespace alertplus
