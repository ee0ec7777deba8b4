// The host's window (fleethost --gui) on the offscreen platform against the
// built-in simulator: it logs in, shows every simulated vehicle in its tree
// with icons that follow the records, plays decoded live video in a pane after
// a double click on a channel, lists alarms by the plug-ins' names (an area
// alarm with the user's mark), opens termdesk's command windows for the checked
// vehicles (the circle picker lists the user's marks), and shuts everything
// down in order when it is closed. The hostile simulator takes the link away
// while the window runs. Without a display the program says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "sim/platform/PlatformServer.h"
#include "sim/fleet/SimFleet.h"
#include "host/BuiltInSimulator.h"
#include "host/HostApp.h"
#include "host/gui/AlarmList.h"
#include "host/gui/CommandWindows.h"
#include "host/gui/MainWindow.h"
#include "host/gui/VideoArea.h"
#include "host/gui/VideoPane.h"
#include "host/gui/WindowRun.h"
#include "host/gui/WindowTexts.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "platform/ui/TreeCtrl.h"
#include "termdesk/controls/DialogBase.h"
#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/area/AreaSetupDlg.h"
#include "termdesk/dialogs/area/DlgAreaCenter.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "tests/common/ClosedPort.h"
#include "tests/common/HostRunDir.h"
#include "tests/common/LayoutCheck.h"

extern char** environ;

namespace {

int ThreadCount() { return fleettest::ThreadCount(true); }
int ThreadCountSettled(int expected) { return fleettest::ThreadCountSettled(expected, true); }

// Runs the event loop (the window's drain timer with it) until the condition
// holds or the real time is up.
bool WaitFor(const std::function<bool()>& condition, int realMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The window with the icon of every vehicle item as the fill drew it, before
// the first record came.
class RecordingWindow : public fleethost::MainWindow {
public:
    void Ready(const fleethost::HostReady& ready) override {
        MainWindow::Ready(ready);
        int* ids = nullptr;
        int count = 0;
        CTreeRootMgr* index = CTreeRootMgr::GetInstance();
        index->GetAllVehicleID(Tree(), &ids, count);
        for (int i = 0; ids && i < count; ++i) {
            int image = -1, selected = -1;
            Tree()->GetItemImage(index->FindVehicleItem(Tree(), ids[i]), image, selected);
            firstIcons[ids[i]] = image;
        }
        BASEKIT_Release(ids);
    }
    std::map<int, int> firstIcons;
};

// The bounding box of the pixels that are not black (framekit draws the
// picture with its aspect kept between black bars).
QRect PictureBox(const QImage& image, int* colours) {
    QRect box;
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) < 24) continue;
            box = box.united(QRect(x, y, 1, 1));
            if (seen.size() < 1000) seen.insert(p & 0xF0F0F0);
        }
    *colours = int(seen.size());
    return box;
}

// Picks a combo box entry with the keyboard, as a user does.
void PickByKeys(QComboBox* box, int index) {
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

// Types a date and a time into a picker pair, section by section.
void TypeDateTime(QWidget* dlg, int dateId, int timeId, const char* date, const char* time) {
    for (auto [id, text] : {std::pair{dateId, date}, {timeId, time}}) {
        auto* picker = qobject_cast<QDateTimeEdit*>(platform::ui::GetDlgItem(dlg, id));
        ASSERT_NE(picker, nullptr) << id;
        picker->setFocus();
        picker->setSelectedSection(picker->sectionAt(0));
        QTest::keyClicks(picker, text);
    }
}

int VehicleId(const char* plate) { return CVehicleBaseMgr::GetInstance()->FindVehicleByIDNO(plate).GetID(); }

class HostWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "fleethost_window_tests";
        static char* argv[] = {name, nullptr};
        // Kept for the whole program (reachable, so no leak report at exit).
        static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
        (void)app;
    }
    void SetUp() override {
        std::thread([] {}).join();  // a sanitizer's own thread starts with the first one
        ASSERT_TRUE(m_run.Make("fleethost_window"));
        m_dir = m_run.Dir();
        m_out = m_run.Out();
    }
    void TearDown() override {
        platform::testclock::Reset();
        m_run.Remove();
    }
    fleethost::Options Base() {
        fleethost::Options o;
        o.dataDir = m_dir;
        o.password = "window-secret";
        o.quiet = true;
        o.videoSeconds = 60;
        return o;
    }
    fleettest::HostRunDir m_run;
    std::string m_dir;
    std::FILE* m_out = nullptr;
};

