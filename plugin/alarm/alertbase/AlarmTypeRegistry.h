// CAlarmTypeRegistry: alertbase's table of alarm types (start code, end code,
// name, people and no-link marks), built by PA_Initialize and asked by every
// other export.
//
// The table is immutable once built: InitAlarmTypeRegistry builds a new table
// and publishes it in one step (a pointer swap under a short lock), and each
// export works on the snapshot it took at its start. A rebuild while other threads format alarms (a change of
// language or login server) therefore never frees an entry under a reader.
// One registry per plug-in (Instance()); any thread may read, builds are serialised.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plugin/alarm/AlarmPluginApi.h"

// One registry entry; its first 528 bytes are the _tagAlarmShieldInfo layout.
struct _tagAlarmTypeInfo {
    int32_t nStartCode;
    int32_t nEndCode;  // -1 when none
    char16_t szName[kAlarmNameUnits];
    int32_t nPeople;   // person positioning type
    int32_t nNoLink;   // left out of the all-types linkage list
};
static_assert(offsetof(_tagAlarmTypeInfo, nPeople) == sizeof(_tagAlarmShieldInfo));

// The marker whose presence makes a table count as initialised.
class CArmAction {
public:
    virtual ~CArmAction() = default;
};

class CAlarmTypeRegistry {
public:
    struct Entry {
        _tagAlarmTypeInfo info;
        std::wstring name;  // the same name as wide text
    };
    // One built table: every entry under its start code and, when it has one, its
    // end code.
    struct Table {
        std::map<int32_t, std::shared_ptr<const Entry>> codes;
        std::unique_ptr<CArmAction> holder;  // set: initialised

        bool IsInitialised() const { return holder != nullptr; }
        const Entry* Find(int32_t code) const;
        int IsRegisteredAlarmType(int32_t code) const { return Find(code) ? 1 : 0; }
        int32_t GetAlarmStartCode(int32_t code) const;
        std::wstring GetAlarmTypeName(int32_t code, bool plain) const;
        int FindAlarmShieldInfo(int32_t code, _tagAlarmShieldInfo* out) const;
    };

    static CAlarmTypeRegistry& Instance();

    // Builds the table anew (names in the language loaded now, the server mode and
    // the user's display settings as they are now) and publishes it; 0.
    int InitAlarmTypeRegistry();
    // The table in force; never null.
    std::shared_ptr<const Table> Snapshot() const;

private:
    CAlarmTypeRegistry();
    mutable std::mutex m_lock;  // guards the pointer only, held for a copy of it
    std::shared_ptr<const Table> m_table;
};
