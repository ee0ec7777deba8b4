// A fleet of the host's size: 100,000 vehicles with 150,000 devices in 5,000 groups
// of three levels, merged into the empty normal store and then reloaded.
#include <chrono>

#include "RegistryFixture.h"

namespace regtest {
namespace {

class ScaleTest : public RegistryTest {};

std::string Key(const char* prefix, int n) { return prefix + std::to_string(n); }

TEST_F(ScaleTest, FullFleetIsFoundByEveryKey) {
    constexpr int kVehicles = 100000;
    constexpr int kGroups = 5000;
    Lists l;
    l.Group(1, 0, "Root", 1);
    for (int g = 2; g <= 100; ++g) l.Group(g, 1, Key("Region ", g), 2);
    // The remainder is 0 to 98, so parents run from 2 to 100 and every depot hangs under a region:
    // depot 101 goes under 4.
    for (int g = 101; g <= kGroups; ++g) l.Group(g, 2 + g % 99, Key("Depot ", g), 3);
    int devId = 1;
    for (int v = 1; v <= kVehicles; ++v) {
        // Gives groups 101 to 5000, so vehicles sit only on the third level.
        CVehicleBase* vehicle = l.Vehicle(v, Key("V", v), 101 + v % (kGroups - 100));
        Lists::AddDevice(vehicle, {devId, Key("D", devId)});
        ++devId;
        if (v % 2 == 0) {
            Lists::AddDevice(vehicle, {devId, Key("D", devId)});
            ++devId;
        }
    }
    // One device for each vehicle and a second for each even one: 100,000 + 50,000.
    ASSERT_EQ(devId - 1, 150000);
    MergeNormal(l);
    auto* r = Registry();
    ASSERT_EQ(r->GetVehicleNum(), kVehicles);
    EXPECT_EQ(r->GetCount(6), 150000);
    int found = 0;
    devId = 1;
    for (int v = 1; v <= kVehicles; ++v) {
        CVehicleBase* byId = r->FindVehicleByID(v).GetData();
        const std::string dev = Key("D", devId);
        // The null test comes first because lookups that all failed would otherwise agree with
        // each other.
        const bool ok = byId != nullptr && r->FindVehicleByIDNO(Key("V", v).c_str()).GetData() == byId &&
                        r->FindVehicleFromDev(dev.c_str()).GetData() == byId &&
                        r->FindVechicleFromDevID(devId).GetData() == byId &&
                        r->FindDvsDeviceByIDNO(dev.c_str()).GetID() == devId;
        found += ok ? 1 : 0;
        // Steps to the first device of the next vehicle, as numbered above: vehicle 1 has device
        // 1, vehicle 2 has 2 and 3, vehicle 3 has 4. Second devices are not looked up.
        devId += v % 2 == 0 ? 2 : 1;
    }
    EXPECT_EQ(found, kVehicles);
    CVehicleBase** out = nullptr;
    int count = 0;
    // Group 1 holds no vehicle itself, so the full count proves that the call goes down through
    // both lower levels.
    r->GetGroupAllDevID(1, &out, count, -1, -1, -1);
    EXPECT_EQ(count, kVehicles);
    BASEKIT_Release(out);
    CDevGroup** groups = nullptr;
    EXPECT_EQ(r->GetGroup(&groups, count), kGroups);
    BASEKIT_Release(groups);

    // A reload of the same lists changes nothing.
    MergeNormal(l);
    _tagChangeInfo_S* changes = nullptr;
    // The call succeeds with an empty list, which differs from a failed call.
    EXPECT_EQ(r->GetChangeInfo(&changes, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r->GetVehicleNum(), kVehicles);
}

}  // namespace
}  // namespace regtest
