// One command end to end through the exports: the real hubwire logs in to the
// simulated fleet, the host's own list road downloads its groups, vehicles and
// devices into the registry, and the host sets the language and its callback,
// opens a kind-12 window, fits and shows it; a click on a group's box checks
// its vehicles, and sending gives one POST /2/74 per checked device at the
// simulator, and one result row per reply.
// The recorder collection (kind 20) names the vehicle of the answering device;
// the status-signal names (kind 49) are sent from their command window.
// The 2012 recorder pages (kind 48) send for the tree's checked vehicle and
// write their rows into the window's result list.
#include "WindowsFixture.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <atomic>
#include <chrono>

#include "host/FleetLists.h"
#include "basekit/foundation/switches/LanguageTerm.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgGatherRecord.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/DlgSetupStatusSignal.h"
#include "termdesk/dialogs/DlgSetupTachograph2012.h"
#include "termdesk/dialogs/recorder/DlgSetupVIN.h"
#include "termdesk/dialogs/recorder/RecorderCollection.h"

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

// The recorder collection (kind 20): the answer block of a checked vehicle
// starts with the vehicle word and its name with the JT/T 808 device; a
// device no vehicle owns is named by its bare number.
// The plain simulator fixture with the small fleet of the window tests.
using RecorderWindow = SimWindowTest;

// True when the control is shown and lies wholly inside the command window.
bool ShownInside(CDlgMain* w, QWidget* control) {
    return control && control->isVisible() && w->rect().contains(QRect(control->mapTo(w, QPoint(0, 0)), control->size()));
}

TEST_F(RecorderWindow, AnswerBlockNamesTheVehicleOfTheDevice) {
    SmallFleet();
    CDlgMain* w = Open(20);
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<CDlgGatherRecord*>(w->GetCommandDialog());
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(CRecorderCollection::Standard(), 0) << "no user database: the 2003 standard";
    for (int id : {4213, 4211, 4212, 4210}) EXPECT_TRUE(ShownInside(w, DlgItem(dlg, id))) << id;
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
    CRecorderCollection run;
    run.Start(0x01, {}, {}, 0);
    EXPECT_EQ(run.HandleAnswer(stray, R"({"GDI":1})").substr(0, 8), L"NOBODY\r\n");
}

// The 2012 recorder host (kind 48): its pages share the window's tree and list;
// a Get clicked on the vehicle-identity page goes to the checked vehicle's
// device and its answer lands in the page and in the window's list. Closing
// the window while a page's command is outstanding closes that command.
TEST_F(RecorderWindow, RecorderPagesUseTheWindowsTreeAndList) {
    SmallFleet();
    CDlgMain* w = Open(48);
    ASSERT_NE(w, nullptr);
    auto* host = dynamic_cast<CDlgSetupTachograph2012*>(w->GetCommandDialog());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->Pages().size(), 5u);
    auto* vin = dynamic_cast<CDlgSetupVIN*>(host->Pages()[0]);
    ASSERT_NE(vin, nullptr);
    EXPECT_EQ(host->Pages()[0]->width(), host->width());
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    Click(tree, ItemByText(tree, L"N-A"), true);
    fleetsim::HttpScript reply;
    reply.body = R"({"Error":0,"result":0,"VIN":"LVSHCAMB1CE012345","CARID":"N-A","SORT":"bus"})";
    sim.SetHttp(reply);
    QTest::mouseClick(platform::ui::GetDlgItem(vin, 3033), Qt::LeftButton);
    CXListCtrl* list = w->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1 && !vin->IsRunning(); }));
    const auto requests = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].text().find("\"Command\":34560,\"DevIDNO\":\"DN-A\""), std::string::npos);
    EXPECT_NE(requests[0].text().find("{\"CDID\":5}"), std::string::npos);
    EXPECT_EQ(list->GetItemText(0, 1).rfind(L"N-A", 0), 0u);
    EXPECT_EQ(list->GetItemText(0, 4), TdText(13420) + L":LVSHCAMB1CE012345;\r\n" + TdText(13421) + L":N-A;\r\n" +
                                           TdText(13422) + L":bus;\r\n");

    sim.SetHttpHold(true);
    QTest::mouseClick(platform::ui::GetDlgItem(vin, 3033), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return vin->OutstandingCount() == 1; }));
    Close(w);
    sim.SetHttpHold(false);
    Pump(50);
    EXPECT_TRUE(container->findChildren<CDlgMain*>().isEmpty());
}

// The status-signal names (kind 49) in their command window: the dialog fits
// the window, and a name typed for the checked vehicle goes out with 0x8701.
TEST_F(RecorderWindow, StatusSignalNamesFromTheCommandWindow) {
    SmallFleet();
    CDlgMain* w = Open(49);
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<CDlgSetupStatusSignal*>(w->GetCommandDialog());
    ASSERT_NE(dlg, nullptr);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    Click(tree, ItemByText(tree, L"N-A"), true);
    auto* edit = qobject_cast<QLineEdit*>(DlgItem(dlg, 4391));
    auto* set = qobject_cast<QAbstractButton*>(DlgItem(dlg, 3031));
    ASSERT_TRUE(edit && set);
    EXPECT_TRUE(ShownInside(w, DlgItem(dlg, 4391 + 3 * 7)));
    EXPECT_TRUE(ShownInside(w, set));
    edit->setFocus();
    QTest::keyClicks(edit, "A+B");
    QTest::mouseClick(set, Qt::LeftButton);
    CXListCtrl* list = w->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1 && !dlg->IsRunning(); }));
    const auto requests = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].text().find("\"Command\":34561,\"DevIDNO\":\"DN-A\""), std::string::npos);
    EXPECT_NE(requests[0].text().find("\"SINNM0\":\"A%2BB\""), std::string::npos) << requests[0].text();
}
