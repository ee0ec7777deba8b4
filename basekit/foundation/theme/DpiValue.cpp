/*
 * Holds an optional DPI override in an atomic, usable from several threads without a lock, and
 * scales sizes from a base of 96.
 */
#include "basekit/foundation/theme/DpiValue.h"

#include <cstdint>
#include <limits>

#include "platform/ui/Screen.h"

CDpiValue::CDpiValue() = default;
CDpiValue::~CDpiValue() = default;

int CDpiValue::GetDpi() const {
    // Loaded once, so the value tested is the value returned.
    const int injected = m_nInjected.load();
    return injected > 0 ? injected : platform::ui::ScreenDpiX();
}

void CDpiValue::SetDpi(int dpi) { m_nInjected.store(dpi > 0 ? dpi : 0); }

int ScaleByDpiValue(int value, int dpi) {
    if (dpi <= 96) return value;
    // The 64-bit product cannot overflow before the division: 11 at 144 gives 1584 / 96 = 16.
    const int64_t scaled = static_cast<int64_t>(value) * dpi / 96;
    if (scaled > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (scaled < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}

int ScaleByDpi(int value) { return ScaleByDpiValue(value, GetDpiValue()->GetDpi()); }
