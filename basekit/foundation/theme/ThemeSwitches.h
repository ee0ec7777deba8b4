// The switches the theme, the code-to-text tables and the device helpers read from
// their neighbours in basekit: variant bits, configuration items, the server's
// multi-playback extension, the full-screen layout and the language type. The
// owners install their functions with SetThemeSwitches; until then (and for an
// entry left null) the built-in answers apply:
//   variantBit / subVariantBit   0
//   configInt(item, default)     item 37 (the UI style): [CONFIG] UI_STYLE of the
//                                application folder's UIStyle.ini; any other: default
//   multiPlaybackExt / layoutFullScreen / languageType   0
// Each entry is one atomic pointer: installing is safe beside readers.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"

struct ThemeSwitches {
    int (*variantBit)(int bit) = nullptr;
    int (*subVariantBit)(int bit) = nullptr;
    int (*configInt)(int item, int def) = nullptr;
    int (*multiPlaybackExt)() = nullptr;
    int (*layoutFullScreen)() = nullptr;
    int (*languageType)() = nullptr;
};

BASEKIT_API void SetThemeSwitches(const ThemeSwitches& switches);

namespace theme {
BASEKIT_API int VariantBit(int bit);
BASEKIT_API int SubVariantBit(int bit);
BASEKIT_API int ConfigInt(int item, int def);
BASEKIT_API int MultiPlaybackExt();
BASEKIT_API int LayoutFullScreen();
BASEKIT_API int LanguageType();
}  // namespace theme
