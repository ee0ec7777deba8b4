// One command end to end through the exports: the host sets the language and
// its callback, opens a kind-12 window, fits and shows it; a click on a group's
// box checks its vehicles, and sending gives one POST /2/74 per checked device
// at the simulator through the real hubwire, and one result row per reply.
// The recorder collection (kind 20) names the vehicle of the answering device.
#include "WindowsFixture.h"

#include <atomic>
#include <chrono>

#include "basekit/foundation/switches/LanguageTerm.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgGatherRecord.h"
#include "termdesk/dialogs/recorder/RecorderCollection.h"

using namespace wintest;

namespace {
void OnLoginMsg(int message, void* user) {
    if (message == 0) static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

bool PumpUntil(const std::function<bool()>& cond, int realMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
}  // namespace

class EndToEnd : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        platform::testclock::SetScale(10.0);
        ASSERT_TRUE(sim.Start());
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&loggedIn, &OnLoginMsg);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "password", 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return loggedIn.load() > 0; }, 5000));
    }
    void TearDown() override {
        for (CDlgMain* w : windows) Dll_DestroyWindow(w);
        windows.clear();
        HUBWIRE_UnInitialize();
        sim.Stop();
        platform::testclock::Reset();
        WindowTest::TearDown();
    }
    fleetsim::PlatformServer sim;
    std::atomic<int> loggedIn{0};
};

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

// The recorder collection (kind 20): the answer block of a checked vehicle
// starts with the vehicle word and its name with the JT/T 808 device; a
// device no vehicle owns is named by its bare number.
TEST_F(EndToEnd, AnswerBlockNamesTheVehicleOfTheDevice) {
    SmallFleet();
    CDlgMain* w = Open(20);
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<CDlgGatherRecord*>(w->GetCommandDialog());
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(CRecorderCollection::Standard(), 0) << "no user database: the 2003 standard";
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    Click(tree, ItemByText(tree, L"N-A"), true);
    fleetsim::HttpScript reply;
    reply.body = R"({"GDI":77,"GCP":"L-1"})";
    sim.SetHttp(reply);
    dlg->StartCollection(0x01, {}, {}, 0);
    CXListCtrl* list = w->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1 && !dlg->IsRunning(); }));
    const auto requests = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].text().find("\"Command\":34560,\"DevIDNO\":\"DN-A\""), std::string::npos);
    const std::wstring record = TdText(13301) + L"(01H)\r\n" + TdText(13426) + L": 77\r\n" + TdText(20000) + L": L-1\r\n\r\n";
    EXPECT_EQ(dlg->DisplayText(), GetLanguageStr(1) + L": N-A(DN-A)\r\n" + record + L"\r\n");
    EXPECT_EQ(list->GetItemText(0, 4), record);

    CommandContext stray{};
    std::strcpy(stray.devIdno, "NOBODY");
    std::strcpy(stray.content, R"({"GDI":1})");
    CRecorderCollection run;
    run.Start(0x01, {}, {}, 0);
    EXPECT_EQ(run.HandleAnswer(stray).substr(0, 8), L"NOBODY\r\n");
}
