// Points the model's seams (ModelEnv.h, and StatusEnv.h when the status texts are
// in the build) at the client foundation's managers: the server generation and
// mode (CSvrVer), the server's age (CMgrAppInfo), the variant bits (CVersionsMgr),
// the configuration items (CConfigLumaraINI), the
// language table (CLanguage), the vocabulary terms (GetLanguageStr), the alarm and
// privilege shields and the value texts in the user's units. Installed when the
// library loads. The registry asks the login information whether the user is an
// administrator and whether the server has the extended transfer level.
#include "Language.h"
#include "LanguageTerm.h"
#include "MgrAppInfo.h"
#include "ModelEnv.h"
#include "SvrVer.h"
#include "SwitchConfig.h"
#include "VehicleBaseMgr.h"
#include "UserPrivilegeManger.h"
#include "VMgrDeviceUserAlarmShield.h"
#include "ValueTexts.h"
#include "VersionsMgr.h"
#if __has_include("StatusEnv.h")
#include "StatusEnv.h"
#define MODEL_HAS_STATUS_SOURCE 1
#endif

namespace {

std::wstring LanguageText(int id) { return CLanguage::GetInstance()->GetString(id); }
int IsVersionOld() { return CMgrAppInfo::GetInstance()->IsVersionOld(); }
int ReadItem(int item) { return switchcfg::ReadInt(item); }
int IsAdmin() { return CMgrAppInfo::GetInstance()->IsAdmin(); }
int IsVersionExTrans2048() { return CMgrAppInfo::GetInstance()->IsVersionExTrans2048(); }

#ifdef MODEL_HAS_STATUS_SOURCE
void InstallStatusSource() {
    status::StatusSource source;
    source.findAlarmShield = [](int type) { return CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(type); };
    source.isPrivilegeShield = [](int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(id); };
    source.formatLiCheng = [](double km, int withUnit) { return FormatLiCheng2String(km, withUnit); };
    source.formatSpeed = [](float kmh) { return FormatSpeedToString(kmh); };
    source.formatFuel = [](unsigned value, int whole) { return FormatYouliang2String(value, whole); };
    status::SetStatusSource(source);
}
#else
void InstallStatusSource() {}
#endif

struct InstallFoundationSource {
    InstallFoundationSource() {
        model::EnvSource source;
        source.isVersionOld = &IsVersionOld;
        source.isSvrVerV7 = &::IsSvrVerV7;
        source.isVersions = &::IsVersionsBit;
        source.readIniInt = &ReadItem;
        source.isSupportSvrPeople = &::IsSupportSvrPeople;
        source.isOnlySupportSvrPeople = &::IsOnlySupportSvrPeople;
        source.langText = &LanguageText;
        source.languageTerm = &::GetLanguageStr;
        model::SetEnvSource(source);
        // The dispatch flag belongs to the server client; the host installs it.
        model::RegistrySource registry = model::GetRegistrySource();
        registry.isAdmin = &IsAdmin;
        registry.isVersionExTrans2048 = &IsVersionExTrans2048;
        model::SetRegistrySource(registry);
        InstallStatusSource();
    }
};
const InstallFoundationSource g_install;

}  // namespace
