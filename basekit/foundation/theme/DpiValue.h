// CDpiValue: the desktop DPI value. Load-time object of basekit (not exported as
// data), reached through GetDpiValue(). Nothing is read at load: the value is the
// injected one when set (SetDpi > 0), else the primary screen's horizontal DPI when
// a Qt GUI application exists, else 96 (platform/ui/Screen.h).
//   ScaleByDpi(v)   v when the DPI is 96 or less, else v * DPI / 96, truncated toward 0.
#pragma once

#include <atomic>

#include "basekit/foundation/core/BasekitExport.h"

class BASEKIT_API CDpiValue {
public:
    CDpiValue();
    ~CDpiValue();
    CDpiValue(const CDpiValue&) = delete;
    CDpiValue& operator=(const CDpiValue&) = delete;

    int GetDpi() const;
    // A fixed value in place of the screen's (tests, hosts with their own scaling);
    // 0 or less returns to the screen.
    void SetDpi(int dpi);

private:
    std::atomic<int> m_nInjected{0};
};

BASEKIT_API CDpiValue* GetDpiValue();
BASEKIT_API int ScaleByDpi(int value);
// The scaling rule over a given DPI value.
BASEKIT_API int ScaleByDpiValue(int value, int dpi);
