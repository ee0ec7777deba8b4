// Command windows at fleet scale, on the offscreen platform, over a registry of
// 100,000 vehicles with JT/T 808 terminals in 5,000 groups (a third online):
//   BM_OpenWindow: Dll_CreateWindow, Dll_MoveWindow and CP808_SHOW_WINDOW of a
//     kind-12 window until its tree is filled and the container first painted
//     (open_ms), against inserting the same items, text only, into a plain
//     QTreeWidget and painting it (plain_ms); ratio = open_ms / plain_ms.
//   BM_SearchKeystroke: one typed character in the search box until the
//     filtered list (at most 301 items) is there and open (key_ms), against the
//     registry's search of the same text and filling a plain QComboBox with the
//     same texts (plain_ms); ratio = key_ms / plain_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "basekit/foundation/core/HostCallbacks.h"
#include "bench/common/QtBenchMain.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "termdesk/frame/DlgDevCombobox.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/TermdeskApi.h"
#include "tests/common/SyntheticFleet.h"

namespace {

constexpr int kTopGroups = 50;
constexpr int kGroups = 5000;
constexpr int kVehicles = 100000;

using fleet_bench::Clock;
using fleet_bench::Ms;

fleet_test::SyntheticFleet Fleet() {
    fleet_test::SyntheticFleet fleet;
    fleet.topGroups = kTopGroups;
    fleet.groups = kGroups;
    fleet.vehicles = kVehicles;
    fleet.online = [](int vehicle) { return vehicle % 3 == 0; };
    return fleet;
}

void LoadFleet() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    fleet_test::MergeSyntheticFleet(Fleet());
}

// The same shape as the window's tree: root, groups, vehicles, text only.
void PlainInsert(QTreeWidget& plain) {
    plain.setUpdatesEnabled(false);
    plain.clear();
    auto* root = new QTreeWidgetItem(QStringList(QStringLiteral("All vehicles")));
    plain.addTopLevelItem(root);
    const fleet_test::SyntheticFleet fleet = Fleet();
    std::vector<QTreeWidgetItem*> groupItems(kGroups + 1, nullptr);
    for (int g = 1; g <= kGroups; ++g) {
        auto* item = new QTreeWidgetItem(QStringList(QString::asprintf("Group %04d", g)));
        const int up = fleet.ParentOf(g);
        QTreeWidgetItem* parent = up ? groupItems[static_cast<size_t>(up)] : root;
        parent->addChild(item);
        groupItems[static_cast<size_t>(g)] = item;
    }
    for (int i = 1; i <= kVehicles; ++i)
        groupItems[static_cast<size_t>(fleet.GroupOf(i))]->addChild(
            new QTreeWidgetItem(QStringList(QString::asprintf("Vehicle %06d", i))));
    plain.expandItem(root);
    plain.setUpdatesEnabled(true);
}

void BM_OpenWindow(benchmark::State& state) {
    LoadFleet();
    QWidget container;
    container.resize(815, 690);
    container.show();
    QTreeWidget plain;
    plain.resize(200, 600);
    double open = 0, base = 0;
    int items = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CDlgMain* w = nullptr;
        Dll_CreateWindow(&container, &w, 12);
        Dll_MoveWindow(w);
        CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(w), 0);
        QCoreApplication::sendPostedEvents();  // the tree's reload
        container.grab();
        const auto t1 = Clock::now();
        PlainInsert(plain);
        plain.grab();
        const auto t2 = Clock::now();
        items = w->GetTree()->GetTreeCtrl()->GetCount();
        Dll_DestroyWindow(w);
        open += Ms(t0, t1);
        base += Ms(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["plain_ms"] = base / n;
    state.counters["ratio"] = open / base;
    state.counters["items"] = items;
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchKeystroke(benchmark::State& state) {
    LoadFleet();
    QWidget container;
    container.resize(815, 690);
    container.show();
    CDlgMain* w = nullptr;
    Dll_CreateWindow(&container, &w, 12);
    Dll_MoveWindow(w);
    QComboBox* combo = w->GetTree()->GetSearchBox()->GetCombo();
    QComboBox plain;
    double key = 0, base = 0;
    int listed = 0;
    const char keys[] = "123456789";
    int k = 0;
    for (auto _ : state) {
        const char c = keys[k++ % 9];
        combo->hidePopup();
        combo->lineEdit()->clear();
        const auto t0 = Clock::now();
        QTest::keyClick(combo->lineEdit(), c);
        const auto t1 = Clock::now();
        listed = combo->count();
        CVehicleBase** found = nullptr;
        int count = 0;
        CVehicleBaseMgr::GetInstance()->SearchDevice(std::wstring(1, wchar_t(c)), &found, count);
        plain.clear();
        for (int i = 0; i < count && plain.count() <= 300; ++i) {
            CVehicleFunc v(found[i]);
            if (v.GetDevInt(VI_ONLINE)) plain.addItem(QString::fromStdWString(v.GetDevStr(VS_NAME, 0)));
        }
        if (found) BASEKIT_Release(found);
        const auto t2 = Clock::now();
        key += Ms(t0, t1);
        base += Ms(t1, t2);
    }
    combo->hidePopup();
    Dll_DestroyWindow(w);
    const double n = static_cast<double>(state.iterations());
    state.counters["key_ms"] = key / n;
    state.counters["plain_ms"] = base / n;
    state.counters["ratio"] = key / base;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) { return fleet_bench::RunOffscreenBenchmarks(argc, argv); }
