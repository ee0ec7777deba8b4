// Points the model's seams (ModelEnv.h and StatusEnv.h) at the client foundation's
// managers: the server generation and mode (CSvrVer), the server's age
// (CMgrAppInfo), the variant bits (CVersionsMgr), the configuration items
// (CConfigLumaraINI), the language table (CLanguage), the vocabulary terms (GetLanguageStr),
// the plate colours' texts (GetColorByIndex), the alarm and
// privilege shields and the value texts in the user's units. Installed when the
// library loads. The registry asks the login information whether the user is an
// administrator and whether the server has the extended transfer level.
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/model/StatusEnv.h"

namespace {

std::wstring LanguageText(int id) { return CLanguage::GetInstance()->GetString(id); }
int IsVersionOld() { return CMgrAppInfo::GetInstance()->IsVersionOld(); }
int ReadItem(int item) { return switchcfg::ReadInt(item); }
int IsAdmin() { return CMgrAppInfo::GetInstance()->IsAdmin(); }
int IsVersionExTrans2048() { return CMgrAppInfo::GetInstance()->IsVersionExTrans2048(); }

void InstallStatusSource() {
    status::StatusSource source;
    source.findAlarmShield = [](int type) { return CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(type); };
    source.isPrivilegeShield = [](int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(id); };
    source.formatLiCheng = [](double km, int withUnit) { return FormatLiCheng2String(km, withUnit); };
    source.formatSpeed = [](float kmh) { return FormatSpeedToString(kmh); };
    source.formatFuel = [](unsigned value, int whole) { return FormatYouliang2String(value, whole); };
    status::SetStatusSource(source);
}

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
        source.langGeneration = &CLanguage::Generation;
        source.languageTerm = &::GetLanguageStr;
        source.colorText = &::GetColorByIndex;
        model::SetEnvSource(source);
        // The dispatch flag is read from the server client itself (IsDispatchLogin).
        model::RegistrySource registry = model::GetRegistrySource();
        registry.isAdmin = &IsAdmin;
        registry.isVersionExTrans2048 = &IsVersionExTrans2048;
        model::SetRegistrySource(registry);
        InstallStatusSource();
    }
};
const InstallFoundationSource g_install;

}  // namespace
