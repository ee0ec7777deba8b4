// One command end to end through the exports: the real hubwire logs in to the
// simulated fleet, the host's own list road downloads its groups, vehicles and
// devices into the registry, and the host sets the language and its callback,
// opens a kind-12 window, fits and shows it; a click on a group's box checks
// its vehicles, and sending gives one POST /2/74 per checked device at the
// simulator, and one result row per reply.
#include "WindowsFixture.h"

#include <atomic>
#include <chrono>

#include "host/FleetLists.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/controls/XListCtrl.h"

using namespace wintest;

class EndToEnd : public SimWindowTest {
protected:
    void BeforeLogin() override { fleet.Install(); }
    void SetUp() override {
        SimWindowTest::SetUp();
        if (HasFatalFailure()) return;
        fleethost::Lists downloaded;
        ASSERT_EQ(fleethost::RunDownload(false, downloaded, 50000), 0);
        fleethost::MergeLists(downloaded);
        ASSERT_EQ(CVehicleBaseMgr::GetInstance()->GetVehicleNum(), 6);
        sim.Log().Clear();
    }
    static fleetsim::FleetOptions FleetOf6() {
        fleetsim::FleetOptions o;
        o.vehicles = 6;
        o.groupSize = 3;
        o.company = "co";
        o.user = "user";
        o.passwordDigest = fleetsim::PasswordDigest("password");
        o.session = "S-E2E";
        return o;
    }
    // The device numbers of the fleet's vehicles first..last (0-based).
    std::vector<std::string> DevicesOf(size_t first, size_t last) const {
        std::vector<std::string> out;
        for (size_t i = first; i <= last; ++i) out.push_back(fleet.Vehicles()[i].devIdno);
        return out;
    }
    fleetsim::SimFleet fleet{sim, FleetOf6()};
};

TEST_F(EndToEnd, CheckedGroupGetsOneCommandPerDevice) {
    CDlgMain* w = Open(12);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(host.states, std::vector<int>{0});
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), TdText(12700));
    Click(tree, ItemByText(tree, L"Depot 2"), true);
    fleetsim::HttpScript reply;
    reply.body = "{\"result\":0}";
    sim.SetHttp(reply);
    w->GetCommandDialog()->SendCommand(0x8300);
    CXListCtrl* list = w->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3 && !w->GetCommandDialog()->IsRunning(); }));
    std::vector<std::string> lines;
    for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http))) {
        const std::string text = r.text();
        lines.push_back(text.substr(0, text.find("\r\n") + 2));
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const std::string& dev : DevicesOf(3, 5))
        expected.push_back("POST /2/74?{\"Command\":33536,\"DevIDNO\":\"" + dev +
                           "\",\"Session\":\"S-E2E\"}\n HTTP/1.1 \r\n");
    EXPECT_EQ(lines, expected);
    std::vector<std::wstring> names;
    for (int row = 0; row < 3; ++row) {
        names.push_back(list->GetItemText(row, 1));
        EXPECT_EQ(list->GetItemText(row, list->GetStateColumn()), L"Online");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names[0].rfind(L"FV-00004", 0), 0u);
    EXPECT_EQ(names[2].rfind(L"FV-00006", 0), 0u);
}

TEST_F(EndToEnd, DestroyingWithCommandsOutstanding) {
    sim.SetHttpHold(true);
    CDlgMain* w = Open(12);
    Click(w->GetTree()->GetTreeCtrl(), w->GetTree()->GetTreeCtrl()->GetRootItem(), true);
    w->GetCommandDialog()->SendCommand(0x8300);
    ASSERT_TRUE(PumpUntil([&] { return w->GetCommandDialog()->OutstandingCount() == 6; }));
    Close(w);
    sim.SetHttpHold(false);
    Pump(50);
    EXPECT_TRUE(container->findChildren<CDlgMain*>().isEmpty());
}