TEST_F(HostWindow, TreeVideoAlarmsCommandsAndOrderlyShutDown) {
    fleethost::Options o = Base();
    o.vehicles = 24;
    o.alarmEverySteps = 2;
    RecordingWindow window;
    o.view = &window;
    const int threadsBefore = ThreadCount();
    std::string alarmShown;
    std::string areaDetail;
    int commandWindowsAtClose = -1;
    auto body = [&](fleethost::MainWindow& w) {
        // Logged in, and the tree holds every simulated vehicle under its groups.
        EXPECT_EQ(w.LinkText().toStdString().rfind("logged in to 127.0.0.1:", 0), 0u) << w.LinkText().toStdString();
        platform::ui::TreeCtrl* tree = w.Tree();
        const std::wstring dump = tree->Dump();
        int* ids = nullptr;
        int count = 0;
        CTreeRootMgr::GetInstance()->GetAllVehicleID(tree, &ids, count);
        BASEKIT_Release(ids);
        EXPECT_EQ(count, 24);
        for (int i = 1; i <= 24; ++i) {
            char plate[16];
            std::snprintf(plate, sizeof(plate), "FV-%05d", i);
            EXPECT_NE(dump.find(std::wstring(plate, plate + 8)), std::wstring::npos) << plate;
        }

        // Icons follow the records: every vehicle that reported has the icon of its
        // state now, and some changed from what the fill drew.
        ASSERT_TRUE(WaitFor([&] { return w.Counts().reporting == 24 && w.Counts().iconUpdates > 0; }, 20000))
            << w.CountsText().toStdString();
        QTest::qWait(400);  // the next icon pass
        int changed = 0;
        for (const auto& [id, first] : window.firstIcons) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
            int image = -1, selected = -1;
            tree->GetItemImage(CTreeRootMgr::GetInstance()->FindVehicleItem(tree, id), image, selected);
            EXPECT_EQ(image, CMgrDevImg::GetInstance()->GetVehiIcon(v.GetData())) << id;
            changed += image != first;
        }
        EXPECT_GT(changed, 0);
        EXPECT_NE(w.CountsText().indexOf("24 vehicles, 24 reporting"), -1) << w.CountsText().toStdString();

        // A double click on channel 1 of FV-00001 plays it in the current pane.
        const int vehicle = VehicleId("FV-00001");
        platform::ui::TreeItem item = CTreeRootMgr::GetInstance()->FindVehicleItem(tree, vehicle);
        ASSERT_NE(item, nullptr);
        tree->Expand(item, platform::ui::kTreeExpand);
        platform::ui::TreeItem channel = tree->GetChildItem(item);
        ASSERT_NE(channel, nullptr);
        tree->EnsureVisible(channel);
        // A user's double click: the first press and release, then the second.
        const QPoint at = tree->visualItemRect(channel).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        fleethost::VideoPane* pane = w.Video()->Pane(0);
        int image = -1, selected = -1;
        tree->GetItemImage(channel, image, selected);
        EXPECT_EQ(image, CMgrDevImg::GetInstance()->GetChnIcon(0, 0, 1)) << "the channel shows its open video";
        ASSERT_TRUE(pane->IsOpen()) << platform::WideToUtf8(tree->GetItemText(channel)) << " at "
                                    << tree->visualItemRect(channel).x() << "," << tree->visualItemRect(channel).y()
                                    << " visible " << tree->isVisible() << " data " << tree->GetItemData(channel);
        EXPECT_EQ(pane->Channel(), 0);
        EXPECT_EQ(w.Video()->Current(), 1) << "the next pane is current";
        ASSERT_TRUE(WaitFor([&] { return pane->Message() == 0 && pane->PicturesShown() >= 10; }, 20000))
            << "message " << pane->Message() << ", " << pane->PicturesShown() << " pictures shown";
        int colours = 0;
        const QRect box = PictureBox(pane->Picture(), &colours);
        ASSERT_FALSE(box.isEmpty()) << "the pane is black";
        EXPECT_GT(colours, 20) << "a picture, not a plain colour";
        EXPECT_NEAR(double(box.width()) / box.height(), 352.0 / 288.0, 0.04)
            << box.width() << "x" << box.height() << " in " << pane->Surface()->width() << "x"
            << pane->Surface()->height();

        // The split from the menu: one pane keeps the first; nine show nine.
        QAction* one = nullptr;
        QAction* nine = nullptr;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu())
                for (QAction* b : a->menu()->actions()) {
                    if (b->text() == "1 pane") one = b;
                    if (b->text() == "9 panes") nine = b;
                }
        ASSERT_TRUE(one && nine);
        EXPECT_TRUE(w.OpenChannel(VehicleId("FV-00002"), 1) == 1);
        one->trigger();
        EXPECT_TRUE(pane->IsOpen());
        EXPECT_FALSE(w.Video()->Pane(1)->IsOpen()) << "a hidden pane is closed";
        {
            platform::ui::TreeItem second =
                tree->GetNextSiblingItem(tree->GetChildItem(CTreeRootMgr::GetInstance()->FindVehicleItem(
                    tree, VehicleId("FV-00002"))));
            int image = -1, selected = -1;
            tree->GetItemImage(second, image, selected);
            EXPECT_EQ(image, CMgrDevImg::GetInstance()->GetChnIcon(0, 0, 0)) << "closed again";
        }
        nine->trigger();
        int visible = 0;
        for (int i = 0; i < fleethost::VideoArea::kMaxPanes; ++i) visible += w.Video()->Pane(i)->isVisible();
        EXPECT_EQ(visible, 9);

        // Alarms arrive newest first, named by the plug-ins.
        ASSERT_TRUE(WaitFor([&] { return w.Alarms()->Rows() >= 3; }, 20000));
        alarmShown = w.Alarms()->NameAt(0).toStdString();
        EXPECT_FALSE(alarmShown.empty());
        EXPECT_EQ(alarmShown.rfind("alarm ", 0), std::string::npos) << alarmShown;

        // Command windows for the checked vehicle, through termdesk's exports.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->StateIconRect(item).center());
        EXPECT_EQ(w.CheckedVehicles(), std::vector<int>{vehicle});
        ASSERT_TRUE(w.Commands().Available()) << w.Commands().Missing();
        QWidget* container = w.OpenCommandWindow(12);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(w.Commands().Open(), 1);
        EXPECT_TRUE(container->isVisible());
        EXPECT_EQ(container->windowTitle(), "Text message: FV-00001") << "named by its kind and its vehicle";
        EXPECT_TRUE(WaitFor([&] { return w.Commands().HostState() == 0; }, 5000)) << "its tree is ready";
        // The window's own tree has the checked vehicle's device checked.
        auto* commandWindow = static_cast<CDlgMain*>(w.Commands().WindowOf(container));
        ASSERT_NE(commandWindow, nullptr);
        ASSERT_NE(commandWindow->GetTree(), nullptr);
        EXPECT_EQ(commandWindow->GetTree()->GetCheckedDevices(), std::vector<std::string>{"SIM00000"});
        // A text message typed and sent from that window reaches the simulator,
        // whose reply gives the vehicle's result row.
        CBaseDlg* textDlg = commandWindow->GetCommandDialog();
        ASSERT_NE(textDlg, nullptr);
        auto* textEdit = qobject_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(textDlg, 4167));
        ASSERT_NE(textEdit, nullptr);
        textEdit->setPlainText("depot at 5");
        QWidget* setButton = platform::ui::GetDlgItem(textDlg, 3031);
        ASSERT_NE(setButton, nullptr);
        // The host ships no skin pictures: the button keeps its placed size.
        EXPECT_EQ(setButton->size(), QSize(80, 26));
        QTest::mouseClick(setButton, Qt::LeftButton, {}, QPoint(8, setButton->height() / 2));
        CXListCtrl* results = commandWindow->GetResultList();
        ASSERT_TRUE(WaitFor([&] { return results->GetItemCount() == 1 && !textDlg->IsRunning(); }, 10000));
        EXPECT_EQ(results->GetItemText(0, 1).rfind(L"FV-00001", 0), 0u) << "the checked vehicle's row";
        EXPECT_EQ(results->GetItemText(0, 3), L"Sent") << "the simulator's reply";
        // Roll call from the menu goes through the plug-in to the simulator, whose
        // answer comes back to the host's callback.
        QAction* rollCall = nullptr;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu())
                for (QAction* b : a->menu()->actions())
                    if (b->text() == "Roll call") rollCall = b;
        ASSERT_NE(rollCall, nullptr);
        ASSERT_TRUE(rollCall->isEnabled());
        rollCall->trigger();
        // A passing message, which leaves the link's state in sight.
        EXPECT_EQ(w.statusBar()->currentMessage(), "roll call of 1 vehicle");
        bool linkShown = false;
        for (QLabel* label : w.statusBar()->findChildren<QLabel*>())
            linkShown |= label->text() == w.LinkText() && label->isVisible();
        EXPECT_TRUE(linkShown) << w.LinkText().toStdString();
        EXPECT_TRUE(WaitFor([&] { return w.Commands().RollCallAnswers() == 1; }, 10000));
        EXPECT_EQ(w.Commands().LastRollCallResult(), 0) << "the simulator answered";
        // A confirmation the libraries ask for is a message box over the window,
        // in plain text; the operator's Cancel is the answer.
        QString tipText;
        bool tipPlain = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            tipText = box->text();
            tipPlain = box->textFormat() == Qt::PlainText;
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        answer.start(20);
        EXPECT_EQ(ShowMsgTipEx(L"<b>Send the firmware?</b>", L"Confirm", 1), 2);
        answer.stop();
        EXPECT_EQ(tipText, "<b>Send the firmware?</b>");
        EXPECT_TRUE(tipPlain);
        // A refusal the plug-in asks for by text id alone shows that id's words:
        // the recorder collection's 2012 word 08H with a range that ends where
        // it starts.
        QWidget* recorder = w.OpenCommandWindow(20);
        ASSERT_NE(recorder, nullptr);
        CBaseDlg* gather = static_cast<CDlgMain*>(w.Commands().WindowOf(recorder))->GetCommandDialog();
        ASSERT_NE(gather, nullptr);
        PickByKeys(qobject_cast<QComboBox*>(platform::ui::GetDlgItem(gather, 4213)), 1);
        PickByKeys(qobject_cast<QComboBox*>(platform::ui::GetDlgItem(gather, 4211)), 9);
        TypeDateTime(gather, 4293, 4294, "20240501", "000000");
        TypeDateTime(gather, 3020, 4013, "20240501", "000000");
        tipText.clear();
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            tipText = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        dismiss.start(20);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(platform::ui::GetDlgItem(gather, 4212)), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !tipText.isEmpty(); }, 5000));
        dismiss.stop();
        EXPECT_EQ(tipText, "The start time must be earlier than the end time");
        recorder->close();
        // A second window, closed by the user: the plug-in's window goes with it.
        QWidget* second = w.OpenCommandWindow(22);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(w.Commands().Open(), 2);
        second->close();
        EXPECT_EQ(w.Commands().Open(), 1);

        // The circle area's window for the checked vehicle: its picker lists the
        // user's circles from the simulator's mark tables (the southern one with
        // its negative latitude).
        // It is opened from the Commands menu, as an operator does.
        QAction* circleEntry = nullptr;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu())
                for (QAction* b : a->menu()->actions())
                    if (b->text() == "Circle area...") circleEntry = b;
        ASSERT_NE(circleEntry, nullptr);
        const QWidgetList topBefore = QApplication::topLevelWidgets();
        circleEntry->trigger();
        QWidget* circle = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!topBefore.contains(top) && top->isVisible() && w.Commands().WindowOf(top)) circle = top;
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(w.Commands().Open(), 2);
        auto* circleWindow = static_cast<CDlgMain*>(w.Commands().WindowOf(circle));
        ASSERT_NE(circleWindow, nullptr);
        CBaseDlg* circleDlg = circleWindow->GetCommandDialog();
        ASSERT_NE(circleDlg, nullptr);
        // The area dialog is wider than the kind's 815 pixels leave: the content
        // grew to it, and the window, no larger than the screen, scrolls it.
        QWidget* content = circleWindow->parentWidget();
        EXPECT_TRUE(content->rect().contains(QRect(circleDlg->mapTo(content, QPoint(0, 0)), circleDlg->size())))
            << content->width() << " wide";
        EXPECT_TRUE(circle->screen()->availableGeometry().contains(circle->frameGeometry()))
            << circle->frameGeometry().width() << "x" << circle->frameGeometry().height();
        EXPECT_EQ(circle->windowTitle(), "Circle area: FV-00001");
        QWidget* pick = platform::ui::GetDlgItem(circleDlg, CAreaSetupDlg::kPickId);
        ASSERT_NE(pick, nullptr);
        std::map<std::wstring, std::wstring> listed;  // name: latitude cell
        bool picked = false;
        platform::ui::SetModalHook([&](QDialog* d) {
            if (auto* picker = dynamic_cast<CDlgAreaCenter*>(d)) {
                picked = true;
                CMultiListCtrl* list = picker->List();
                for (int r = 0; r < list->GetItemCount(); ++r) listed[list->GetItemText(r, 0)] = list->GetItemText(r, 1);
            }
            static_cast<CDialogBase*>(d)->EndDialog(IDCANCEL);
        });
        QTest::mouseClick(pick, Qt::LeftButton, {}, QPoint(8, pick->height() / 2));
        platform::ui::SetModalHook({});
        EXPECT_TRUE(picked) << "the pick button opens the circle picker";
        const std::map<std::wstring, std::wstring> circles = {
            {L"North depot", L"22.520000"}, {L"South yard", L"22.480000"}, {L"Harbour gate", L"-33.868800"}};
        EXPECT_EQ(listed, circles);
        circle->close();
        EXPECT_EQ(w.Commands().Open(), 1);

        // An area alarm names the user's mark in its details.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int r = 0; r < w.Alarms()->Rows(); ++r)
                    if (w.Alarms()->NameAt(r) == "Enter marker area start") {
                        areaDetail = w.Alarms()->DetailAt(r).toStdString();
                        return true;
                    }
                return false;
            },
            20000));
        EXPECT_EQ(areaDetail, "Marker:North depot");
        commandWindowsAtClose = w.Commands().Open();
    };
    // Closed whatever the checks found, so that Run returns.
    window.onStarted = [&](fleethost::MainWindow& w) {
        body(w);
        w.close();
    };
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_EQ(s.errors, 0);
    EXPECT_EQ(s.vehiclesInRegistry, 24);
    EXPECT_EQ(s.alarmsByName.count(alarmShown), 1u) << alarmShown;
    // Closed in order: panes and command windows before the server client went.
    EXPECT_EQ(window.Video()->OpenPanes(), 0);
    EXPECT_EQ(window.Commands().Open(), 0);
    EXPECT_GE(commandWindowsAtClose, 0);
    EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
}

