#include "plugin/alarm/common/PluginModule.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>

#include "basekit/foundation/text/Language.h"
#include "platform/core/Codec.h"
#include "platform/core/Path.h"

namespace alarmplugin {

namespace {
std::atomic<void*> g_module{nullptr};

bool IsBareName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"/\\") == std::wstring::npos && name.find(L"..") == std::wstring::npos;
}
}  // namespace

void SetModuleHandle(void* module) { g_module.store(module); }
void* ModuleHandle() { return g_module.load(); }

std::string ModuleFileName(void* module) {
    if (!module) return {};
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    std::string name = map->l_name;
    if (name.size() >= 260) return {};
    return name;
}

int LoadPluginLanguage(const wchar_t* name) {
    const std::string file = ModuleFileName(ModuleHandle());
    const std::size_t slash = file.find_last_of('/');
    if (file.empty() || slash == std::string::npos) return 1;
    const std::string folder = file.substr(0, slash);
    const std::wstring given = name ? name : L"";
    std::string path;
    if (IsBareName(given)) {
        path = folder + "/language/" + platform::WideToUtf8(given);
        if (!platform::PathIsFile(platform::ResolveCaseInsensitive(path))) path.clear();
    }
    if (path.empty()) path = folder + "/language/english";
    CLanguage::GetInstance()->LoadLangFile(platform::Utf8ToWide(path));
    return 0;
}

}  // namespace alarmplugin
