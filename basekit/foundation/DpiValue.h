// CDpiValue: the desktop DPI value. Load-time object of basekit (not exported as data); the
// members arrive with the issue that builds it. Reached through GetDpiValue().
// Nothing here may need a GUI at load: screen values are read lazily.
#pragma once

#include "BasekitExport.h"

class BASEKIT_API CDpiValue {
public:
    CDpiValue();
    ~CDpiValue();
    CDpiValue(const CDpiValue&) = delete;
    CDpiValue& operator=(const CDpiValue&) = delete;
};

BASEKIT_API CDpiValue* GetDpiValue();
