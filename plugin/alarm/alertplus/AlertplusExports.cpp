// The PA_ exports of alertplus, the custom alarm plug-in (type 113 and its
// sub-types; the exports both plug-ins answer alike are in
// common/CommonExports.cpp). Same interface as alertbase without
// PA_AnalyMultiAlarm. The action
// exports need no registry: the host passes the sub-type in the low 16 bits of
// the type field. No exception leaves an export.
#include <cstring>
#include <memory>

#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "plugin/alarm/AlarmPluginApi.h"
#include "plugin/alarm/alertplus/CustomAlarmRegistry.h"
#include "plugin/alarm/alertplus/CustomAlarmTexts.h"
#include "plugin/alarm/common/AlarmActions.h"
#include "plugin/alarm/common/ExportGuard.h"

namespace {

using alarmplugin::Guarded;

// Hands out shared ownership of the table. A caller that loops over it or keeps an iterator must
// hold the pointer in a local, because the entries are guaranteed to live only as long as the
// pointer does.
std::shared_ptr<const CCustomAlarmRegistry::Table> Registry() { return CCustomAlarmRegistry::Instance().Snapshot(); }

// The key stored for a type field: a field that already holds a custom key
// (low 16 bits 113, a sub-type above them) is kept, so that a record read with
// PA_GetDevAction can be stored back unchanged; otherwise the key of its low 16
// bits.
int32_t StoredKey(int32_t typeField) {
    const uint32_t v = static_cast<uint32_t>(typeField);
    // 0x00150071 has 113 below and 21 above, so it is returned as it is. A plain 21 goes through
    // CustomAlarmKey, and so does a bare 113, because nothing stands above it.
    if ((v & 0xFFFFu) == 113u && (v >> 16) != 0) return typeField;
    return CustomAlarmKey(typeField);
}



// Order matters: sub-types 6, 40, 44 and 45 are answered before the shield and registry checks, so
// neither can change their result. The remaining ones must pass both checks before their kind is
// chosen.
int32_t HandleKind(const CCustomAlarmRegistry::Table& table, const _GPSVehicleAlarm& item) {
    const int16_t s = item.AlarmInfo;
    if (s == 6) return 5;
    if (s == 40) return 6;
    if (s == 44) return 18;
    if (s == 45) return 19;
    // Builds the combined key with the sub-type above the alarm type: 21 and 113 give 1376369.
    // Going through uint16_t keeps a negative AlarmType from spreading its sign bits over the
    // sub-type.
    const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16) |
                                             static_cast<uint16_t>(item.AlarmType));
    if (CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(key)) return ALARM_HANDLE_SHIELDED;
    // A sub-type the registry does not know is treated like a shielded one.
    if (!table.IsKnown(s)) return ALARM_HANDLE_SHIELDED;
    if (s == 21) return 11;
    if ((s >= 22 && s <= 33) || s == 41) return 7;
    return 14;
}

}  // namespace

PA_API int32_t PA_Initialize() {
    return Guarded(1, [] { return CCustomAlarmRegistry::Instance().InitCustomAlarmTypes(); });
}

PA_API int32_t PA_SendMsg(int32_t, int32_t, int32_t) { return 1; }

PA_API int32_t PA_IsShowAlarm(const _tagAlarmRecord* record) {
    // Compares only the low 16 bits, so whatever stands above them in the type does not matter.
    if (!record || static_cast<uint16_t>(record->AlarmType) != 113) return 0;
    return Registry()->IsKnown(record->AlarmInfo) ? 1 : 0;
}

// Name and detail are formatted from one shared context, the name first. A null out returns 1
// before either formatter runs.
PA_API int32_t PA_FormatAlarmString(const _tagAlarmRecord* record, int32_t devId, _tagAlarmFormatOut* out,
                                    wchar_t* detail, int32_t detailUnits) {
    return Guarded(1, [&] {
        _tagAlarmFormatContext context;
        context.device = alarmplugin::MainDeviceOf(devId);
        if (!out) return 1;
        context.record = record;
        context.out = out;
        context.detail = detail;
        context.detailUnits = detailUnits;
        alertplus::FormatCustomAlarmName(context);
        alertplus::FormatCustomAlarmDetail(context);
        return 0;
    });
}

