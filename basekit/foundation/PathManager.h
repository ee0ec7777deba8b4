// CPathManager: theme folders and colours of UIStyle.ini and color_config.ini. Load-time object of basekit (not exported as data); the
// members arrive with the issue that builds it. Reached through GetPathManager().
// Nothing here may need a GUI at load: screen values are read lazily.
#pragma once

#include "BasekitExport.h"

class BASEKIT_API CPathManager {
public:
    CPathManager();
    ~CPathManager();
    CPathManager(const CPathManager&) = delete;
    CPathManager& operator=(const CPathManager&) = delete;
};

BASEKIT_API CPathManager* GetPathManager();