TEST_F(HostWindow, HostileServerShowsTheLinkAndRecovers) {
    fleethost::Options o = Base();
    o.vehicles = 40;
    o.hostile = true;
    o.onLive = [] { platform::testclock::SetScale(50); };
    fleethost::MainWindow window;
    o.view = &window;
    std::string lostText;
    uint64_t recordsAtLogin = 0;
    auto body = [&](fleethost::MainWindow& w) {
        // The silent spell (from 95 s of the platform clock, for 135 s) ends the
        // session; the status bar says so, and the window logs in again.
        ASSERT_TRUE(WaitFor([&] { return w.Counts().linkLosses > 0; }, 60000)) << w.LinkText().toStdString();
        lostText = w.LinkText().toStdString();
        ASSERT_TRUE(WaitFor([&] { return w.Counts().logins >= 2; }, 60000)) << w.LinkText().toStdString();
        EXPECT_EQ(w.LinkText().toStdString().rfind("logged in again", 0), 0u) << w.LinkText().toStdString();
        recordsAtLogin = w.Counts().records;
        EXPECT_TRUE(WaitFor([&] { return w.Counts().records > recordsAtLogin + 40; }, 30000))
            << "records come again after the new login";
        EXPECT_EQ(w.Counts().reporting, 40);
    };
    window.onStarted = [&](fleethost::MainWindow& w) {
        body(w);
        w.close();
    };
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_NE(lostText.find("lost"), std::string::npos) << lostText;
    EXPECT_GT(s.hostileActions, 0u);
    EXPECT_GE(s.unknownDevice, 1u) << "spoofed records stay out of the window";
}

