// The registry's flat id table against std::map under random inserts and
// removals: dense ids, ids with a common stride (which pile onto few slots
// unless spread) and negative ids, so removals shift whole probe runs back; and
// the same with pointer keys spaced like the allocations of tree items. And the
// guarded table's finders against an owner that grows, empties and refills it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "basekit/model/Factory.h"
#include "basekit/model/FlatIdMap.h"
#include "basekit/model/VehicleFunc.h"

namespace {

template <class K, class Key>
void AgreesWithAnOrderedMap(Key key) {
    std::mt19937 rng(7);
    FlatIdMap<int, K> flat;
    std::map<K, int> ref;
    for (int step = 0; step < 40000; ++step) {
        const K id = key(rng());
        const unsigned op = rng() % 3;
        if (op < 2) {
            ASSERT_EQ(flat.emplace(id, step), ref.emplace(id, step).second) << "insert " << id;
        } else {
            ASSERT_EQ(flat.erase(id), ref.erase(id) == 1) << "erase " << id;
        }
        const K probe = key(rng());
        const int* found = flat.find(probe);
        auto it = ref.find(probe);
        ASSERT_EQ(found != nullptr, it != ref.end()) << "find " << probe;
        if (found) ASSERT_EQ(*found, it->second);
    }
    ASSERT_EQ(flat.size(), ref.size());
    size_t seen = 0;
    flat.ForEach([&](K id, int value) {
        ++seen;
        auto it = ref.find(id);
        ASSERT_NE(it, ref.end());
        EXPECT_EQ(value, it->second);
    });
    EXPECT_EQ(seen, ref.size());
    flat.clear();
    EXPECT_EQ(flat.find(key(1)), nullptr);
}

TEST(FlatIdMapTest, AgreesWithAnOrderedMapUnderRandomChanges) {
    const struct {
        const char* name;
        int (*id)(unsigned);
    } kinds[] = {
        {"dense", [](unsigned r) { return static_cast<int>(r % 3000); }},
        {"stride 4096", [](unsigned r) { return static_cast<int>(r % 500) * 4096; }},
        {"negative and large", [](unsigned r) { return static_cast<int>(r >> 1) - (1 << 30); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        AgreesWithAnOrderedMap<int>(kind.id);
    }
    SCOPED_TRACE("pointers 64 bytes apart");
    static char block[3000 * 64];
    AgreesWithAnOrderedMap<const char*>([](unsigned r) -> const char* { return block + (r % 3000) * 64; });
}

}  // namespace

namespace {

// Finders take handles on vehicles while the owner enters them one by one (the
// table grows and rehashes under them), then erases each and lets its reference
// go, as a merge does. A handle must hold the vehicle it found, whole, until it is
// let go; every vehicle is destroyed once, by whoever lets go last.
TEST(GuardedIdMapTest, FindersHoldVehiclesWhileTheOwnerGrowsAndEmptiesTheTable) {
    constexpr int kIds = 3000;
    constexpr int kRounds = 20;
    const long before = CFactory::LiveObjects(CFactory::kVehicle);
    GuardedIdMap<CVehicleBase*> table;
    std::atomic<bool> stop{false};
    std::atomic<long> held{0}, wrong{0};
    std::vector<std::thread> finders;
    for (int t = 0; t < 3; ++t) {
        finders.emplace_back([&, t] {
            std::mt19937 rng(t);
            while (!stop.load()) {
                const int id = 1 + static_cast<int>(rng() % kIds);
                CVehicleFunc v = table.Hold<CVehicleFunc>(id);
                if (!v.IsValid()) continue;
                ++held;
                if (v.GetID() != id || v.GetData()->GetRefCount() < 1) ++wrong;
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        std::vector<CVehicleBase*> made;
        for (int id = 1; id <= kIds; ++id) {
            CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
            _tagGPSDevInfo info{};
            info.VehiID = id;
            v->SetDevInfo(&info);
            ASSERT_TRUE(table.emplace(id, v));
            made.push_back(v);
        }
        EXPECT_FALSE(table.emplace(1, made.back()));  // an id already present keeps its vehicle
        for (CVehicleBase* v : made) {
            ASSERT_TRUE(table.erase(v->GetID()));
            CFactory::GetInstance()->DeleteVehicleObject(v);
        }
        EXPECT_TRUE(table.empty());
    }
    stop = true;
    for (auto& f : finders) f.join();
    EXPECT_GT(held.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kVehicle), before);
}

}  // namespace
