/*
 * Reads and writes alarm linkage rows, where a database result of 0 means success. A lookup tries
 * the vehicle's row, then the shared row of vehicle -1, then fixed values, and always leaves the
 * record filled.
 */
#include "plugin/alarm/common/AlarmActions.h"

#include <cstring>

#include "basekit/foundation/storage/LocalDatabaseMgr.h"

namespace alarmplugin {

namespace {
void BuiltInDefault(_tagAlarmBaseAction& a) {
    a.AlarmInfo = 1;
    a.BegTime = 0;
    a.EndTime = 86399;
    a.Reserved1 = 0;
    a.PreviewValue2 = 0;
    a.PreviewValue1 = 0;
    a.SoundFile[0] = 0;
    a.SoundValue = 3;
    a.RecordValue2 = 30;
    a.PreviewValue3 = 30;
    a.ActionFlags = 0;
}
}  // namespace

void LoadActionOrDefault(_tagAlarmBaseAction& action) {
    const int32_t vehicle = action.VehiID;
    const int32_t type = action.AlarmType;
    // The clear would also wipe the search key, so vehicle and type are saved above and put back
    // below.
    std::memset(&action, 0, sizeof(action));
    action.VehiID = vehicle;
    action.AlarmType = type;
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    if (db->LAL_FindData(action) == 0) return;
    if (action.VehiID != -1) {
        action.VehiID = -1;
        if (db->LAL_FindData(action) == 0) return;
    }
    // VehiID is -1 by now on either path, and BuiltInDefault leaves it and AlarmType as they are.
    BuiltInDefault(action);
}

bool StoreAction(const _tagAlarmBaseAction& action) { return CLocalDatabaseMgr::GetInstance()->LAL_InsertData(action) == 0; }

bool SaveActions(int count, const _tagAlarmBaseAction* actions, int32_t (*keyOf)(int32_t)) {
    if (!actions || count <= 0) return false;
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    bool ok = true;
    if (count > 1) ok = db->LAL_Begin() == 0;
    for (int i = 0; i < count; ++i) {
        _tagAlarmBaseAction copy = actions[i];
        if (keyOf) copy.AlarmType = keyOf(copy.AlarmType);
        // StoreAction stands first in the expression, so a failed record does not keep later ones
        // from being tried.
        ok = StoreAction(copy) && ok;
    }
    if (count > 1) ok = db->LAL_Commit() == 0 && ok;
    return ok;
}

}  // namespace alarmplugin
