// The device tree at fleet scale: FillCtrlVehicleInfo of 100,000 vehicles in 5,000
// groups (50 top groups of 99 groups each, 20 vehicles per group, a third online)
// against inserting the same 105,001 items, text only, into the same kind of
// QTreeWidget (fill_ms, plain_ms, ratio = fill_ms / plain_ms, both in every
// iteration); and updating the icons of 10,000 vehicles after a burst of one status
// record each (update_ms: the records applied, then each vehicle's item found in the
// tree index and given its new icon).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>

#include "basekit/foundation/core/HostCallbacks.h"
#include "bench/common/QtBenchMain.h"
#include "basekit/model/Factory.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeCtrl.h"

namespace {

// Loads a synthetic fleet into the registry once, then measures filling a tree from it and
// refreshing icons after a burst of records. GroupOf and ParentOf define the hierarchy for both
// the registry and the plain QTreeWidget, which keeps the two trees the same shape. LoadFleet must
// run before a fill, and a fill before the icon update, which looks up items already in the tree.
constexpr int kTopGroups = 50;
constexpr int kGroups = 5000;
constexpr int kVehicles = 100000;
constexpr int kBurst = 10000;

using fleet_bench::Clock;
using fleet_bench::Ms;

// Ids start at 1 and wrap: vehicles 1 and 5001 both land in group 1, vehicle 5000 in group 5000,
// giving 20 vehicles per group.
int GroupOf(int vehicle) { return 1 + (vehicle - 1) % kGroups; }
// Returns 0 for the top groups. Group 51 goes under 1 and group 5000 under 50, so a parent's id is
// always lower than its child's; PlainInsert relies on that.
int ParentOf(int group) { return group <= kTopGroups ? 0 : 1 + (group - 1) % kTopGroups; }

// The device number must be formatted as in LoadFleet, because the burst finds vehicles by it. The
// time is the same in each record; only status and position vary.
_GPSVehicleState Running(int vehicle, uint32_t status) {
    _GPSVehicleState s{};
    std::snprintf(s.DevIDNO, sizeof(s.DevIDNO), "D%06d", vehicle);
    s.Gps.Time.Year = 26;
    s.Gps.Time.Month = 6;
    s.Gps.Time.Day = 15;
    s.Gps.Time.Hour = 12;
    s.Gps.Status1 = status;
    s.Gps.Longitude = 114000000 + vehicle;
    s.Gps.Latitude = 22000000;
    return s;
}

void LoadFleet() {
    // Both benchmarks call this function, and the flag keeps the second from building the fleet
    // again.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    CFactory* f = CFactory::GetInstance();
    std::vector<CDevGroup*> groups;
    for (int g = 1; g <= kGroups; ++g) {
        CDevGroup* group = f->CreateGroupObject();
        _tagGPSDEVGroup rec{};
        rec.GroupID = g;
        rec.ParentID = ParentOf(g);
        rec.Level = g <= kTopGroups ? 1 : 2;
        std::snprintf(rec.GroupName, sizeof(rec.GroupName), "Group %04d", g);
        group->SetGroupInfo(&rec);
        groups.push_back(group);
    }
    std::vector<CVehicleBase*> vehicles;
    for (int i = 1; i <= kVehicles; ++i) {
        CVehicleBase* v = f->CreateVehicleObject();
        _tagGPSDevInfo info{};
        info.VehiID = i;
        std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "V%06d", i);
        std::snprintf(info.VehiName, sizeof(info.VehiName), "Vehicle %06d", i);
        info.LayoutKind = 1 + i % 2;
        info.ChnCount = 4;
        info.Byte105 = static_cast<uint8_t>(1 + i % 5);
        info.GroupID = GroupOf(i);
        v->SetDevInfo(&info);
        _tagGPSVehiDevRelation rec{};
        rec.DevID = i;
        std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%06d", i);
        std::memcpy(rec.ChnList, "1,2,3,4", 7);
        rec.DevKind = 1;
        rec.MainFlag = 1;
        // Ids divisible by 3 are online, 33,333 in all; the loop at the end and the burst step
        // through the same ids.
        rec.Online = i % 3 == 0;
        rec.Capability = 0xFFFF;
        CDevBase* d = f->CreateDeviceObject(1);
        d->SetDevRelationInfo(&rec);
        d->SetDevVehicleHandle(v);
        v->AddDevice(d);
        vehicles.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.data(), kVehicles, groups.data(), kGroups);
    // The objects go back to the factory only after the registry call that reads them. From here
    // on vehicles are reached through registry lookups, not these pointers.
    for (CVehicleBase* v : vehicles) f->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) f->DeleteGroupObject(g);
    for (int i = 3; i <= kVehicles; i += 3) {
        const _GPSVehicleState s = Running(i, 1u);
        CVehicleBaseMgr::GetInstance()->FindVehicleByID(i).UpdateVehiRunning(&s, 0);
    }
}

platform::ui::ImageList& Images() {
    // Static because the trees are given its address; it has to outlive them. It is filled on the
    // first call and reused while it holds images.
    static platform::ui::ImageList list;
    if (list.GetImageCount() == 0) CMgrDevImg::GetInstance()->InitDevStateImgList(list, 0);
    return list;
}

