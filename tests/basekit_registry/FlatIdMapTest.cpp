// The registry's flat id table against std::map under random inserts and
// removals: dense ids, ids with a common stride (which pile onto few slots
// unless spread) and negative ids, so removals shift whole probe runs back; and
// the same with pointer keys spaced like the allocations of tree items.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "basekit/model/FlatIdMap.h"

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