PA_API int32_t PA_GetAlarmLinkInfo(int32_t, void* context, PA_LinkInfoCallback callback) {
    if (!callback) return 1;
    return Guarded(1, [&] {
        auto table = Registry();
        _tagAlarmLinkInfo info;
        for (const auto& [key, entry] : table->named) {
            // One info object serves the whole loop, so it is cleared each time to keep fields of
            // the previous entry out. The callback gets its address and must copy what it wants to
            // keep.
            std::memset(&info, 0, sizeof(info));
            std::memcpy(info.szName, entry.szName, sizeof(info.szName));
            // The copy above takes the full array, so the last unit is set to 0 to guarantee a
            // terminated name.
            info.szName[kAlarmNameUnits - 1] = 0;
            // The sub-type is the upper half of the key, shifted as unsigned: 1376369 gives 21.
            const int32_t subType = static_cast<int32_t>(static_cast<uint32_t>(key) >> 16);
            info.nAlarmType = subType;
            info.wAlarmType = 113;
            info.wSubType = static_cast<uint16_t>(subType);
            callback(context, &info);
        }
        return 0;
    });
}

PA_API int32_t PA_GetDevAction(_tagAlarmBaseAction* action) {
    if (!action) return 1;
    return Guarded(1, [&] {
        // Rewrites the type in the caller's own record to the stored key before loading. VehiID
        // stays as the caller set it, which is the difference from PA_GetDefultAction.
        action->AlarmType = StoredKey(action->AlarmType);
        alarmplugin::LoadActionOrDefault(*action);
        return 0;
    });
}

PA_API int32_t PA_GetDefultAction(_tagAlarmBaseAction* action) {
    if (!action || action->AlarmType < 0) return 1;
    return Guarded(1, [&] {
        // The value -1 in VehiID selects the default action instead of that of one vehicle;
        // PA_SetDefultAction stores under the same value.
        action->VehiID = -1;
        action->AlarmType = StoredKey(action->AlarmType);
        alarmplugin::LoadActionOrDefault(*action);
        return 0;
    });
}

PA_API int32_t PA_SetDevAction(int32_t count, const _tagAlarmBaseAction* actions) {
    // An empty list counts as success and returns 0, whereas the single-record setters return 1
    // for a null pointer.
    if (!actions || count <= 0) return 0;
    return Guarded(1, [&] { return alarmplugin::SaveActions(count, actions, &StoredKey) ? 0 : 1; });
}

PA_API int32_t PA_SetDefultAction(const _tagAlarmBaseAction* action) {
    if (!action) return 1;
    return Guarded(1, [&] {
        // The caller's record is const, so vehicle and key are changed in a copy.
        _tagAlarmBaseAction copy = *action;
        copy.VehiID = -1;
        copy.AlarmType = StoredKey(copy.AlarmType);
        return alarmplugin::StoreAction(copy) ? 0 : 1;
    });
}

PA_API int32_t PA_UpdateAction(const _tagAlarmBaseAction* action) {
    if (!action) return 1;
    return Guarded(1, [&] {
        // Only the key is converted; VehiID is kept, so the action is stored for the vehicle named
        // in the record.
        _tagAlarmBaseAction copy = *action;
        copy.AlarmType = StoredKey(copy.AlarmType);
        return alarmplugin::StoreAction(copy) ? 0 : 1;
    });
}

PA_API int32_t PA_GetAlarmShield(void* context, PA_ShieldCallback callback) {
    if (!callback) return 0;
    return Guarded(0, [&] {
        auto table = Registry();
        // The callback receives the address of the table's own entry, which this function keeps
        // alive only until it returns. A null callback yields 0 here but 1 in PA_GetAlarmLinkInfo.
        for (const auto& [key, entry] : table->named) callback(context, &entry);
        return 0;
    });
}

// Expects the combined key as it stands in the table, since no conversion through StoredKey takes
// place. info may be null when the caller just wants to know whether the key exists.
PA_API int32_t PA_FindAlarmShield(int32_t key, _tagAlarmShieldInfo* info) {
    auto table = Registry();
    auto it = table->named.find(key);
    if (it == table->named.end()) return 0;
    if (info) *info = it->second;
    return 1;
}

PA_API int32_t PA_GetAlarmHandle(const _GPSVehicleAlarm* item) {
    if (!item) return ALARM_HANDLE_SHIELDED;
    // The temporary snapshot lives until the end of this expression, so the table stays valid
    // throughout HandleKind.
    return Guarded(ALARM_HANDLE_SHIELDED, [&] { return HandleKind(*Registry(), *item); });
}
