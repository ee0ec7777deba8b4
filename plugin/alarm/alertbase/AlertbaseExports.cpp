// The PA_ exports of alertbase, the standard alarm plug-in (the ones both
// plug-ins answer alike are in common/CommonExports.cpp). Each export takes one
// snapshot of the alarm type registry and answers from it; nothing is kept
// between calls but the registry. No exception leaves an export.
#include <memory>

#include "basekit/model/VehicleBaseMgr.h"
#include "plugin/alarm/AlarmPluginApi.h"
#include "plugin/alarm/alertbase/AlarmQueries.h"
#include "plugin/alarm/alertbase/AlarmTextFormat.h"
#include "plugin/alarm/alertbase/AlarmTypeRegistry.h"
#include "plugin/alarm/common/AlarmActions.h"
#include "plugin/alarm/common/ExportGuard.h"

namespace {

using alarmplugin::Guarded;

// In a call such as f(*Registry()) the temporary pointer lives until the full expression ends,
// which keeps the table alive throughout f.
std::shared_ptr<const CAlarmTypeRegistry::Table> Registry() { return CAlarmTypeRegistry::Instance().Snapshot(); }

// A type the action exports accept: the registry is initialised and knows it.
bool Accepted(const CAlarmTypeRegistry::Table& table, int32_t type) {
    // Before the first PA_Initialize the table has no holder, so the action exports refuse every
    // type.
    return table.IsInitialised() && table.IsRegisteredAlarmType(type);
}

}  // namespace

PA_API int32_t PA_Initialize() {
    // The swap is the last step of a build, so one that throws earlier leaves the previous table
    // in force.
    return Guarded(1, [] { return CAlarmTypeRegistry::Instance().InitAlarmTypeRegistry(); });
}

PA_API int32_t PA_SendMsg(int32_t, int32_t, int32_t) { return 0; }

PA_API int32_t PA_IsShowAlarm(const _tagAlarmRecord* record) {
    if (!record) return 0;
    // End codes count as registered too. Types left out at the build, by the server mode or the
    // user's display settings, answer 0.
    return Registry()->IsRegisteredAlarmType(record->AlarmType);
}

PA_API int32_t PA_FormatAlarmString(const _tagAlarmRecord* record, int32_t devId, _tagAlarmFormatOut* out,
                                    wchar_t* detail, int32_t detailUnits) {
    return Guarded(1, [&] {
        _tagAlarmFormatContext context;
        context.device = alarmplugin::MainDeviceOf(devId);
        if (!record || !out) return 1;
        context.record = record;
        context.out = out;
        context.detail = detail;
        context.detailUnits = detailUnits;
        // One snapshot serves both calls, so name and detail agree on the start code. The name
        // goes first because it settles the end flag in out, which the detail formatters receive
        // through the same context.
        auto table = Registry();
        alertbase::FormatAlarmName(*table, context);
        alertbase::FormatAlarmDetail(*table, context);
        return 0;
    });
}

PA_API int32_t PA_GetAlarmLinkInfo(int32_t vehicleId, void* context, PA_LinkInfoCallback callback) {
    if (!callback) return 1;
    return Guarded(1, [&] {
        // If the vehicle found is not valid, the enumeration lists the linkable types of the whole
        // table instead.
        CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleByID(vehicleId);
        alertbase::EnumAlarmLinkInfo(*Registry(), vehicle, context, callback);
        return 0;
    });
}

PA_API int32_t PA_GetDevAction(_tagAlarmBaseAction* action) {
    if (!action) return 1;
    return Guarded(1, [&] {
        auto table = Registry();
        if (!Accepted(*table, action->AlarmType)) return 1;
        // Written back into the host's record: an end code 55 belonging to start 5 returns as 5,
        // so both ends of an alarm load the same action.
        action->AlarmType = table->GetAlarmStartCode(action->AlarmType);
        alarmplugin::LoadActionOrDefault(*action);
        return 0;
    });
}

PA_API int32_t PA_GetDefultAction(_tagAlarmBaseAction* action) {
    if (!action || action->AlarmType < 0) return 1;
    return Guarded(1, [&] {
        auto table = Registry();
        if (!Accepted(*table, action->AlarmType)) return 1;
        // -1 stands for the default action, whatever vehicle the host had filled in.
        action->VehiID = -1;
        action->AlarmType = table->GetAlarmStartCode(action->AlarmType);
        alarmplugin::LoadActionOrDefault(*action);
        return 0;
    });
}

// 0 when the records were stored; 1 when the first type is refused or the store
// failed (always answering 0 would report a lost write as success).
PA_API int32_t PA_SetDevAction(int32_t count, const _tagAlarmBaseAction* actions) {
    // Nothing to store counts as success, unlike the null checks of the other action exports,
    // which answer 1.
    if (!actions || count <= 0) return 0;
    return Guarded(1, [&] {
        if (!Accepted(*Registry(), actions[0].AlarmType)) return 1;
        return alarmplugin::SaveActions(count, actions) ? 0 : 1;
    });
}

PA_API int32_t PA_SetDefultAction(const _tagAlarmBaseAction* action) {
    if (!action) return 1;
    return Guarded(1, [&] {
        if (!Accepted(*Registry(), action->AlarmType)) return 1;
        // The host's record is const, so the vehicle is replaced in a copy; -1 is the same key
        // that PA_GetDefultAction loads.
        _tagAlarmBaseAction copy = *action;
        copy.VehiID = -1;
        return alarmplugin::StoreAction(copy) ? 0 : 1;
    });
}

PA_API int32_t PA_UpdateAction(const _tagAlarmBaseAction* action) {
    // Negative vehicles are refused, so the default action kept under -1 can be changed through
    // PA_SetDefultAction but not from here.
    if (!action || action->VehiID < 0) return 1;
    return Guarded(1, [&] {
        if (!Accepted(*Registry(), action->AlarmType)) return 1;
        return alarmplugin::StoreAction(*action) ? 0 : 1;
    });
}

PA_API int32_t PA_GetAlarmShield(void* context, PA_ShieldCallback callback) {
    // The answer is 0 in either case, also for a null callback, so the host cannot tell from it
    // whether anything was listed.
    return Guarded(0, [&] {
        alertbase::EnumAlarmShield(*Registry(), context, callback);
        return 0;
    });
}

PA_API int32_t PA_FindAlarmShield(int32_t code, _tagAlarmShieldInfo* info) {
    // Answers 1 for found and 0 for unknown, the reverse of the exports where 0 means success.
    return Registry()->FindAlarmShieldInfo(code, info);
}

PA_API int32_t PA_GetAlarmHandle(const _GPSVehicleAlarm* item) {
    // 14 is also what GetAlarmHandleKind answers when no rule matches, so a missing item is
    // handled like an ordinary unclaimed alarm.
    if (!item) return 14;
    return Guarded(14, [&] { return alertbase::GetAlarmHandleKind(*Registry(), *item); });
}

PA_API int32_t PA_AnalyMultiAlarm(const _GPSVehicleAlarm* a, const _GPSVehicleAlarm* b,
                                  const _GPSVehicleAlarm** chosen) {
    if (!a && !b) return 1;
    if (!chosen) return 0;
    // With a single alarm there is nothing to weigh, so it is chosen whatever its type.
    if (!a || !b) {
        *chosen = a ? a : b;
        return 0;
    }
    // Only the type of a decides, and b is not looked at: a = 14 with b = 17 chooses b, a = 17
    // with b = 14 chooses a, and two alarms of type 14 choose b.
    const int t = a->AlarmType;
    *chosen = (t == 14 || t == 16 || t == 213) ? b : a;
    return 0;
}
