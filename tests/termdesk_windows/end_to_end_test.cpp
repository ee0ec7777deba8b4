// One command end to end through the exports: the host sets the language and
// its callback, opens a kind-12 window, fits and shows it; a click on a group's
// box checks its vehicles, and sending gives one POST /2/74 per checked device
// at the simulator through the real hubwire, and one result row per reply.
#include "WindowsFixture.h"

#include <atomic>
#include <chrono>

#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/controls/XListCtrl.h"

using namespace wintest;

using EndToEnd = SimWindowTest;

TEST_F(EndToEnd, CheckedGroupGetsOneCommandPerDevice) {
    SmallFleet();
    CDlgMain* w = Open(12);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(host.states, std::vector<int>{0});
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), TdText(12700));
    Click(tree, ItemByText(tree, L"South"), true);
    fleetsim::HttpScript reply;
    reply.body = "{\"result\":0}";
    sim.SetHttp(reply);
    w->GetCommandDialog()->SendCommand(0x8300);
    CXListCtrl* list = w->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3 && !w->GetCommandDialog()->IsRunning(); }));
    std::vector<std::string> devs;
    for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http))) {
        const std::string text = r.text();
        const std::string head = "POST /2/74?{\"Command\":33536,\"DevIDNO\":\"";
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        devs.push_back(text.substr(head.size(), text.find('"', head.size()) - head.size()));
    }
    std::sort(devs.begin(), devs.end());
    EXPECT_EQ(devs, (std::vector<std::string>{"DS-A", "DS-B", "DS-C"}));
    std::vector<std::wstring> names;
    for (int row = 0; row < 3; ++row) {
        names.push_back(list->GetItemText(row, 1));
        EXPECT_EQ(list->GetItemText(row, list->GetStateColumn()), L"Online");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names[0].rfind(L"S-A", 0), 0u);
    EXPECT_EQ(names[2].rfind(L"S-C", 0), 0u);
}

TEST_F(EndToEnd, DestroyingWithCommandsOutstanding) {
    SmallFleet();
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
