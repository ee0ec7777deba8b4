/*
 * Lists the registered alarm types, finds those a vehicle can link and picks a handling kind for
 * one alarm. The table holds an entry under its end code as well, so the walks keep only keys
 * equal to the start code. Linkable types come straight from the table or through
 * CollectVehicleAlarmNames, and both ways fill one record that Offer passes to the callback.
 */
#include "plugin/alarm/alertbase/AlarmQueries.h"

#include <cstring>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertbase {

namespace {
void Offer(_tagAlarmLinkInfo& info, int32_t code, const std::wstring& name, void* context, PA_LinkInfoCallback callback) {
    // The record is reused between calls, so the whole name is cleared lest the tail of a longer
    // earlier name stay behind the NUL.
    std::memset(info.szName, 0, sizeof(info.szName));
    alarmplugin::CopyToUtf16(info.szName, kAlarmNameUnits, name);
    info.nAlarmType = code;
    info.wAlarmType = static_cast<uint16_t>(code & 0xFFFF);
    info.wSubType = 0;
    callback(context, &info);
}
}  // namespace

void EnumAlarmShield(const Table& table, void* context, PA_ShieldCallback callback) {
    if (!callback) return;
    for (const auto& [code, entry] : table.codes) {
        if (code != entry->info.nStartCode) continue;
        _tagAlarmShieldInfo info;
        std::memcpy(&info, &entry->info, sizeof(info));
        callback(context, &info);
    }
}

std::map<int32_t, std::wstring> CollectVehicleAlarmNames(const Table& table, const CVehicleFunc& vehicle) {
    const bool person = vehicle.GetDevInt(61) != 0;
    auto passes = [person](const CAlarmTypeRegistry::Entry& e) { return !person || e.info.nPeople != 0; };
    std::map<int32_t, std::wstring> names;
    for (const auto& [code, entry] : table.codes) {
        if (code != entry->info.nStartCode || !passes(*entry)) continue;
        if (!entry->name.empty()) names[code] = entry->name;
    }
    // Runs after the table walk so that input names replace the table's names. Inputs 0-7 are
    // types 19-26 and inputs 8-11 are types 41-44: i = 8 gives 33 + 8 = 41, named IO_9(...).
    const int ioCount = vehicle.GetDevInt(7);
    for (int i = 0; i < ioCount && i < 12; ++i) {
        const int32_t type = i < 8 ? 19 + i : 33 + i;
        const CAlarmTypeRegistry::Entry* e = table.Find(type);
        if (!e || e->info.nStartCode != type || !passes(*e)) continue;
        names[type] = platform::Format(L"IO_%d(%s)", i + 1, vehicle.GetDevStr(6, i).c_str());
    }
    return names;
}

void EnumAlarmLinkInfo(const Table& table, const CVehicleFunc& vehicle, void* context, PA_LinkInfoCallback callback) {
    if (!callback) return;
    _tagAlarmLinkInfo info;
    // Cleared once here; Offer rewrites only the name and codes, so the reserved bytes stay 0.
    std::memset(&info, 0, sizeof(info));
    if (!vehicle.IsValid()) {
        for (const auto& [code, entry] : table.codes) {
            if (code != entry->info.nStartCode || entry->info.nNoLink || entry->name.empty()) continue;
            // Keeps the code whole in the 16-bit wAlarmType.
            if (code < 0 || code > 65535) continue;
            Offer(info, code, entry->name, context, callback);
        }
        return;
    }
    for (const auto& [code, name] : CollectVehicleAlarmNames(table, vehicle))
        if (!name.empty()) Offer(info, code, name, context, callback);
}

int32_t GetAlarmHandleKind(const Table& table, const _GPSVehicleAlarm& item) {
    const int t = item.AlarmType;
    if (t == 17 || t == 67) return 1;
    if (t == 127) return 2;
    if (t == 129) return 3;
    CVersionsMgr* versions = CVersionsMgr::GetInstance();
    // Order decides: with bit 0 set, types other than 18 and 68 go on to the shield check and bit
    // 13 is not asked; without it, bit 13 answers 8 even for shielded types.
    if (versions->IsVersions(0)) {
        if (t == 18 || t == 68) return 4;
    } else if (versions->IsVersions(13)) {
        return 8;
    }
    if (CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(t)) return ALARM_HANDLE_SHIELDED;
    if (t == 137 || t == 636) return 17;
    // A registered type ends here, so the answers for 130 and 162 below serve only types the table
    // lacks.
    if (table.IsRegisteredAlarmType(t)) return 9;
    if (t == 130) return CConfigLumaraINI::GetInstance()->ReadIniInt(75) != 0 ? ALARM_HANDLE_SHOW_PICTURE : 14;
    if (t == 162) return 13;
    return 14;
}

}  // namespace alertbase
