// CVMgrDeviceUserAlarmShield: alarm shields and the black and white lists of shown
// alarm types (load-order object 23).
// An alarm key is a 32-bit value: the alarm type in the low 16 bits and, for alarm
// types with sub-types, the sub-type in the high 16 bits (a sub-type of 0x8000 or
// more makes the key negative as int; such keys are kept as well).
//   FindAlarmType(key)           1 when the key is in the server or the local list.
//   SetListAlarmShield(keys, n)  replaces the server list.
//   SetPluginAlarmType(keys, n)  accepted and ignored.
//   LoadLocalAlarmShield()       local list from item 417 ("Alarm" "Shield"): every
//                                comma-separated number other than 0 and -1; pieces
//                                that are no number are skipped.
//   WriteAlarmShield(text)       writes item 417, reloads the local list either way;
//                                the write's result.
//   AddAlarmType(key, key2)      adds each key that is not -1 and stores the list,
//                                ascending, joined with ",".
//   InitLocalShield()            black list from item 419, white list from 418 (-1
//                                stands for all types).
//   IsShowAlarm(type)            1 when the type is shown.
// Every list is guarded by the store's recursive lock.
#pragma once

#include <memory>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CVMgrDeviceUserAlarmShield : public CStaticObject<CVMgrDeviceUserAlarmShield> {
    friend class CStaticObject<CVMgrDeviceUserAlarmShield>;

public:
    int FindAlarmType(int key);
    void SetListAlarmShield(const int* keys, int count);
    void SetPluginAlarmType(const int* types, int count);
    void LoadLocalAlarmShield();
    int WriteAlarmShield(const std::wstring& text);
    void AddAlarmType(int key, int key2);
    void InitLocalShield();
    int IsShowAlarm(int type);
    // Empties every list (a new login).
    void Clear();

    struct Store;

private:
    CVMgrDeviceUserAlarmShield();
    virtual ~CVMgrDeviceUserAlarmShield();

    std::unique_ptr<Store> m_pStore;
};
template <> CVMgrDeviceUserAlarmShield CStaticObject<CVMgrDeviceUserAlarmShield>::m_Instance;
