#include "basekit/foundation/theme/ThemeSwitches.h"

#include <atomic>

#include "basekit/foundation/core/AppPath.h"
#include "platform/core/Ini.h"

namespace {
std::atomic<int (*)(int)> g_variantBit{nullptr};
std::atomic<int (*)(int)> g_subVariantBit{nullptr};
std::atomic<int (*)(int, int)> g_configInt{nullptr};
std::atomic<int (*)()> g_multiPlayback{nullptr};
std::atomic<int (*)()> g_fullScreen{nullptr};
std::atomic<int (*)()> g_languageType{nullptr};
}  // namespace

void SetThemeSwitches(const ThemeSwitches& s) {
    g_variantBit.store(s.variantBit);
    g_subVariantBit.store(s.subVariantBit);
    g_configInt.store(s.configInt);
    g_multiPlayback.store(s.multiPlaybackExt);
    g_fullScreen.store(s.layoutFullScreen);
    g_languageType.store(s.languageType);
}

namespace theme {

int VariantBit(int bit) {
    auto f = g_variantBit.load();
    return f ? f(bit) : 0;
}
int SubVariantBit(int bit) {
    auto f = g_subVariantBit.load();
    return f ? f(bit) : 0;
}
int ConfigInt(int item, int def) {
    if (auto f = g_configInt.load()) return f(item, def);
    if (item == 37) {
        const std::wstring file = GetModuleFolderPath() + L"UIStyle.ini";
        return platform::GetProfileInt(L"CONFIG", L"UI_STYLE", def, file.c_str());
    }
    return def;
}
int MultiPlaybackExt() {
    auto f = g_multiPlayback.load();
    return f ? f() : 0;
}
int LayoutFullScreen() {
    auto f = g_fullScreen.load();
    return f ? f() : 0;
}
int LanguageType() {
    auto f = g_languageType.load();
    return f ? f() : 0;
}

}  // namespace theme
