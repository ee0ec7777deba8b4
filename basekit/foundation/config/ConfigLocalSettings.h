// The configuration store's way to the local settings table of the user database.
// The local database installs a table of functions once the user database is open
// and removes it (null) when it closes. Until then the store reads the defaults of
// its local-table items without marking them loaded, and refuses their writes.
//   isOpen()           the user database is open
//   get(name, def)     the row's text, or def when the row is missing
//   set(name, value)   stores the row; a null value removes it; non-zero on success
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

struct ConfigLocalSettings {
    bool (*isOpen)();
    std::wstring (*get)(const std::wstring& name, const std::wstring& def);
    int (*set)(const std::wstring& name, const wchar_t* value);
};

// The table must live until it is replaced or removed.
BASEKIT_API void SetConfigLocalSettings(const ConfigLocalSettings* table);
BASEKIT_API const ConfigLocalSettings* GetConfigLocalSettings();
