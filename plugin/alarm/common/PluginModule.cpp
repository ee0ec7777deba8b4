#include "plugin/alarm/common/PluginModule.h"

#include <dlfcn.h>

#include <atomic>

#include "basekit/foundation/core/UserNotices.h"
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

// The handle only says that the host has set the module: the file is found from an
// address inside this plug-in, so a stray handle is never dereferenced.
std::string ModuleFileName(void* module) {
    if (!module) return {};
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

int LoadPluginLanguage(const wchar_t* name) {
    const std::string file = ModuleFileName(ModuleHandle());
    const std::size_t slash = file.find_last_of('/');
    if (file.empty() || slash == std::string::npos) return 1;
    const std::string folder = file.substr(0, slash);
    const std::wstring given = name ? name : L"";
    // The plug-in's word in what it tells: its file name without "lib" and ".so".
    std::string word = file.substr(slash + 1);
    if (word.rfind("lib", 0) == 0) word.erase(0, 3);
    if (word.size() > 3 && word.compare(word.size() - 3, 3, ".so") == 0) word.resize(word.size() - 3);
    const std::wstring who = platform::Utf8ToWide(word) + L": language file ";
    std::string path;
    if (IsBareName(given)) {
        path = folder + "/language/" + platform::WideToUtf8(given);
        if (!platform::PathIsFile(platform::ResolveCaseInsensitive(path))) path.clear();
    }
    if (path.empty()) {
        path = folder + "/language/english";
        if (given != L"english")
            TellUser(who + L"\"" + given + L"\" is not in " + platform::Utf8ToWide(folder) + L"/language; english is used");
    }
    const std::wstring wide = platform::Utf8ToWide(path);
    CLanguage::GetInstance()->LoadLangFile(wide);
    // Without texts the names and details are what their formats make of empty
    // texts (blanks, an alarm code): the user is told once.
    const std::wstring problem = CLanguage::FileProblem(wide);
    if (!problem.empty())
        TellUser(who + problem + L"; alarm names and details are shown without its texts (some names are empty)");
    return 0;
}

namespace {
// PA_UnInitialize leaves everything in place; what the plug-in made is released
// when the library is unloaded. Its own language table lives on the heap (made
// on first use), so it is freed here, after the static objects' destructors.
__attribute__((destructor)) void ReleaseAtUnload() { CLanguage::ReleaseInstance(); }
}  // namespace

}  // namespace alarmplugin
