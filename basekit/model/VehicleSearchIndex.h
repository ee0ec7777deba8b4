// CVehicleSearchIndex: the lower-cased texts the registry's vehicle searches
// compare, kept per store so that a keystroke is a scan over ready keys instead
// of building seven texts for every vehicle.
//
// One entry per vehicle in ascending id: its vehicle number (the result key), its
// group and, lower-cased, the texts of property ids 4, 8, 23, 44, 45 and 1. The
// company and group names (ids 31, 32) depend only on the group and are kept
// once per group. An entry is made again when the vehicle's text revision moved
// (CVehicleBase::GetTextRevision); the whole index when a merge ran since it was
// made (the registry's search epoch) or when one of the settings the texts depend
// on changed.
//
// Entries hold no reference: their vehicles are valid while the registry's epoch
// is the one the index was made at and no merge runs; a merge moves the epoch
// and counts itself running under the registry's search-epoch lock before it
// changes anything, and moves it again when it is done.
// A scan therefore runs under that lock after checking the epoch, and takes a
// handle on each match.
//
// Threads: one search at a time (the registry serialises them); the index is
// made again outside every store lock, since the texts take the vehicle, device
// and group locks.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basekit/foundation/core/MutexLock.h"
#include "basekit/model/VehicleFunc.h"

class CVehicleBaseData;

class CVehicleSearchIndex {
public:
    // What a merge moves and what a scan checks (owned by the registry).
    struct Epoch {
        CMutexLock* lock;
        const uint64_t* value;  // read and written under lock
        const int* running;     // merges between their two moves of the epoch
    };

    // The one-text search: text lower-cased; matches in ascending id, cut once
    // `limit` distinct vehicle numbers matched (0: no limit). False when the
    // store kept changing under the index (the caller walks the store itself).
    using Matches = std::vector<std::pair<std::string, CVehicleFunc>>;  // vehicle number, vehicle
    bool SearchText(const CVehicleBaseData& store, const Epoch& epoch, const std::wstring& lower, int limit,
                    Matches& out);

    // The seven-field search, each field lower-cased: t1 id 4, t2 id 8, t3 id 31,
    // t4 id 23 (byIdOf4 false: id 1), t5 id 32, t6 id 44, t7 id 45.
    struct Fields {
        std::wstring t1, t2, t3, t4, t5, t6, t7;
        bool t4IsId23 = true;
    };
    bool SearchFields(const CVehicleBaseData& store, const Epoch& epoch, const Fields& fields, int limit,
                      Matches& out);

    // The index is made at the first search after a change; this makes it now
    // (after a merge, so that the next keystroke finds it ready).
    void Refresh(const CVehicleBaseData& store, const Epoch& epoch);
    // Forgets every entry (the store was emptied; callers hold the search lock).
    void Clear();

private:
    // Field slots of an entry's key, in this order.
    enum Field { kId4, kId8, kId23, kId44, kId45, kId1, kFields };
    struct Entry {
        CVehicleBase* vehicle = nullptr;  // compared, never read, once a merge ran
        int id = 0;
        uint64_t revision = 0;
        int group = 0;
        uint32_t groupSlot = 0;
        std::string number;
        std::wstring key;            // each field followed by L'\0'
        uint32_t starts[kFields] = {};
    };
    struct Group {
        int id = 0;
        std::wstring company;  // id 31, lower-cased
        std::wstring name;     // id 32, lower-cased
    };
    // The settings the texts depend on.
    struct Settings {
        bool versionOld = false, svrV7 = false, versions3 = false;
        std::wstring unknownGroup;
        bool operator==(const Settings& o) const {
            return versionOld == o.versionOld && svrV7 == o.svrV7 && versions3 == o.versions3 &&
                   unknownGroup == o.unknownGroup;
        }
    };
    static Settings CurrentSettings();
    // The epoch, or kBusy while a merge runs (nothing made then can be kept).
    static constexpr uint64_t kBusy = ~0ull;
    static uint64_t ReadEpoch(const Epoch& epoch);
    static std::wstring_view FieldOf(const Entry& e, Field f);

    // Brings the index up to date; false when a merge ran meanwhile.
    bool Update(const CVehicleBaseData& store, const Epoch& epoch);
    void Rebuild(const CVehicleBaseData& store, uint64_t epoch, uint64_t textEpoch, const Settings& settings);
    void MakeEntry(const CVehicleFunc& v, uint64_t revision, Entry& e);
    uint32_t GroupSlot(const CVehicleFunc& v, int group);
    // Scans under the epoch lock; `groupPass` per group slot, `match` per entry.
    template <class Match>
    bool Scan(const Epoch& epoch, const std::vector<uint8_t>& groupPass, int limit, Match match, Matches& out);

    std::vector<Entry> m_entries;
    std::vector<Group> m_groups;
    std::unordered_map<int, uint32_t> m_groupSlots;  // group id -> index in m_groups
    bool m_built = false;
    uint64_t m_epoch = 0;      // the registry's epoch the entries were made at
    uint64_t m_textEpoch = 0;  // CVehicleBase::GetTextEpoch when last checked
    Settings m_settings;
};