// The window as the login starts: what it shows (empty when it is not shown),
// and how often the host let it take its events while it waited.
class ConnectingWindow : public fleethost::MainWindow {
public:
    void Connecting(const std::string& address, int port) override {
        MainWindow::Connecting(address, port);
        if (isVisible()) shownBeforeLogin = LinkText().toStdString();
    }
    void Wait() override {
        ++waits;
        MainWindow::Wait();
    }
    std::string shownBeforeLogin;
    int waits = 0;
};

// A login that fails: the window is up from the start and says where it is
// connecting while the login runs, then shows the failure in a message box
// with the text the command line prints (Run's message); the exit code is the
// command line's. A refused password and a server that is down.
TEST_F(HostWindow, AFailedLoginShowsTheWindowItsProgressAndTheMessage) {
    const struct {
        const char* name;
        bool reachable;
        int code;
        const char* why;
    } cases[] = {
        {"wrong password", true, 2, "login refused: wrong password"},
        {"server down", false, 3, "no answer from the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing answers at a stopped server: its three reply waits run at 20x.
        platform::testclock::SetScale(c.reachable ? 1 : 20);
        fleetsim::PlatformServer server("127.0.0.1");
        ASSERT_TRUE(server.Start(0));
        char digest[64] = {};
        HUBWIRE_Md5Encrypt("Right-pass-5Tn", digest, sizeof(digest));
        fleetsim::FleetOptions fo;
        fo.vehicles = 3;
        fo.passwordDigest = digest;
        fleetsim::SimFleet fleet(server, fo);
        fleet.Install();
        fleethost::Options o = Base();
        o.simulate = false;
        o.server = "127.0.0.1";
        o.port = server.Port();
        o.password = "not-it";
        const std::string where = "127.0.0.1:" + std::to_string(o.port);
        if (!c.reachable) server.Stop();

        ConnectingWindow window;
        QString boxText;
        bool boxPlain = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QMessageBox* box = window.FailureBox(); box && box->isVisible()) {
                boxText = box->text();
                boxPlain = box->textFormat() == Qt::PlainText;
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            }
        });
        watch.start(20);
        fleethost::Summary s;
        const int code = fleethost::RunInWindow(window, o, fleethost::WindowOptions{}, m_out, s);
        watch.stop();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(window.shownBeforeLogin, "connecting to " + where) << "the window says where it connects";
        EXPECT_GT(window.waits, 0) << "the window went on painting and answering while the login ran";
        EXPECT_EQ(s.error.rfind("cannot log in to " + where + ": " + c.why, 0), 0u) << s.error;
        EXPECT_EQ(boxText.toStdString(), s.error) << "the message box says what the command line prints";
        EXPECT_TRUE(boxPlain);
        EXPECT_EQ(window.LinkText().toStdString(), s.error);
        EXPECT_TRUE(window.isVisible()) << "the window stays until the program ends";
        platform::testclock::Reset();
    }
}

