/*
 * Turns the fixed rows into a lookup table of alarm types and publishes it for readers. A build
 * resolves every kept row's name in the current language, files the entry under its codes and
 * swaps the finished table in. Readers hold a shared pointer to the table they took, so a swap
 * leaves their entries alive. Lookups accept start and end codes alike.
 */
#include "plugin/alarm/alertbase/AlarmTypeRegistry.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace {

// Where an entry's name comes from.
struct NameSource {
    int id = 0;                       // language text id of the plug-in, when > 0
    const wchar_t* literal = nullptr; // a fixed name
    bool term14 = false;              // basekit's vocabulary term 14
};
constexpr NameSource Id(int id) { return NameSource{id, nullptr, false}; }
constexpr NameSource Lit(const wchar_t* text) { return NameSource{0, text, false}; }
constexpr NameSource Term14() { return NameSource{0, nullptr, true}; }
constexpr NameSource Empty() { return NameSource{}; }

constexpr int kPeople = 1;
constexpr int kNoLink = 2;

// One table line; end is -1 for a type without an end code, and marks combines the two bits above.
struct Row {
    int32_t start;
    int32_t end;
    NameSource name;
    int marks;
};

// The alarm types in registration order.
const Row kRows[] = {
#include "plugin/alarm/alertbase/AlarmTypeTable.inc"
};
// Stops the build when a row is added or lost without this count being changed.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 215);

std::wstring NameOf(const NameSource& n) {
    if (n.literal) return n.literal;
    if (n.term14) return GetLanguageStr(14);
    return n.id > 0 ? alarmplugin::Text(n.id) : std::wstring();
}

// RegisterAlarmType: the entry is added unless the server serves person
// positioning only and it is no people type, or the user's settings hide its
// start code.
void Register(CAlarmTypeRegistry::Table& t, const Row& row, bool peopleOnly) {
    const bool people = (row.marks & kPeople) != 0;
    if (peopleOnly && !people) return;
    if (CVMgrDeviceUserAlarmShield::GetInstance()->IsShowAlarm(row.start) == 0) return;
    auto e = std::make_shared<CAlarmTypeRegistry::Entry>();
    std::memset(&e->info, 0, sizeof(e->info));
    e->info.nStartCode = row.start;
    e->info.nEndCode = row.end;
    e->name = NameOf(row.name);
    alarmplugin::CopyToUtf16(e->info.szName, kAlarmNameUnits, e->name);
    // Read back from the record so that the wide name equals szName even where the copy had to cut
    // it.
    e->name = alarmplugin::FromUtf16(e->info.szName, kAlarmNameUnits);
    e->info.nPeople = people ? 1 : 0;
    e->info.nNoLink = (row.marks & kNoLink) ? 1 : 0;
    // Both keys share one entry: with start 5 and end 55, either code finds the same data. A later
    // row with the same code takes the key over.
    t.codes[row.start] = e;
    if (row.end != -1) t.codes[row.end] = e;
}

// Serialises builds apart from m_lock, so Snapshot does not wait while names are being loaded.
std::mutex g_buildMutex;

}  // namespace

const CAlarmTypeRegistry::Entry* CAlarmTypeRegistry::Table::Find(int32_t code) const {
    auto it = codes.find(code);
    return it == codes.end() ? nullptr : it->second.get();
}

int32_t CAlarmTypeRegistry::Table::GetAlarmStartCode(int32_t code) const {
    const Entry* e = Find(code);
    // An unknown code comes back unchanged, so callers comparing it with the result treat it as a
    // start.
    return e ? e->info.nStartCode : code;
}

std::wstring CAlarmTypeRegistry::Table::GetAlarmTypeName(int32_t code, bool plain) const {
    const Entry* e = Find(code);
    if (!e) return L"";
    if (plain) return e->name;
    if (code == e->info.nStartCode) {
        // Without an end code there is no start to tell apart, so the word is left out. With start
        // 5 and end 55, code 5 gets text 31019 and code 55 gets text 31020.
        if (e->info.nEndCode == -1) return e->name;
        return platform::Format(L"%s %s", e->name.c_str(), alarmplugin::Text(31019).c_str());
    }
    return platform::Format(L"%s %s", e->name.c_str(), alarmplugin::Text(31020).c_str());
}

int CAlarmTypeRegistry::Table::FindAlarmShieldInfo(int32_t code, _tagAlarmShieldInfo* out) const {
    const Entry* e = Find(code);
    if (!e) return 0;
    // A null out only asks whether the code is known. The copy stops before the people and no-link
    // marks.
    if (out) std::memcpy(out, &e->info, sizeof(_tagAlarmShieldInfo));
    return 1;
}

// Starts with an empty table without a holder, so Snapshot has something to return before the
// first build while IsInitialised stays false.
CAlarmTypeRegistry::CAlarmTypeRegistry() : m_table(std::make_shared<Table>()) {}

CAlarmTypeRegistry& CAlarmTypeRegistry::Instance() {
    static CAlarmTypeRegistry registry;
    return registry;
}

int CAlarmTypeRegistry::InitAlarmTypeRegistry() {
    std::lock_guard<std::mutex> lock(g_buildMutex);
    auto t = std::make_shared<Table>();
    const bool peopleOnly = IsOnlySupportSvrPeople() != 0;
    for (const Row& row : kRows) Register(*t, row, peopleOnly);
    t->holder = std::make_unique<CArmAction>();
    // Declared outside the inner block so that the last reference to the old table, if held here,
    // is dropped after m_lock is released.
    std::shared_ptr<const Table> old;
    {
        std::lock_guard<std::mutex> swap(m_lock);
        old = std::exchange(m_table, std::move(t));
    }
    return 0;
}

std::shared_ptr<const CAlarmTypeRegistry::Table> CAlarmTypeRegistry::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_table;
}
