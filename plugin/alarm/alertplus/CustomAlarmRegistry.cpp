/*
 * Builds a table of custom alarm sub-types to one side and then swaps it in, so that readers see a
 * whole table. InitCustomAlarmTypes fills a fresh Table from kSubTypes, and Snapshot hands out
 * shared ownership of the current one, which lives until its last holder lets go. g_buildMutex
 * makes rebuilds take turns, while m_lock covers just the pointer.
 */
#include "plugin/alarm/alertplus/CustomAlarmRegistry.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "basekit/foundation/switches/SvrVer.h"
#include "plugin/alarm/common/PluginText.h"

namespace {

// Sub-types in registration order with the language id of their name (0: none).
struct SubType {
    int16_t subType;
    int nameId;
};
const SubType kSubTypes[] = {
    {1, 1000}, {2, 1001}, {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},  {9, 0},  {11, 0},
    {12, 0},   {13, 0},   {14, 0}, {19, 0}, {20, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {40, 0},
    {41, 0},   {31, 0},   {30, 0}, {29, 0}, {27, 0}, {26, 0}, {25, 0}, {24, 0}, {23, 0}, {22, 0},
    {32, 0},   {28, 0},   {21, 0}, {33, 0}, {42, 0}, {44, 1031}, {45, 1032}, {99, 1030}, {59, 0}, {54, 0},
};

std::mutex g_buildMutex;

}  // namespace

// Starts with an empty table, so a Snapshot taken before the first build is not null.
CCustomAlarmRegistry::CCustomAlarmRegistry() : m_table(std::make_shared<const Table>()) {}

CCustomAlarmRegistry& CCustomAlarmRegistry::Instance() {
    static CCustomAlarmRegistry registry;
    return registry;
}

std::shared_ptr<const CCustomAlarmRegistry::Table> CCustomAlarmRegistry::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_table;
}

int CCustomAlarmRegistry::InitCustomAlarmTypes() {
    std::lock_guard<std::mutex> lock(g_buildMutex);
    auto t = std::make_shared<Table>();
    const bool vehicles = IsSupportSvrNormal() != 0;
    for (const SubType& s : kSubTypes) {
        t->known.insert(s.subType);
        const std::wstring name = s.nameId ? alarmplugin::Text(s.nameId) : std::wstring();
        // A sub-type without a text, or any sub-type while vehicles is false, stays in known but
        // gets no named entry.
        if (name.empty() || !vehicles) continue;
        // For sub-type 44 the key is 44 * 65536 + 113 = 2883697.
        const int32_t key = CustomAlarmKey(s.subType);
        if (t->named.count(key)) continue;
        _tagAlarmShieldInfo entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.nAlarmType = key;
        entry.nEndType = -1;
        alarmplugin::CopyToUtf16(entry.szName, kAlarmNameUnits, name);
        t->named.emplace(key, entry);
    }
    t->holder = std::make_unique<CCustomAlarmAction>();
    // Declared outside the inner block, so that if this is the last owner the old table is freed
    // after m_lock is released.
    std::shared_ptr<const Table> old;
    {
        std::lock_guard<std::mutex> swap(m_lock);
        old = std::exchange(m_table, std::move(t));
    }
    return 0;
}