// The tree reads the way a person reads it: eleven depots of ten vehicles in
// the order of their numbers (a code-unit order puts "Depot 10" after
// "Depot 1").
TEST_F(HostWindow, GroupsAreOrderedByTheirNumbers) {
    fleethost::Options o = Base();
    o.vehicles = 110;
    fleethost::MainWindow window;
    o.view = &window;
    std::vector<std::wstring> groups;
    window.onStarted = [&](fleethost::MainWindow& w) {
        platform::ui::TreeCtrl* tree = w.Tree();
        for (platform::ui::TreeItem g = tree->GetChildItem(tree->GetRootItem()); g; g = tree->GetNextSiblingItem(g))
            groups.push_back(tree->GetItemText(g));
        w.close();
    };
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    std::vector<std::wstring> expected;
    for (int g = 1; g <= 11; ++g) expected.push_back(L"Depot " + std::to_wstring(g));
    EXPECT_EQ(groups, expected);
}

// The window's words: counts in the form that goes with the number, names in
// the order a person reads them, command windows named by kind and vehicles.
TEST(HostWindowTexts, CountsNamesAndTitles) {
    EXPECT_EQ(fleethost::CountOf(0, "vehicle", "vehicles"), "0 vehicles");
    EXPECT_EQ(fleethost::CountOf(1, "vehicle", "vehicles"), "1 vehicle");
    EXPECT_EQ(fleethost::CountOf(2, "vehicle", "vehicles"), "2 vehicles");
    EXPECT_EQ(fleethost::CountOf(100000, "vehicle", "vehicles"), "100000 vehicles");

    const struct {
        const char *a, *b;
    } before[] = {
        {"Depot 1", "Depot 2"},          {"Depot 2", "Depot 10"},        {"Depot 99", "Depot 100"},
        {"Depot 999", "Depot 1000"},     {"Depot 9", "Depot 10a"},       {"depot 3", "Depot 4"},
        {"Depot", "Depot 1"},            {"Depot 1", "Depot 1 North"},   {"Depot 007", "Depot 8"},
        {"FV-00009", "FV-00010"},        {"A2B3", "A2B10"},              {"Depot 1", "depot 1"},
        {"Depot 01", "Depot 1"},         {"Depot 18446744073709551616", "Depot 18446744073709551617"},
    };
    for (const auto& p : before) {
        EXPECT_TRUE(fleethost::NaturalLess(p.a, p.b)) << p.a << " before " << p.b;
        EXPECT_FALSE(fleethost::NaturalLess(p.b, p.a)) << p.b << " after " << p.a;
    }
    EXPECT_FALSE(fleethost::NaturalLess("Depot 5", "Depot 5"));

    using fleethost::CommandWindows;
    EXPECT_EQ(CommandWindows::Title(12, {}), "Text message");
    EXPECT_EQ(CommandWindows::Title(0, {"FV-00001"}), "Circle area: FV-00001");
    EXPECT_EQ(CommandWindows::Title(3, {"FV-00001", "FV-00002"}), "Route: FV-00001 and 1 more vehicle");
    EXPECT_EQ(CommandWindows::Title(22, {"A", "B", "C"}), "Position tracking: A and 2 more vehicles");
    EXPECT_EQ(CommandWindows::Title(49, {"A"}), "Terminal command: A") << "a kind the menu does not offer";
}

