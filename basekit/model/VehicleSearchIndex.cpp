#include "basekit/model/VehicleSearchIndex.h"

#include <algorithm>
#include <cwctype>
#include <unordered_set>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"

namespace {

// Lower-cased as CVehicleFunc::IsExistLowerStr does it.
void AppendLower(std::wstring& out, const std::wstring& text) {
    for (wchar_t c : text) out.push_back(static_cast<wchar_t>(std::towlower(c)));
}
std::wstring Lower(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    AppendLower(out, text);
    return out;
}

bool Contains(std::wstring_view hay, std::wstring_view needle) {
    return needle.empty() || hay.find(needle) != std::wstring_view::npos;
}

// The compared text of the property tests: they take the text as a C string.
std::wstring_view AsCString(const std::wstring& text) { return std::wstring_view(text.c_str()); }

constexpr int kAttempts = 3;

}  // namespace

CVehicleSearchIndex::Settings CVehicleSearchIndex::CurrentSettings() {
    Settings s;
    s.versionOld = model::IsVersionOld();
    s.svrV7 = model::IsSvrVerV7();
    s.versions3 = model::IsVersions(3);
    s.unknownGroup = model::LanguageTerm(15);
    return s;
}

uint64_t CVehicleSearchIndex::ReadEpoch(const Epoch& epoch) {
    CAutoLock lock(epoch.lock);
    return *epoch.running > 0 ? kBusy : *epoch.value;
}

std::wstring_view CVehicleSearchIndex::FieldOf(const Entry& e, Field f) {
    const uint32_t start = e.starts[f];
    const uint32_t end = f + 1 < kFields ? e.starts[f + 1] : static_cast<uint32_t>(e.key.size());
    return std::wstring_view(e.key).substr(start, end - start - 1);  // without its L'\0'
}

void CVehicleSearchIndex::MakeEntry(const CVehicleFunc& v, uint64_t revision, Entry& e) {
    static constexpr int kIds[kFields] = {4, 8, 23, 44, 45, 1};
    CVehicleBase* vehicle = v.GetData();
    e.vehicle = vehicle;
    e.id = vehicle->GetID();
    e.revision = revision;
    e.group = vehicle->GetGroup();
    e.groupSlot = GroupSlot(v, e.group);
    e.number = vehicle->GetVehicleIDNOForChar();
    e.key.clear();
    for (int f = 0; f < kFields; ++f) {
        e.starts[f] = static_cast<uint32_t>(e.key.size());
        AppendLower(e.key, v.GetDevStr(kIds[f]));
        e.key.push_back(L'\0');
    }
}

uint32_t CVehicleSearchIndex::GroupSlot(const CVehicleFunc& v, int group) {
    auto it = m_groupSlots.find(group);
    if (it != m_groupSlots.end()) return it->second;
    m_groupSlots.emplace(group, static_cast<uint32_t>(m_groups.size()));
    Group g;
    g.id = group;
    g.company = Lower(v.GetDevStr(31));
    g.name = Lower(v.GetDevStr(32));
    m_groups.push_back(std::move(g));
    return static_cast<uint32_t>(m_groups.size() - 1);
}

void CVehicleSearchIndex::Rebuild(const CVehicleBaseData& store, uint64_t epoch, uint64_t textEpoch,
                                  const Settings& settings) {
    std::vector<CVehicleFunc> all;
    {
        CAutoLock lock(&store.m_vehicleLock);
        all.reserve(store.m_vehiByID.size());
        for (const auto& [id, v] : store.m_vehiByID) all.emplace_back(v);
    }
    m_groups.clear();
    m_groupSlots.clear();
    // A merge keeps most vehicles as they were (the same objects, in place): an
    // entry of the same id, object and revision made under the same settings
    // still holds their texts. The old entry's object is only compared, never
    // read: it may be gone. A revision is a stamp no other object or state
    // carries, so an object made again at the same place never matches.
    const bool reuse = m_built && m_settings == settings;
    std::vector<Entry> entries(all.size());
    size_t old = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        CVehicleBase* v = all[i].GetData();
        const uint64_t revision = v->GetTextRevision();  // before the texts are read
        const int id = v->GetID();
        while (reuse && old < m_entries.size() && m_entries[old].id < id) ++old;
        if (reuse && old < m_entries.size() && m_entries[old].id == id && m_entries[old].vehicle == v &&
            m_entries[old].revision == revision && revision != 0) {
            entries[i] = std::move(m_entries[old]);
            entries[i].groupSlot = GroupSlot(all[i], entries[i].group);
            continue;
        }
        MakeEntry(all[i], revision, entries[i]);
    }
    m_entries.swap(entries);
    m_epoch = epoch;
    m_textEpoch = textEpoch;
    m_settings = settings;
    m_built = true;
}

