// Today's local date as text: the simulator's recordings are of today.
#pragma once

#include <ctime>
#include <string>

namespace fleettest {

// The date in a strftime format ("%Y%m%d", "%Y-%m-%d").
inline std::string Today(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof(text), format, &t);
    return text;
}

}  // namespace fleettest