// Every top-level window of the host fits its screen: the main window, the
// command window of every kind and the area and route pickers, on a
// 1600x1000 screen scaled by 1.5 (QT_SCALE_FACTOR) and at 144 dpi
// (QT_FONT_DPI; Qt scales by 1.5 for it, leaving 1067x667 of room at 96 dpi).
// Each case is a child of this program, as the scale is set before the
// application starts; the child also checks that no control overlaps another,
// leaves its parent or cuts its text there.
TEST(HostWindowFit, EveryWindowFitsItsScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.path() + "/screen.json";
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QJsonObject screen{{"name", "fit"}, {"x", 0}, {"y", 0}, {"width", 1600}, {"height", 1000},
                                 {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1.0}};
        f.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    }
    const struct {
        const char* name;
        const char* env;
        const char* screen;  // as the child sees it
    } cases[] = {
        {"scale 1.5", "QT_SCALE_FACTOR=1.5", "screen 1067x667 at 96 dpi"},
        {"144 dpi", "QT_FONT_DPI=144", "screen 1067x667 at 96 dpi"},
    };
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    for (const auto& c : cases) {
        const std::string cmd = std::string("env FLEET_FIT_CHILD=1 QT_QPA_PLATFORM=offscreen:configfile=") +
                                config.toStdString() + " " + c.env + " '" + self +
                                "' --gtest_filter=HostWindowFit.Child 2>&1";
        std::string text;
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ":\n" << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << c.name << ":\n" << text;
        EXPECT_NE(text.find(c.screen), std::string::npos) << c.name << ":\n" << text;
    }
}