_tagFillTreeParamEx_S Param(platform::ui::TreeCtrl* tree) {
    _tagFillTreeParamEx_S p{};
    p.pTreeCtrl = tree;
    std::wcsncpy(p.szRootName, L"Fleet", 63);
    p.nShowVehicle = 1;
    // The plain side inserts every vehicle, so a filter that left some out here would make the
    // comparison uneven.
    p.nFilterOnline = -1;
    p.nFilterKind = -1;
    p.nFilterStatus = -1;
    return p;
}

// The same shape as the fill: root, groups, vehicles, text only, one item at a time.
void PlainInsert(QTreeWidget& plain) {
    plain.setUpdatesEnabled(false);
    // Deletes the items of the previous iteration, so from the second one on that cost is part of
    // the plain time.
    plain.clear();
    auto* root = new QTreeWidgetItem(QStringList(QStringLiteral("Fleet")));
    // The tree takes ownership of the root, and each parent of its children, so nothing is deleted
    // by hand.
    plain.addTopLevelItem(root);
    // One extra slot lets group ids index directly; slot 0 stays unused.
    std::vector<QTreeWidgetItem*> groupItems(kGroups + 1, nullptr);
    for (int g = 1; g <= kGroups; ++g) {
        auto* item = new QTreeWidgetItem(QStringList(QString::asprintf("Group %04d", g)));
        // The parent's item already exists, because groups are created in id order and parents
        // have lower ids.
        QTreeWidgetItem* parent = ParentOf(g) ? groupItems[static_cast<size_t>(ParentOf(g))] : root;
        parent->addChild(item);
        groupItems[static_cast<size_t>(g)] = item;
    }
    for (int i = 1; i <= kVehicles; ++i)
        groupItems[static_cast<size_t>(GroupOf(i))]->addChild(
            new QTreeWidgetItem(QStringList(QString::asprintf("Vehicle %06d", i))));
    plain.setUpdatesEnabled(true);
}

void BM_FillAgainstPlainInsert(benchmark::State& state) {
    LoadFleet();
    // Lives across iterations, like the plain tree, so later fills start with a tree that is
    // already populated.
    platform::ui::TreeCtrl tree;
    tree.SetImageList(&Images());
    QTreeWidget plain;
    double fill = 0, base = 0;
    int items = 0;
    for (auto _ : state) {
        _tagFillTreeParamEx_S p = Param(&tree);
        const auto t0 = Clock::now();
        FillCtrlVehicleInfo(&p);
        // Ends the fill and starts the plain insert, so nothing between the two goes unmeasured.
        const auto t1 = Clock::now();
        PlainInsert(plain);
        const auto t2 = Clock::now();
        fill += Ms(t0, t1);
        base += Ms(t1, t2);
        // Read after the last clock reading, outside both times. A complete fill gives 1 + 5,000 +
        // 100,000 = 105,001 items.
        items = tree.GetCount();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_ms"] = fill / n;
    state.counters["plain_ms"] = base / n;
    // Both totals cover the same iterations, so their ratio equals that of the averages.
    state.counters["ratio"] = fill / base;
    state.counters["items"] = items;
}
BENCHMARK(BM_FillAgainstPlainInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IconUpdateAfterBurst(benchmark::State& state) {
    LoadFleet();
    platform::ui::TreeCtrl tree;
    tree.SetImageList(&Images());
    _tagFillTreeParamEx_S p = Param(&tree);
    // Done once before timing, so the loop measures updates to existing items only.
    FillCtrlVehicleInfo(&p);
    CVehicleBaseMgr* registry = CVehicleBaseMgr::GetInstance();
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    double total = 0;
    uint32_t flip = 0;
    for (auto _ : state) {
        // Toggles bit 13, so the status alternates between 0x2003 and 0x0003 and no burst repeats
        // the previous one.
        flip ^= 1u << 13;  // parked, then moving again
        const auto t0 = Clock::now();
        // Steps through online vehicles 3, 6, up to 30,000, well inside the fleet.
        for (int i = 3, n = 0; n < kBurst; i += 3, ++n) {
            const _GPSVehicleState s = Running(i, 1u | 2u | flip);
            registry->FindVehicleFromDev(s.DevIDNO).UpdateVehiRunning(&s, 0);
        }
        // A separate pass, so all records are applied before the first icon is chosen; it must
        // visit the same ids as the loop above.
        for (int i = 3, n = 0; n < kBurst; i += 3, ++n) {
            CVehicleFunc v = registry->FindVehicleByID(i);
            const int icon = CMgrDevImg::GetInstance()->GetVehiIcon(v.GetData());
            tree.SetItemImage(index->FindVehicleItem(&tree, i), icon, icon);
        }
        // The time includes building the records, with their formatted device numbers, as well as
        // the lookups.
        total += Ms(t0, Clock::now());
    }
    state.counters["update_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IconUpdateAfterBurst)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The benchmarks create widgets, which need a QApplication, so they run through the shared main
// body that sets one up first.
int main(int argc, char** argv) { return fleet_bench::RunOffscreenBenchmarks(argc, argv); }
