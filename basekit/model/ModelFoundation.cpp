// Points the model's seam (ModelEnv.h) at the client foundation's managers that
// this build has: the server generation and mode (CSvrVer) and the language table
// (CLanguage). Installed when the library loads; the remaining answers keep their
// built-in values until their managers carry them.
#include "Language.h"
#include "ModelEnv.h"
#include "SvrVer.h"

namespace {

std::wstring LanguageText(int id) { return CLanguage::GetInstance()->GetString(id); }

struct InstallFoundationSource {
    InstallFoundationSource() {
        model::EnvSource source;
        source.isSvrVerV7 = &::IsSvrVerV7;
        source.isSupportSvrPeople = &::IsSupportSvrPeople;
        source.isOnlySupportSvrPeople = &::IsOnlySupportSvrPeople;
        source.langText = &LanguageText;
        model::SetEnvSource(source);
    }
};
const InstallFoundationSource g_install;

}  // namespace