// The child of EveryWindowFitsItsScreen: the host against its built-in
// simulator on the configured screen.
TEST(HostWindowFit, Child) {
    if (!std::getenv("FLEET_FIT_CHILD")) GTEST_SKIP() << "runs only as the child of EveryWindowFitsItsScreen";
    static int argc = 1;
    static char name[] = "fleethost_window_fit";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    fleettest::HostRunDir run;
    ASSERT_TRUE(run.Make("fleethost_window_fit"));
    fleethost::Options o;
    o.dataDir = run.Dir();
    o.password = "fit-secret";
    o.quiet = true;
    o.vehicles = 5;
    fleethost::MainWindow window;
    o.view = &window;
    auto fits = [](QWidget* top, const std::string& what) {
        ASSERT_NE(top, nullptr) << what;
        const QRect room = top->screen()->availableGeometry();
        const QRect frame = top->frameGeometry();
        EXPECT_TRUE(room.contains(frame)) << what << " " << frame.width() << "x" << frame.height() << " at "
                                          << frame.x() << "," << frame.y() << " on " << room.width() << "x"
                                          << room.height();
        for (const std::string& fault : fleettest::LayoutFaults(top)) ADD_FAILURE() << what << ": " << fault;
    };
    window.onStarted = [&](fleethost::MainWindow& w) {
        const QRect room = w.screen()->availableGeometry();
        std::printf("screen %dx%d at %.0f dpi\n", room.width(), room.height(), w.screen()->logicalDotsPerInchX());
        fits(&w, "the main window");
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByIDNO("FV-00001");
        ASSERT_TRUE(v.IsValid());
        w.Tree()->SetCheck(CTreeRootMgr::GetInstance()->FindVehicleItem(w.Tree(), v.GetID()), true);
        std::vector<int> kinds;
        for (int k = 0; k <= 49; ++k) kinds.push_back(k);
        for (int k = 100; k <= 102; ++k) kinds.push_back(k);
        for (int kind : kinds) {
            QWidget* container = w.OpenCommandWindow(kind);
            const std::string what = "the command window of kind " + std::to_string(kind);
            QCoreApplication::processEvents();
            fits(container, what);
            // Content that is only too high scrolls up and down, not sideways.
            if (auto* scroll = container ? container->findChild<QScrollArea*>() : nullptr) {
                const int bar = scroll->verticalScrollBar()->sizeHint().width();
                if (scroll->widget()->minimumWidth() + bar <= room.width()) {
                    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << what;
                }
            }
            // The area and route windows' pick buttons open their pickers.
            auto* main = container ? static_cast<CDlgMain*>(w.Commands().WindowOf(container)) : nullptr;
            CBaseDlg* dlg = main ? main->GetCommandDialog() : nullptr;
            if (kind <= 3 && dlg) {
                bool picked = false;
                platform::ui::SetModalHook([&](QDialog* d) {
                    picked = true;
                    fits(d, "the picker of kind " + std::to_string(kind));
                    static_cast<CDialogBase*>(d)->EndDialog(IDCANCEL);
                });
                QTest::mouseClick(platform::ui::GetDlgItem(dlg, 4000), Qt::LeftButton);
                platform::ui::SetModalHook({});
                EXPECT_TRUE(picked) << what;
            }
            if (container) container->close();
        }
        w.close();
    };
    fleethost::Summary s;
    EXPECT_EQ(fleethost::Run(o, run.Out(), &s), 0) << s.error;
    run.Remove();
}

