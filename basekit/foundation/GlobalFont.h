// CGlobalFont: the shared fonts. Load-time object of basekit (not exported as data); the
// members arrive with the issue that builds it. Reached through GetGlobalFont().
// Nothing here may need a GUI at load: screen values are read lazily.
#pragma once

#include "BasekitExport.h"

class BASEKIT_API CGlobalFont {
public:
    CGlobalFont();
    ~CGlobalFont();
    CGlobalFont(const CGlobalFont&) = delete;
    CGlobalFont& operator=(const CGlobalFont&) = delete;
};

BASEKIT_API CGlobalFont* GetGlobalFont();