bool CVehicleSearchIndex::Update(const CVehicleBaseData& store, const Epoch& epoch) {
    const Settings settings = CurrentSettings();
    const uint64_t now = ReadEpoch(epoch);
    if (now == kBusy) return false;
    const uint64_t textEpoch = CVehicleBase::GetTextEpoch();
    if (!m_built || m_epoch != now || !(m_settings == settings)) {
        Rebuild(store, now, textEpoch, settings);
        return ReadEpoch(epoch) == now;
    }
    if (m_textEpoch == textEpoch) return true;
    // Something changed somewhere: the entries whose vehicle's revision moved are
    // made again, each under a handle taken while the epoch is known to hold.
    std::vector<CVehicleFunc> held;
    {
        CAutoLock lock(epoch.lock);
        if (*epoch.running > 0 || *epoch.value != m_epoch) return false;
        held.reserve(m_entries.size());
        for (const Entry& e : m_entries) held.emplace_back(e.vehicle);
    }
    for (size_t i = 0; i < held.size(); ++i) {
        const uint64_t revision = held[i].GetData()->GetTextRevision();
        if (revision != m_entries[i].revision) MakeEntry(held[i], revision, m_entries[i]);
    }
    m_textEpoch = textEpoch;
    return true;
}

void CVehicleSearchIndex::Clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_groups.clear();
    m_groupSlots.clear();
    m_built = false;
}

void CVehicleSearchIndex::Refresh(const CVehicleBaseData& store, const Epoch& epoch) {
    for (int i = 0; i < kAttempts && !Update(store, epoch); ++i) {
    }
}

template <class Match>
bool CVehicleSearchIndex::Scan(const Epoch& epoch, const std::vector<uint8_t>& groupPass, int limit, Match match,
                               Matches& out) {
    out.clear();
    std::unordered_set<std::string_view> numbers;
    CAutoLock lock(epoch.lock);
    if (*epoch.running > 0 || *epoch.value != m_epoch) return false;
    for (const Entry& e : m_entries) {
        if (limit > 0 && numbers.size() >= static_cast<size_t>(limit)) break;
        if (!match(e, groupPass[e.groupSlot] != 0)) continue;
        // A number held by two vehicles is listed once, for the lower id.
        if (numbers.insert(e.number).second) out.emplace_back(e.number, CVehicleFunc(e.vehicle));
    }
    return true;
}

bool CVehicleSearchIndex::SearchText(const CVehicleBaseData& store, const Epoch& epoch, const std::wstring& lower,
                                     int limit, Matches& out) {
    // Ids 4, 8, 23, 44 and 45 compare the text as a C string; the group texts
    // compare it whole. An empty text, or one that is empty as a C string (the
    // first property test then passes), matches every vehicle.
    const std::wstring_view needle = AsCString(lower);
    const bool all = lower.empty() || needle.empty();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!Update(store, epoch)) continue;
        std::vector<uint8_t> groupPass(m_groups.size());
        for (size_t i = 0; i < m_groups.size(); ++i)
            groupPass[i] = m_groups[i].company.find(lower) != std::wstring::npos ||
                           m_groups[i].name.find(lower) != std::wstring::npos;
        auto match = [&](const Entry& e, bool groupHit) {
            if (all || groupHit) return true;
            // The fields before id 1, each ended by L'\0', so no match spans two.
            return std::wstring_view(e.key.data(), e.starts[kId1]).find(needle) != std::wstring_view::npos;
        };
        if (Scan(epoch, groupPass, limit, match, out)) return true;
    }
    return false;
}

bool CVehicleSearchIndex::SearchFields(const CVehicleBaseData& store, const Epoch& epoch, const Fields& f,
                                       int limit, Matches& out) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!Update(store, epoch)) continue;
        std::vector<uint8_t> groupPass(m_groups.size());
        for (size_t i = 0; i < m_groups.size(); ++i)
            groupPass[i] = Contains(m_groups[i].company, f.t3) && Contains(m_groups[i].name, f.t5);
        const Field fourth = f.t4IsId23 ? kId23 : kId1;
        auto match = [&](const Entry& e, bool groupHit) {
            return Contains(FieldOf(e, kId4), f.t1) && Contains(FieldOf(e, kId8), f.t2) && groupHit &&
                   Contains(FieldOf(e, fourth), f.t4) && Contains(FieldOf(e, kId44), f.t6) &&
                   Contains(FieldOf(e, kId45), f.t7);
        };
        if (Scan(epoch, groupPass, limit, match, out)) return true;
    }
    return false;
}