// A geocoding service that fails every position the same way is told in the
// status bar once, while the run goes on.
TEST_F(HostWindow, AFailingGeocoderIsToldInTheStatusBar) {
    fleethost::Options o = Base();
    o.vehicles = 20;
    o.onLive = [] { platform::testclock::SetScale(50); };
    o.onSimulator = [](fleethost::BuiltInSimulator& sim) { sim.RedirectGeocoderAway(); };
    fleethost::MainWindow window;
    o.view = &window;
    std::string shown;
    window.onStarted = [&](fleethost::MainWindow& w) {
        EXPECT_TRUE(WaitFor([&] { return w.statusBar()->currentMessage().startsWith("geocoding: "); }, 20000))
            << w.statusBar()->currentMessage().toStdString();
        shown = w.statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(WaitFor([&] { return w.Counts().reporting == 20; }, 20000)) << "the run goes on";
        w.close();
    };
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_EQ(shown.rfind("geocoding: redirect to another service refused (to http://127.0.0.2:", 0), 0u) << shown;
    EXPECT_NE(shown.find("; positions show no address"), std::string::npos) << shown;
    EXPECT_EQ(s.errors, 1);
}

// Runs the program with the arguments (and environment changes in front);
// its exit code, and what it printed into *text.
int RunProgram(const std::string& envPrefix, const std::string& args, std::string* text) {
    char out[] = "/tmp/fleethost_window_program.XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0) return -1;
    close(fd);
    const std::string cmd = envPrefix + " '" + FLEETHOST_PROGRAM + "' " + args + " >'" + out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream f(out);
    std::stringstream all;
    all << f.rdbuf();
    unlink(out);
    *text = all.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostWindowProgram, WithoutADisplayTheWindowIsRefused) {
    std::string text;
    EXPECT_EQ(RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "--gui --simulate", &text), 1);
    EXPECT_NE(text.find("fleethost: --gui needs a display"), std::string::npos) << text;
    EXPECT_EQ(text.find("logged in"), std::string::npos) << "nothing started";
}

// The program's window at a failed login ends with the command line's exit
// code and message (stderr), after --duration closed the message box, and
// saves the picture of the window with the box. Nothing listens on the
// server's port; the scaled clock shortens the client's three reply waits.
TEST(HostWindowProgram, AFailedLoginEndsWithTheCommandLinesCodeAndMessage) {
    const int port = fleettest::ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    QTemporaryDir dir;
    const std::string picture = dir.path().toStdString() + "/failed.png";
    std::string text;
    EXPECT_EQ(RunProgram("env QT_QPA_PLATFORM=offscreen FLEET_TICK_SCALE=20 FLEETHOST_PASSWORD=x XDG_DATA_HOME=" +
                             dir.path().toStdString(),
                         "--gui --server " + server + " --duration 1 --screenshot " + picture, &text),
              3);
    EXPECT_NE(text.find("fleethost: cannot log in to " + server + ": no answer from the server"), std::string::npos)
        << text;
    const QImage shot(QString::fromStdString(picture));
    EXPECT_FALSE(shot.isNull()) << "the picture of the window with its message box";
}

TEST(HostWindowProgram, WindowOptionsThatDoNotFit) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--gui --search FV-00001:2026-01-01", "--gui excludes --search, --download, --playback, --talk and --snapshot"},
        {"--gui --playback FV-00001:0:2026-01-01", "--gui excludes --search, --download, --playback, --talk and --snapshot"},
        {"--screenshot /tmp/never.png", "--screenshot needs --gui and --duration"},
        {"--gui --screenshot /tmp/never.png", "--screenshot needs --gui and --duration"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(RunProgram("env QT_QPA_PLATFORM=offscreen", c.args, &text), 64) << c.args;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.args << ": " << text;
    }
}

// A stop signal closes the window as its close button would: the run ends in
// its order, the summary is printed and the exit code tells the signal.
TEST(HostWindowProgram, SigtermClosesTheWindowInOrder) {
    char dir[] = "/tmp/fleethost_window_signal.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out";
    // env runs the program in its own place, so the child is the program.
    const std::string data = std::string("XDG_DATA_HOME=") + dir;
    const char* argv[] = {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", data.c_str(), FLEETHOST_PROGRAM, "--gui",
                          "--simulate", "--vehicles", "3", nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {  // still running: ended here, and the test fails
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal, not by its own exit";
    EXPECT_EQ(WEXITSTATUS(status), 143);
    std::ifstream f(out);
    std::stringstream all;
    all << f.rdbuf();
    const std::string text = all.str();
    EXPECT_NE(text.find("summary:\n  login:      ok (message 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("vehicles:   3 in the registry"), std::string::npos) << text;
    EXPECT_NE(text.find("errors:     0"), std::string::npos) << text;
    EXPECT_NE(text.find("fleethost: stopped by SIGTERM"), std::string::npos) << text;
    std::string rm = std::string("rm -rf '") + dir + "'";
    (void)!std::system(rm.c_str());
}

}  // namespace
