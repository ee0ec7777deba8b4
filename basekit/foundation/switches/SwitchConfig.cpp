/*
 * Forwards each switch read or write to the configuration store's single instance with the item id
 * and value unchanged, so a caller sees the store's own results and no copy is held here.
 */
#include "basekit/foundation/switches/SwitchConfig.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"

namespace switchcfg {

int ReadInt(int item) { return CConfigLumaraINI::GetInstance()->ReadIniInt(item); }
std::wstring ReadStr(int item) { return CConfigLumaraINI::GetInstance()->ReadIniStr(item); }
int WriteInt(int item, int value) { return CConfigLumaraINI::GetInstance()->WriteIniInt(item, value); }
int WriteStr(int item, const std::wstring& value) { return CConfigLumaraINI::GetInstance()->WriteIniStr(item, value); }
void UpdateInt(int item, int value) { CConfigLumaraINI::GetInstance()->UpdateIniInt(item, value); }

}  // namespace switchcfg
