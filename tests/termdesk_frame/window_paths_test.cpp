// The management-command paths opened the way the host opens them: a command
// window made by the plug-in's exports inside a host container, host messages
// through DLL_WindowMsg, answers from the simulator through the real hubwire.
#include "ManageFixture.h"

#include <QDialog>
#include <QPointer>

#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/TermdeskApi.h"

using namespace managetest;

namespace {
// The host's container: records what the window hands it.
class Container : public QWidget {
public:
    Container() {
        platform::ui::HandleOf(this);
        resize(450, 400);
    }
    bool event(QEvent* e) override {
        if (auto* m = platform::ui::IsWindowMessage(e)) {
            messages.push_back({m->Msg(), m->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<std::pair<uint32_t, intptr_t>> messages;
};

class WindowPaths : public Manage {
protected:
    CDlgMain* Open(int kind) {
        CDlgMain* w = nullptr;
        EXPECT_EQ(Dll_CreateWindow(&container, &w, kind), 0);
        Dll_MoveWindow(w);
        return w;
    }
    Container container;
};

// A dialog of a setting window that asks its device through the window.
class AskingDlg : public CBaseDlg {
public:
    explicit AskingDlg(QWidget* parent) : CBaseDlg(9200, parent) {}
    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    void CollectTargets(std::vector<std::string>* out) override { out->push_back("D000007"); }
};
}  // namespace

TEST_F(WindowPaths, AlarmHandlingWindowSendsAndClosesItsContainer) {
    Bytes record(748, 0);
    PutText(record, 0, "D000008");
    PutText(record, 32, "guid-9");
    CDlgMain* w = Open(100);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DLL_WindowMsg(w, CDlgMain::WNDMSG_SET_HOST_DATA, reinterpret_cast<uintptr_t>(record.data()), 1), 0);
    DLL_WindowMsg(w, CDlgMain::WNDMSG_SET_HANDLE_TEXT, reinterpret_cast<uintptr_t>(L"towed"), 0);
    DLL_WindowMsg(w, CDlgMain::WNDMSG_PRESS_CONFIRM, 0, 0);
    ASSERT_TRUE(roadtest::PumpUntil([&] { return container.messages.size() >= 2; }, 5000));
    auto sent = Distinct(6, 70);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].payload())), "guid-9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].payload() + 80)), "towed");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].payload() + 352)), "D000008");
    EXPECT_EQ(container.messages[0], (std::pair<uint32_t, intptr_t>{WM_ALARM_HANDLED, 2}));
    EXPECT_EQ(container.messages[1].first, platform::ui::WM_CLOSE_MSG);
    EXPECT_EQ(Dll_DestroyWindow(w), 0);
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(WindowPaths, DestroyingTheWindowDuringATransparentWaitEndsItAndDeletesLater) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 46);
    CDlgMain* w = Open(12);
    ASSERT_NE(w, nullptr);
    QPointer<CDlgMain> alive(w);
    auto* dlg = new AskingDlg(w);
    TransparentRecord request{}, reply{};
    request.nLength = 2;
    uint32_t start = 0;
    // The host closes the window while the popup waits.
    platform::ui::SetModalHook([&](QDialog*) {
        start = platform::GetTickCount();
        EXPECT_EQ(Dll_DestroyWindow(w), 0);
        EXPECT_FALSE(alive.isNull());  // not under the running request
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(dlg->SendTransparent(&request, &reply, 0x8107), kTransparentNoReply);
    EXPECT_LT(platform::GetTickCount() - start, 2500u);  // not the 20 s time-out
    EXPECT_FALSE(alive.isNull());
    // The test's loop is no event loop of Qt's: deferred deletions are run by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    auto sent = Distinct(2, 46);
    ASSERT_EQ(sent.size(), 1u);
    // The answer comes after the window is gone: delivered to nobody, freed.
    sim.AnswerMng(sent[0], 0, Bytes(1028, 7));
    EXPECT_TRUE(LiveBackToBase());
}
