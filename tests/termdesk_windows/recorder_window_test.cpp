// The recorder collection in its command window (kind 20): a vehicle checked in
// the tree gets the collection command through the real hubwire, and its answer
// block starts with the vehicle word and the vehicle's name with its JT/T 808
// device, while a device no vehicle owns is named by its bare number.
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
// The user pointer is the fixture's counter, handed over at registration in SetUp. Only message 0
// raises it; after any other message SetUp keeps waiting until its 5 seconds run out and then
// fails.
void OnLogin(int message, void* user) {
    if (message == 0) static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

// Qt events are processed between two looks at the condition, because answers are delivered while
// this thread would otherwise block. The deadline uses the steady clock, so the tenfold test clock
// does not shorten it.
bool PumpFor(const std::function<bool()>& cond, int realMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
}  // namespace

class RecorderWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        platform::testclock::SetScale(10.0);
        ASSERT_TRUE(sim.Start());
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&loggedIn, &OnLogin);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "password", 0), 0);
        ASSERT_TRUE(PumpFor([&] { return loggedIn.load() > 0; }, 5000));
    }
    void TearDown() override {
        // The windows go first, while hubwire and the simulator they talk to still exist.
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

TEST_F(RecorderWindow, AnswerBlockNamesTheVehicleOfTheDevice) {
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
    // The canned answer has to be in place before the collection starts, since the request goes
    // out from there.
    sim.SetHttp(reply);
    dlg->StartCollection(0x01, {}, {}, 0);
    CXListCtrl* list = w->GetResultList();
    // Both conditions are needed: the row alone could appear while the run is still finishing.
    ASSERT_TRUE(PumpFor([&] { return list->GetItemCount() == 1 && !dlg->IsRunning(); }));
    const auto requests = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].text().find("\"Command\":34560,\"DevIDNO\":\"DN-A\""), std::string::npos);
    const std::wstring record = TdText(13301) + L"(01H)\r\n" + TdText(13426) + L": 77\r\n" + TdText(20000) + L": L-1\r\n\r\n";
    // The display text is a header line, the record and one more line break, while column 4 of the
    // list holds the record alone.
    EXPECT_EQ(dlg->DisplayText(), GetLanguageStr(1) + L": N-A(DN-A)\r\n" + record + L"\r\n");
    EXPECT_EQ(list->GetItemText(0, 4), record);

    CommandContext stray{};
    std::strcpy(stray.devIdno, "NOBODY");
    std::strcpy(stray.content, R"({"GDI":1})");
    CRecorderCollection run;
    run.Start(0x01, {}, {}, 0);
    // Eight characters are the six of NOBODY plus the line break, so no vehicle name or bracket
    // can stand between them.
    EXPECT_EQ(run.HandleAnswer(stray).substr(0, 8), L"NOBODY\r\n");
}
