// CCustomAlarmRegistry: alertplus's table of the custom alarm 113: the known
// sub-types and the named entries (custom key, no end code, name) that the shield
// and link lists offer. Built by PA_Initialize; like alertbase's registry it is
// immutable once built and published in one step (a pointer swap under a short
// lock), so a rebuild never frees
// what another thread still reads. One registry per plug-in.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "plugin/alarm/AlarmPluginApi.h"

// The marker whose presence makes the table count as initialised.
class CCustomAlarmAction {
public:
    virtual ~CCustomAlarmAction() = default;
};

// The key of sub-type s: (s << 16) | 113, s taken as unsigned 16 bits.
inline int32_t CustomAlarmKey(int32_t subType) {
    return static_cast<int32_t>((static_cast<uint32_t>(subType) & 0xFFFFu) << 16 | 113u);
}

class CCustomAlarmRegistry {
public:
    struct Table {
        std::set<int16_t> known;                          // known sub-types
        std::map<int32_t, _tagAlarmShieldInfo> named;     // custom key -> entry
        std::unique_ptr<CCustomAlarmAction> holder;

        bool IsKnown(int16_t subType) const { return known.count(subType) != 0; }
    };

    static CCustomAlarmRegistry& Instance();
    // InitCustomAlarmTypes: builds the table (names in the language and with the
    // server mode of now) and publishes it; 0.
    int InitCustomAlarmTypes();
    std::shared_ptr<const Table> Snapshot() const;

private:
    CCustomAlarmRegistry();
    mutable std::mutex m_lock;  // guards the pointer only, held for a copy of it
    std::shared_ptr<const Table> m_table;
};
