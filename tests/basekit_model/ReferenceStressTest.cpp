// References under contention: handles copied, assigned and destroyed on eight
// threads while another thread empties and refills the vehicle's device list and
// samples keep arriving. Every object must be destroyed exactly once.
#include <atomic>
#include <thread>
#include <vector>

#include "ModelFixture.h"

using namespace modeltest;

namespace {
std::atomic<long> g_devicesDestroyed{0};
std::atomic<long> g_vehiclesDestroyed{0};
void CountDestroyed(const void*, int kind) {
    if (kind == CFactory::kDevice) ++g_devicesDestroyed;
    if (kind == CFactory::kVehicle) ++g_vehiclesDestroyed;
}
}  // namespace

class ReferenceStressTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_devicesDestroyed = 0;
        g_vehiclesDestroyed = 0;
        CFactory::SetDestroyObserver(&CountDestroyed);
    }
    void TearDown() override {
        // Removed before the base class tears down, so that nothing destroyed there is still
        // counted.
        CFactory::SetDestroyObserver(nullptr);
        ModelTest::TearDown();
    }
};

TEST_F(ReferenceStressTest, HandlesAcrossThreadsWhileDevicesAreReplaced) {
    const long devicesBefore = CFactory::LiveObjects(CFactory::kDevice);
    const long vehiclesBefore = CFactory::LiveObjects(CFactory::kVehicle);
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    std::atomic<long> created{0};
    // Odd ids become type 1 devices named A, even ids type 3 devices named B. AddDevice takes over
    // the factory's first reference: nothing here deletes the device, and its count still reaches
    // zero once the list and the handles let go.
    auto addDevice = [&](int id) {
        CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(id % 2 ? 1 : 3);
        const auto rec = DevRecord(id % 2 ? "A" : "B", id);
        d->SetDevRelationInfo(&rec);
        ++created;
        v->AddDevice(d);
    };
    addDevice(1);
    addDevice(2);

    constexpr int kThreads = 8;
    constexpr int kRounds = 100000;
    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        int id = 3;
        while (!stop.load()) {
            v->ClearDevice();
            addDevice(id++);
            addDevice(id++);
        }
    });
    std::thread sampler([&] {
        int minute = 0;
        while (!stop.load()) {
            // The counter advances the time by one second per sample and wraps after 3600, from
            // 01:59:59 back to 01:00:00; the comparing update can then refuse samples older than
            // the state held.
            auto s = State(minute % 2 ? "A" : "b", T(2026, 6, 15, 1, minute / 60 % 60, minute % 60));
            ++minute;
            v->UpdateVehiRunning(&s, 1);
            _GPSVehicleState copy;
            v->GetVehiRunningCopy(copy);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            CVehicleFunc vh(v);
            for (int i = 0; i < kRounds; ++i) {
                // Neighbouring threads start on different indexes. The replacer may have the list
                // empty or half filled at this moment, so the handle can be empty.
                CDevFunc a = vh.GetDevInfo(VD_BY_INDEX, 1 + (i + t) % 2);
                CDevFunc b(a);
                CDevFunc c;
                c = b;
                c = c;  // self-assignment keeps the device
                b = a.GetData();
                // a, b and c each hold one reference. The list's own may already be gone and other
                // threads may hold more, so 3 is a lower bound.
                if (c.IsValid()) EXPECT_GE(c.GetData()->GetRefCount(), 3);
                CVehicleFunc w(vh);
                w = vh;
                a.ReleaseData();
                (void)c.GetDevInt(DI_ID);
            }
        });
    }
    for (auto& w : workers) w.join();
    // The replacer and sampler are stopped only after the workers finish, and joined before the
    // counts are read, since a running replacer could still change them.
    stop = true;
    replacer.join();
    sampler.join();

    EXPECT_EQ(v->GetRefCount(), 1);
    // A handle keeps its device alive after the list lets go of it.
    CDevFunc kept = v->GetDevByIndex(1);
    v->ClearDevice();
    ASSERT_TRUE(kept.IsValid());
    EXPECT_EQ(kept.GetData()->GetRefCount(), 1);
    kept.ReleaseData();
    CFactory::GetInstance()->DeleteVehicleObject(v);
    EXPECT_EQ(v, nullptr);

    // A leaked device would leave the destroyed count too low, a double destruction would make it
    // too high.
    EXPECT_EQ(g_devicesDestroyed.load(), created.load());
    EXPECT_EQ(g_vehiclesDestroyed.load(), 1);
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kDevice), devicesBefore);
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kVehicle), vehiclesBefore);
}

TEST_F(ReferenceStressTest, LastVehicleHandlesRaceToOneDestruction) {
    for (int round = 0; round < 2000; ++round) {
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        // The temporary handle is copied four times and gone at the end of the statement, leaving
        // five references with the factory's. The delete takes that to four, and each thread then
        // drops its own handle.
        std::vector<CVehicleFunc> handles(4, CVehicleFunc(v));
        CFactory::GetInstance()->DeleteVehicleObject(v);  // only the handles hold it now
        std::vector<std::thread> threads;
        for (auto& h : handles) threads.emplace_back([&h] { h.ReleaseData(); });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(g_vehiclesDestroyed.load(), 2000);
}

TEST_F(ReferenceStressTest, LastReleasesRaceToOneDestruction) {
    for (int round = 0; round < 2000; ++round) {
        CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(1);
        // The same race on devices. The counter starts at 0 in SetUp, so 2000 rounds must give
        // exactly 2000 destructions.
        std::vector<CDevFunc> handles(4, CDevFunc(d));
        CFactory::GetInstance()->DeleteDeviceObject(d);  // only the handles hold it now
        std::vector<std::thread> threads;
        for (auto& h : handles) threads.emplace_back([&h] { h.ReleaseData(); });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(g_devicesDestroyed.load(), 2000);
}
