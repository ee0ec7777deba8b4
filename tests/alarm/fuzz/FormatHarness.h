// One run of the alarm formatters over arbitrary bytes, shared by the libFuzzer
// target and the replay test. The bytes fill an alarm item (missing bytes are
// zero) after a small head that picks the end flag, the device id and the
// detail buffer's length (0-600 units). Each plug-in names, details, claims and
// classifies the item; the detail must end within its buffer and the bytes after
// the buffer stay untouched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/alarm/AlarmPluginApi.h"

namespace alarmfuzz {

struct Exports {
    PA_IsShowAlarmFn isShow = nullptr;
    PA_FormatAlarmStringFn format = nullptr;
    PA_GetAlarmHandleFn handle = nullptr;
};

inline void RunOnce(const Exports* plugins, int count, const uint8_t* data, size_t size) {
    uint8_t head[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < size; ++i) head[i] = data[i];
    const size_t skip = size < 4 ? size : 4;
    _GPSVehicleAlarm item;
    std::memset(&item, 0, sizeof(item));
    std::memcpy(&item, data + skip, std::min(sizeof(item), size - skip));
    const int endFlag = head[0] % 3 == 0 ? -1 : head[0] % 3 == 1 ? 0 : 1;
    const int devId = head[1] * 10;
    const int units = ((head[2] << 8) | head[3]) % 601;
    for (int i = 0; i < count; ++i) {
        const Exports& p = plugins[i];
        std::vector<wchar_t> buffer(static_cast<size_t>(units) + 8, L'#');
        _tagAlarmFormatOut out;
        std::memset(&out, 0x7F, sizeof(out));
        out.nEndFlag = endFlag;
        p.format(AlarmBodyOf(&item), devId, &out, buffer.data(), units);
        if (units > 0 && wmemchr(buffer.data(), 0, static_cast<size_t>(units)) == nullptr) std::abort();
        for (size_t k = static_cast<size_t>(units); k < buffer.size(); ++k)
            if (buffer[k] != L'#') std::abort();
        bool terminated = false;
        for (int k = 0; k < kAlarmNameUnits && !terminated; ++k) terminated = out.szName[k] == 0;
        if (!terminated) std::abort();
        p.isShow(AlarmBodyOf(&item));
        p.handle(&item);
    }
}

}  // namespace alarmfuzz
