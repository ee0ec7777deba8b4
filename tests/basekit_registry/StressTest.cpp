// Merges of two list versions on one thread while readers use the registry on
// four others and a fifth feeds running states. Run under the sanitizers, this
// shows that no reader ever touches a freed object and that the locks do not
// deadlock. Seconds: FLEET_REGISTRY_STRESS_SECONDS (default 2).
#include <atomic>
#include <chrono>
#include <thread>

#include "RegistryFixture.h"

namespace regtest {
namespace {

class StressTest : public RegistryTest {};

constexpr int kFleet = 2000;

// Version 0: vehicles 1..kFleet; version 1 drops every tenth, renames every
// seventh, moves every fifth to another group and adds kFleet/10 new vehicles.
void Build(Lists& l, int version) {
    for (int g = 1; g <= 20; ++g) l.Group(g, g > 4 ? 1 + g % 4 : 0, "G" + std::to_string(g), g > 4 ? 2 : 1);
    for (int v = 1; v <= kFleet; ++v) {
        if (version == 1 && v % 10 == 0) continue;
        std::string idno = "V" + std::to_string(v);
        if (version == 1 && v % 7 == 0) idno += "-r";
        const int group = 1 + (version == 1 && v % 5 == 0 ? (v + 3) % 20 : v % 20);
        l.Vehicle(v, idno, group, {{v, "D" + std::to_string(v), v % 3 == 0, T(2026, 6, 15, 8)}});
    }
    if (version == 1)
        for (int v = kFleet + 1; v <= kFleet + kFleet / 10; ++v)
            l.Vehicle(v, "V" + std::to_string(v), 5, {{v, "D" + std::to_string(v)}});
}

TEST_F(StressTest, MergesAgainstReaders) {
    double seconds = 2;
    if (const char* s = std::getenv("FLEET_REGISTRY_STRESS_SECONDS")) seconds = std::atof(s);
    Lists first;
    Build(first, 0);
    MergeNormal(first);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto* r = Registry();
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // finders, and reading what the handles hold
        unsigned n = 0;
        while (!stop) {
            const int id = 1 + static_cast<int>(n++ % (kFleet + kFleet / 10));
            CVehicleFunc v = r->FindVehicleByID(id);
            if (v.IsValid()) {
                (void)v.GetData()->GetVehiName();
                (void)v.GetDevStr(23);
            }
            CDevFunc d = r->FindDvsDeviceByIDNO(("D" + std::to_string(id)).c_str());
            if (d.IsValid()) (void)d.GetData()->GetVehicleName();
            CVehicleFunc owner = r->FindVechicleFromDevID(id);
            if (owner.IsValid()) (void)owner.GetData()->GetCompanyName();
            ++reads;
        }
    });
    threads.emplace_back([&] {  // filtered lists
        while (!stop) {
            CVehicleBase** out = nullptr;
            int count = 0;
            r->GetAllVehiMap(&out, count, 0x11, 0x1111, 0xFFF);
            BASEKIT_Release(out);
            r->GetGroupAllDevID(1 + static_cast<int>(reads % 4), &out, count, -1, -1, -1);
            BASEKIT_Release(out);
            ++reads;
        }
    });
    threads.emplace_back([&] {  // searches
        while (!stop) {
            CVehicleBase** out = nullptr;
            int count = 0;
            r->SearchDevice(L"v1", &out, count);
            BASEKIT_Release(out);
            ++reads;
        }
    });
    threads.emplace_back([&] {  // statistics, counts and the change list
        while (!stop) {
            _tagStatusStatistics_S st;
            r->GetStaticsInfo(&st);
            (void)r->GetCount(2);
            _tagChangeInfo_S* changes = nullptr;
            int count = 0;
            if (r->GetChangeInfo(&changes, count)) BASEKIT_Release(changes);
            ++reads;
        }
    });
    threads.emplace_back([&] {  // running states, as the subscription delivers them
        unsigned n = 0;
        while (!stop) {
            const int id = 1 + static_cast<int>(n++ % kFleet);
            const std::string dev = "D" + std::to_string(id);
            CVehicleFunc v = r->FindVehicleFromDev(dev.c_str());
            if (!v.IsValid()) continue;
            _GPSVehicleState s;
            std::memset(&s, 0, sizeof(s));
            SetText(s.DevIDNO, sizeof(s.DevIDNO), dev);
            s.Gps.Time = T(2026, 6, 15, 9, static_cast<int>(n % 60));
            v.UpdateVehiRunning(&s, 0);
        }
    });

    int merges = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Each download brings new objects, as the host's does (the registry keeps
        // the ones it takes and updates its own in place from the others).
        Lists l;
        Build(l, ++merges % 2);
        MergeNormal(l);
    }
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_GT(merges, 1);
    EXPECT_GT(reads.load(), 0);
    // The store matches the last version merged.
    EXPECT_EQ(r->GetVehicleNum(), kFleet);  // both versions hold kFleet vehicles
    EXPECT_EQ(r->FindVehicleByID(10).IsValid(), merges % 2 == 0);
    EXPECT_EQ(r->FindVehicleByIDNO("V7-r").IsValid(), merges % 2 == 1);
}

}  // namespace
}  // namespace regtest
