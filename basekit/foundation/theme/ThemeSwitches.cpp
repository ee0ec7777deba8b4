/*
 * Forwards each query to the singleton that owns the answer, so callers need none of the owners'
 * headers. Nothing is cached here, so the next call asks the owner again.
 */
#include "basekit/foundation/theme/ThemeSwitches.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/switches/LayoutMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Ini.h"

namespace theme {

int VariantBit(int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit); }
int SubVariantBit(int bit) { return CVersionsMgr::GetInstance()->IsSubVersions(bit); }
int ConfigInt(int item, int def) {
    CConfigLumaraINI* store = CConfigLumaraINI::GetInstance();
    const CConfigInfo* info = nullptr;
    // The lookup only tests whether the store knows the item; info is filled in as a by-product,
    // and the value comes from ReadIniInt.
    if (store->GetConfigInfo(item, info)) return store->ReadIniInt(item);
    if (item == 37) {
        const std::wstring file = GetModuleFolderPath() + L"UIStyle.ini";
        return platform::GetProfileInt(L"CONFIG", L"UI_STYLE", def, file.c_str());
    }
    return def;
}
int MultiPlaybackExt() { return CMgrAppInfo::GetInstance()->IsVersionExMutliPlayback(); }
int LayoutFullScreen() { return CLayoutMgr::GetInstance()->IsFullScreen(); }
int LanguageType() { return CLangMgr::GetInstance()->GetCurrentLangType(); }

}  // namespace theme
