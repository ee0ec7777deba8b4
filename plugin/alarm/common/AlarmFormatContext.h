// _tagAlarmFormatContext: what PA_FormatAlarmString hands to the name and detail
// formatters of either plug-in, for the duration of one call. The record, output
// and buffer stay the host's; the device handle holds a reference for the call.
#pragma once

#include <cstdint>

#include "basekit/model/DevFunc.h"
#include "plugin/alarm/AlarmPluginApi.h"

struct _tagAlarmFormatContext {
    const _tagAlarmRecord* record = nullptr;
    CDevFunc device;                     // main device of the vehicle owning the device id, or empty
    _tagAlarmFormatOut* out = nullptr;   // name and end flag
    wchar_t* detail = nullptr;           // detail buffer
    int32_t detailUnits = 0;             // its room in units, NUL included
};

namespace alarmplugin {

// The main device of the vehicle that owns devId, or an empty handle.
CDevFunc MainDeviceOf(int32_t devId);

}  // namespace alarmplugin
