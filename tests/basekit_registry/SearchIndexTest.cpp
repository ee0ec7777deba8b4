// The vehicle searches against a plain walk of the registry written from their
// rules (ascending id, the property tests of CVehicleFunc, first of each vehicle
// number, the limit, then number order), over a randomised fleet that changes by
// merges (removals, renames, moved and renamed groups), by edits of stored
// vehicles and devices between merges, and by a change of the server version.
// The searches answer from a kept index; every answer must be the walk's.
#include <algorithm>
#include <cwctype>
#include <map>
#include <random>

#include "RegistryFixture.h"
#include "platform/core/Codec.h"

namespace regtest {
namespace {

class SearchIndexTest : public RegistryTest {};

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::vector<CVehicleFunc> StoreInIdOrder() {
    CVehicleBase** all = nullptr;
    int count = 0;
    Registry()->GetAllVehiIDMap(&all, count);
    std::vector<CVehicleFunc> out(all, all + count);
    BASEKIT_Release(all);
    return out;
}

// The walk, one text: any of ids 4, 8, 31, 32, 23, 44, 45 contains the text.
std::vector<int> WalkText(const std::wstring& text, int limit) {
    const std::wstring lower = Lower(text);
    std::map<std::string, int> result;
    for (const CVehicleFunc& v : StoreInIdOrder()) {
        if (limit > 0 && result.size() >= static_cast<size_t>(limit)) break;
        bool hit = lower.empty();
        for (int id : {4, 8, 31, 32, 23, 44, 45}) {
            if (hit) break;
            hit = id == 31 || id == 32 ? Lower(v.GetDevStr(id)).find(lower) != std::wstring::npos
                                       : v.IsExistLowerStr(lower.c_str(), id, 0) != 0;
        }
        if (hit) result.try_emplace(v.GetData()->GetVehicleIDNOForChar(), v.GetID());
    }
    std::vector<int> ids;
    for (const auto& [number, id] : result) ids.push_back(id);
    return ids;
}

// The walk, seven fields (t4 in id 23 when item 144 is set, else id 1).
std::vector<int> WalkFields(const std::vector<std::wstring>& t, int limit) {
    const int idOf4 = model::ReadIniInt(144) != 0 ? 23 : 1;
    const std::pair<int, int> order[] = {{0, 4}, {1, 8}, {2, 31}, {4, 32}, {3, idOf4}, {5, 44}, {6, 45}};
    std::map<std::string, int> result;
    for (const CVehicleFunc& v : StoreInIdOrder()) {
        if (limit > 0 && result.size() >= static_cast<size_t>(limit)) break;
        bool hit = true;
        for (const auto& [field, id] : order) {
            const std::wstring lower = Lower(t[static_cast<size_t>(field)]);
            if (lower.empty()) continue;
            hit = Lower(v.GetDevStr(id)).find(lower) != std::wstring::npos;
            if (!hit) break;
        }
        if (hit) result.try_emplace(v.GetData()->GetVehicleIDNOForChar(), v.GetID());
    }
    std::vector<int> ids;
    for (const auto& [number, id] : result) ids.push_back(id);
    return ids;
}

std::vector<int> SearchText(const std::wstring& text, int limit) {
    CVehicleBase** out = nullptr;
    int count = limit;
    Registry()->SearchDevice(text, &out, count);
    return IdsOf(out, count);
}

std::vector<int> SearchFields(const std::vector<std::wstring>& t, int limit) {
    CVehicleBase** out = nullptr;
    int count = limit;
    Registry()->SearchDevice(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                             t[6].c_str(), &out, count);
    return IdsOf(out, count);
}

std::string Word(std::mt19937& rng, const char* alphabet, int length) {
    std::string s;
    const size_t n = std::strlen(alphabet);
    for (int i = 0; i < length; ++i) s.push_back(alphabet[rng() % n]);
    return s;
}

// One version of the server's lists: groups (companies and their subgroups) and
// vehicles with one or two devices, numbers that repeat, mixed case, long names.
void Build(Lists& l, std::mt19937& rng, int version) {
    for (int g = 1; g <= 12; ++g) {
        if (version == 1 && g == 12) continue;  // a group the second version drops
        const std::string name = (version == 1 && g % 4 == 0 ? "Renamed" : "Fleet") + Word(rng, "AbCd", 2);
        l.Group(g, g > 3 ? 1 + g % 3 : 0, name, g > 3 ? 2 : 1);
    }
    int devId = 1;
    for (int v = 1; v <= 400; ++v) {
        if (version == 1 && v % 9 == 0) continue;  // removed
        std::string number = "Car" + Word(rng, "aBcD01", 3);
        if (v % 37 == 0) number = "CarSame";  // one number held by several vehicles
        const int group = version == 1 && v % 5 == 0 ? 1 + (v + 7) % 14 : 1 + v % 13;  // 13, 14: unknown groups
        CVehicleBase* vehicle = l.Vehicle(v, number, group);
        if (v % 6 == 0)
            Lists::Edit(vehicle, [&](_tagGPSDevInfo& info) { SetText(info.VehiName, sizeof(info.VehiName), "Named" + Word(rng, "pq", 2)); });
        if (v % 11 == 0)
            Lists::Edit(vehicle, [&](_tagGPSDevInfo& info) { SetText(info.LongName, sizeof(info.LongName), "Long" + Word(rng, "xyZ", 4)); });
        for (int k = 0; k < 1 + v % 2; ++k, ++devId) {
            Lists::AddDevice(vehicle, {devId, "Dev" + Word(rng, "0123eF", 4), v % 3 == 0});
            if (v % 4 == 0) {
                CDevBase* d = vehicle->GetDevList().back();
                _tagGPSVehiDevRelation rec = *d->GetDevRelationInfo();
                SetText(rec.Sim, sizeof(rec.Sim), "139" + Word(rng, "0123456789", 5));
                d->SetDevRelationInfo(&rec);
            }
        }
    }
    for (int v = 401; version == 1 && v <= 440; ++v) l.Vehicle(v, "New" + Word(rng, "ab", 3), 2, {{devId++, "Dx"}});
}

// Edits of stored vehicles and devices between merges (what the host and the
// status feed do through handles).
void EditStored(std::mt19937& rng) {
    for (int id = 3; id <= 400; id += 7) {
        CVehicleFunc v = Registry()->FindVehicleByID(id);
        if (!v.IsValid()) continue;
        switch (rng() % 5) {
        case 0: v.SetVehicleLongStr(54, ("Plate" + Word(rng, "QrS", 3)).c_str()); break;
        case 1:
            v.SetVehicleLongStr(1001 + static_cast<int>(rng() % 4), ("Kit" + Word(rng, "mn", 3)).c_str());
            v.SetVehicleLongStr(1005 + static_cast<int>(rng() % 4), ("Box" + Word(rng, "mn", 3)).c_str());
            v.SetInstallFlag(0xF);
            break;
        case 2: v.SetGroup(1 + static_cast<int>(rng() % 14)); break;
        case 3: {
            CDevFunc d = v.GetDevInfo(1);
            if (!d.IsValid()) break;
            _tagGPSVehiDevRelation rec = *d.GetData()->GetDevRelationInfo();
            SetText(rec.Sim, sizeof(rec.Sim), "177" + Word(rng, "0123456789", 5));
            d.GetData()->SetDevRelationInfo(&rec);
            break;
        }
        default: v.SetInstallFlag(0); break;
        }
    }
}

// Texts to look for: pieces of what the fleet shows, plus misses and edge texts.
std::vector<std::wstring> Queries(std::mt19937& rng) {
    std::vector<std::wstring> q = {L"", L"car", L"CAR", L"carsame", L"dev", L"fleet", L"renamed", L"long",
                                   L"139", L"177", L"plate", L"kit", L"box", L"new", L"(", L",", L"zzz"};
    const std::vector<CVehicleFunc> all = StoreInIdOrder();
    for (int i = 0; i < 25 && !all.empty(); ++i) {
        const CVehicleFunc& v = all[rng() % all.size()];
        const int ids[] = {4, 8, 23, 31, 32, 44, 45, 1};
        const std::wstring text = v.GetDevStr(ids[rng() % 8]);
        if (text.size() < 2) continue;
        const size_t at = rng() % (text.size() - 1);
        q.push_back(text.substr(at, 1 + rng() % std::min<size_t>(5, text.size() - at)));
    }
    return q;
}

void ExpectSameAnswers(std::mt19937& rng, const char* stage) {
    SCOPED_TRACE(stage);
    const std::vector<std::wstring> queries = Queries(rng);
    for (const std::wstring& q : queries)
        for (int limit : {0, 1, 5, 40}) {
            ASSERT_EQ(SearchText(q, limit), WalkText(q, limit))
                << "text '" << platform::WideToUtf8(q) << "' limit " << limit;
        }
    for (int round = 0; round < 30; ++round) {
        std::vector<std::wstring> t(7);
        for (int k = 0; k < 2; ++k) t[rng() % 7] = queries[rng() % queries.size()];
        for (int limit : {0, 3}) {
            ASSERT_EQ(SearchFields(t, limit), WalkFields(t, limit)) << "round " << round << " limit " << limit;
        }
    }
}

TEST_F(SearchIndexTest, AnswersEqualAWalkAcrossMergesEditsAndSettings) {
    std::mt19937 rng(20261227);
    Lists first, second, third;
    Build(first, rng, 0);
    MergeNormal(first);
    ExpectSameAnswers(rng, "first merge");

    EditStored(rng);
    ExpectSameAnswers(rng, "stored vehicles and devices edited");

    Build(second, rng, 1);
    MergeNormal(second);
    ExpectSameAnswers(rng, "second merge: removals, renames, moves");

    EditStored(rng);
    modelsettings::SetConfigItem(144, 1);
    ExpectSameAnswers(rng, "edited again, item 144 on");

    modelsettings::SetServer(true, false);  // names read the record's name and long name
    ExpectSameAnswers(rng, "server version changed");
    modelsettings::SetVersionBit(3, true);  // the name with devices shows the device numbers alone
    ExpectSameAnswers(rng, "version bit 3 set");

    // Back to the first version: the dropped vehicles return, the new ones leave.
    Build(third, rng, 0);
    MergeNormal(third);
    ExpectSameAnswers(rng, "third merge");
}

}  // namespace
}  // namespace regtest
