/*
 * Builds the monitor's main window and keeps it in step with the session. Before the login it
 * shows connection progress or a failure; Ready then fills the vehicle tree and loads the command
 * plug-in, and Loop runs the window until it is closed. Records only raise counters and mark
 * vehicles, and a timer turns those marks into icons and text, while alarms and session changes
 * show at once. Closing sets m_closed, after which incoming records, alarms and messages are
 * ignored, and CloseAll takes video, command windows and tree down in that order.
 */
#include "host/gui/MainWindow.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QActionGroup>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "host/gui/AlarmList.h"
#include "host/gui/CommandWindows.h"
#include "host/gui/VideoArea.h"
#include "host/gui/VideoPane.h"
#include "host/gui/WindowTexts.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/ui/TreeCtrl.h"

namespace fleethost {

namespace {
// Gap messages of the subscriptions (see hubwire's login messages).
bool IsGap(int message) {
    return message == HUBWIRE_LOGINMSG_RUNNING_GAP || message == HUBWIRE_LOGINMSG_ALARM_GAP;
}
}  // namespace

// The child widgets come first, because BuildMenus reads the current split from m_video. The tree
// stays empty until Ready.
MainWindow::MainWindow() : m_commands(std::make_unique<CommandWindows>()) {
    setWindowTitle("Fleet monitor");
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = new platform::ui::TreeCtrl(split);
    m_tree->SetCheckBoxes(true);
    m_tree->setObjectName("vehicles");
    auto* right = new QSplitter(Qt::Vertical, split);
    m_video = new VideoArea(right);
    m_alarms = new AlarmList(right);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 880});
    setCentralWidget(split);
    // The link and the counts stay while a passing message (roll call, gaps)
    // shows at the left.
    m_link = new QLabel(this);
    ShowLinkText("starting");
    m_countsLabel = new QLabel(this);
    statusBar()->addPermanentWidget(m_link);
    statusBar()->addPermanentWidget(m_countsLabel);
    // A channel that plays in a pane has the open-video picture in the tree.
    m_video->onChannel = [this](const std::string& devIdno, int channel, bool open) {
        ShowChannelOpen(devIdno, channel, open);
    };
    QObject::connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
    // Icons and counts are brought up to date a few times a second, not per record.
    m_iconTimer.setInterval(250);
    // The timer is only set up here; Loop starts it and CloseAll stops it.
    QObject::connect(&m_iconTimer, &QTimer::timeout, this, [this] {
        UpdateIcons();
        ShowCounts();
    });
    BuildMenus();
    resize(1180, 720);
}

// After Loop this is a second CloseAll, which finds m_isReady false and leaves the tree alone.
// Without Loop it is the only one.
MainWindow::~MainWindow() { CloseAll(); }

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
    QMenu* view = menuBar()->addMenu("&View");
    // An action group is exclusive by default, so checking one pane count unchecks the others.
    auto* splits = new QActionGroup(this);
    for (int n : {1, 4, 9}) {
        QAction* a = view->addAction(QString("%1 pane%2").arg(n).arg(n == 1 ? "" : "s"));
        a->setCheckable(true);
        a->setChecked(n == m_video->Split());
        a->setData(n);
        splits->addAction(a);
        QObject::connect(a, &QAction::triggered, this, [this, n] { m_video->SetSplit(n); });
    }
    view->addSeparator();
    view->addAction("Close all video", this, [this] { m_video->CloseAll(); });
    m_commandMenu = menuBar()->addMenu("&Commands");
    for (const CommandWindows::Kind& k : CommandWindows::MenuKinds()) {
        QAction* a = m_commandMenu->addAction(k.text);
        a->setData(k.kind);
        const int kind = k.kind;
        QObject::connect(a, &QAction::triggered, this, [this, kind] { OpenCommandWindow(kind); });
    }
    m_commandMenu->addSeparator();
    // Vehicles without a main device number are passed over, and the message gives the number the
    // plug-in queued, not the number checked. With five checked, one without a device and one
    // refused, it reports three.
    m_commandMenu->addAction("Roll call", this, [this] {
        std::vector<std::string> devices;
        for (int id : CheckedVehicles()) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
            if (const char* d = v.IsValid() ? v.GetMainDevIDNO() : nullptr; d && *d) devices.push_back(d);
        }
        const int queued = m_commands->CallName(devices);
        statusBar()->showMessage("roll call of " + CountOf(queued, "vehicle", "vehicles"), 5000);
    });
    m_commandMenu->setEnabled(false);  // until the plug-in is loaded after the login
}

// Must run after the login, when the registry has its vehicles, as the tree is filled from it.
// Icon updates and channel pictures do nothing until m_isReady is set here.
void MainWindow::Ready(const HostReady& ready) {
    m_ready = ready;
    m_isReady = true;
    // The device tree: the theme's state pictures and basekit's fill of the registry.
    CMgrDevImg::GetInstance()->InitDevStateImgList(m_images, 0);
    m_tree->SetImageList(&m_images);
    _tagFillTreeParamEx_S p{};
    p.pTreeCtrl = m_tree;
    std::wcsncpy(p.szRootName, L"All vehicles", 63);
    p.nShowVehicle = 1;
    p.nShowChannel = 1;
    p.nFilterOnline = p.nFilterKind = p.nFilterStatus = -1;
    p.nMode = 1;
    p.nNoExpand = 1;
    FillCtrlVehicleInfo(&p);
    // Sorting needs the filled tree, since it reorders the items that are already there.
    SortNamesAsRead();
    // Open down to the vehicles; channels stay folded.
    if (platform::ui::TreeItem root = m_tree->GetRootItem()) m_tree->Expand(root, platform::ui::kTreeExpand);
    {
        int* groups = nullptr;
        int count = 0;
        CTreeRootMgr* index = CTreeRootMgr::GetInstance();
        index->GetAllGroupID(m_tree, &groups, count);
        // The array may be null, which the loop condition covers. It belongs to this block and
        // goes back through BASEKIT_Release.
        for (int i = 0; groups && i < count; ++i)
            m_tree->Expand(index->FindGroupItem(m_tree, groups[i]), platform::ui::kTreeExpand);
        BASEKIT_Release(groups);
    }
    // termdesk's command windows, once the login and the lists are there.
    const bool commands = m_commands->Load(ready.appFolder);
    // The menu itself opens even if the plug-in failed to load; its entries are then disabled and
    // carry the reason as their status tip.
    m_commandMenu->setEnabled(true);
    for (QAction* a : m_commandMenu->actions()) {
        a->setEnabled(commands);
        if (!commands) a->setStatusTip(QString::fromStdString(m_commands->Missing()));
    }
    // The first login took place before this call; Session adds one for each later login.
    m_counts.logins = 1;
    SetLink(QString("logged in to %1:%2 as %3")
                .arg(QString::fromStdString(ready.address))
                .arg(ready.port)
                .arg(QString::fromStdString(ready.user)),
            true);
    ShowCounts();
}

// Gathers the root and the groups as parents, then orders the children of each one separately, so
// no item changes its parent.
void MainWindow::SortNamesAsRead() {
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    std::vector<platform::ui::TreeItem> parents;
    if (platform::ui::TreeItem root = m_tree->GetRootItem()) parents.push_back(root);
    int* groups = nullptr;
    int count = 0;
    index->GetAllGroupID(m_tree, &groups, count);
    for (int i = 0; groups && i < count; ++i)
        if (platform::ui::TreeItem g = index->FindGroupItem(m_tree, groups[i])) parents.push_back(g);
    BASEKIT_Release(groups);
    // The data taken here is handed back by FindUseFinish at the end. A return added in between
    // would skip that.
    CTreeRootData* data = index->FindTreeRootData(m_tree);
    if (!data) return;
    CVehicleBaseMgr* registry = CVehicleBaseMgr::GetInstance();
    for (platform::ui::TreeItem parent : parents) {
        // The fill's order puts alike items side by side: groups, then online
        // vehicles by layout kind, then offline ones. Each run of alike items
        // is ordered by name; the runs keep their order.
        std::unordered_map<platform::ui::TreeItem, std::pair<int, QString>> keys;
        QString previous;
        int run = -1;
        // Numbers the runs: children of the kinds group, group, vehicle, group get the runs 0, 0,
        // 1, 2. The last group does not join the first two, because only neighbours are compared.
        for (platform::ui::TreeItem c = m_tree->GetChildItem(parent); c; c = m_tree->GetNextSiblingItem(c)) {
            int id = 0;
            // The default kind holds the count of items seen so far, so it differs for every item.
            // A child that is neither group nor vehicle, or a vehicle the registry does not know,
            // thus forms a run of its own and keeps its place.
            QString kind = "other " + QString::number(keys.size());
            if (data->GroupOfItem(c, id)) {
                kind = "group";
            } else if (data->VehicleOfItem(c, id)) {
                CVehicleFunc v = registry->FindVehicleByID(id);
                if (v.IsValid())
                    kind = QString("vehicle %1 %2").arg(v.GetData()->IsOnline()).arg(v.GetData()->GetLayoutKind());
            }
            if (kind != previous || run < 0) ++run;
            previous = kind;
            keys.emplace(c, std::make_pair(run, QString::fromStdWString(m_tree->GetItemText(c))));
        }
        // Compares the copied keys and does not ask the tree while it is being reordered. The loop
        // above must have entered every child, as at() throws for an unknown one. The run decides
        // first, and names count only within the same run.
        m_tree->SortChildren(parent, [&keys](platform::ui::TreeItem a, platform::ui::TreeItem b) {
            const auto& ka = keys.at(a);
            const auto& kb = keys.at(b);
            return ka.first != kb.first ? ka.first < kb.first : NaturalLess(ka.second, kb.second);
        });
    }
    index->FindUseFinish(data);
}

// Runs for every record, so it touches no widget. Records of vehicles 7, 7 and 9 make three
// records but two reporting vehicles, since insert reports true only for a new id.
void MainWindow::Running(int vehicleId, bool) {
    if (m_closed) return;
    m_counts.records++;
    m_dirty.insert(vehicleId);
    if (m_reporting.insert(vehicleId).second) m_counts.reporting = int(m_reporting.size());
}

void MainWindow::UpdateIcons() {
    // Before Ready the marks are kept, not cleared, so vehicles that reported early get their icon
    // on the first tick after it.
    if (m_dirty.empty() || !m_isReady) return;
    CVehicleBaseMgr* registry = CVehicleBaseMgr::GetInstance();
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    CMgrDevImg* images = CMgrDevImg::GetInstance();
    for (int id : m_dirty) {
        platform::ui::TreeItem item = index->FindVehicleItem(m_tree, id);
        if (!item) continue;
        CVehicleFunc v = registry->FindVehicleByID(id);
        if (!v.IsValid()) continue;
        const int icon = images->GetVehiIcon(v.GetData());
        int image = -1, selected = -1;
        m_tree->GetItemImage(item, image, selected);
        // Skips the repaint when the picture is already right, which also keeps iconUpdates a
        // count of real changes.
        if (image == icon) continue;
        m_tree->SetItemImage(item, icon, icon);
        m_counts.iconUpdates++;
    }
    // Marks of vehicles missing from the tree or the registry are dropped too; their next record
    // sets them again.
    m_dirty.clear();
}

void MainWindow::ShowChannelOpen(const std::string& devIdno, int channel, bool open) {
    if (!m_isReady) return;
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno.c_str());
    if (!v.IsValid()) return;
    platform::ui::TreeItem item = CTreeRootMgr::GetInstance()->FindVehicleItem(m_tree, v.GetID());
    // Channel items carry their channel number as item data. A vehicle without a tree item gives a
    // null start, and the loop does not run.
    for (platform::ui::TreeItem c = item ? m_tree->GetChildItem(item) : nullptr; c; c = m_tree->GetNextSiblingItem(c))
        if (m_tree->GetItemData(c) == uintptr_t(channel)) {
            const int icon = CMgrDevImg::GetInstance()->GetChnIcon(0, 0, open ? 1 : 0);
            m_tree->SetItemImage(c, icon, icon);
        }
}

void MainWindow::Alarm(const AlarmRow& row) {
    if (m_closed) return;
    m_counts.alarms++;
    m_alarms->Add(row);
}

void MainWindow::Notice(const std::string& text) {
    if (m_closed) return;
    statusBar()->showMessage(QString::fromStdString(text), 30000);
}

// Gap messages are tested first, because they are non-zero and would otherwise count as a lost
// link. Message 0 is a new login; any other turns the link text red and adds one loss, so several
// such messages in one outage count several times.
void MainWindow::Session(int message, const std::string& text) {
    if (m_closed) return;
    const QString t = QString::fromStdString(text);
    if (IsGap(message)) {
        statusBar()->showMessage(t, 10000);
    } else if (message == 0) {
        m_counts.logins++;
        SetLink(QString("logged in again to %1:%2").arg(QString::fromStdString(m_ready.address)).arg(m_ready.port),
                true);
    } else {
        m_counts.linkLosses++;
        SetLink(t + (message == 2 ? QString("; logging in again") : QString()), false);
    }
}

void MainWindow::SetLink(const QString& text, bool good) {
    m_link->setStyleSheet(good ? "color: #1b7a1b;" : "color: #b00000; font-weight: bold;");
    ShowLinkText(text);
}

void MainWindow::ShowLinkText(const QString& text) {
    // A long text (a failure naming two servers) is cut to its room with an
    // ellipsis, so that the window never needs more than its screen; the whole
    // text is the label's tip.
    m_linkText = text;
    m_link->setText(m_link->fontMetrics().elidedText(text, Qt::ElideRight, kLinkWidth));
    m_link->setToolTip(text);
}

// Returns the whole text, not the label's, which may be cut with an ellipsis.
QString MainWindow::LinkText() const { return m_linkText; }
QString MainWindow::CountsText() const { return m_countsLabel->text(); }

void MainWindow::ShowCounts() {
    m_countsLabel->setText(QString("%1, %2 reporting | %3 | %4 | %5 of %6 live")
                               .arg(CountOf(m_ready.vehicles, "vehicle", "vehicles"))
                               .arg(m_counts.reporting)
                               .arg(CountOf(qint64(m_counts.records), "record", "records"))
                               .arg(CountOf(qint64(m_counts.alarms), "alarm", "alarms"))
                               .arg(m_video->OpenPanes())
                               .arg(CountOf(m_video->Split(), "pane", "panes")));
}

// The ids come from the tree's index, and only those with a checked item are kept.
std::vector<int> MainWindow::CheckedVehicles() const {
    std::vector<int> out;
    int* ids = nullptr;
    int count = 0;
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    index->GetAllVehicleID(m_tree, &ids, count);
    for (int i = 0; ids && i < count; ++i) {
        platform::ui::TreeItem item = index->FindVehicleItem(m_tree, ids[i]);
        if (item && m_tree->GetCheck(item)) out.push_back(ids[i]);
    }
    BASEKIT_Release(ids);
    // The order matters to OpenCommandWindow, whose plug-in window presets the first vehicle: with
    // 12, 4 and 9 checked, that is 4.
    std::sort(out.begin(), out.end());
    return out;
}

void MainWindow::OnTreeDoubleClick(QTreeWidgetItem* item) {
    int channel = -1;
    CVehicleFunc v = CTreeRootMgr::GetInstance()->GetVehicleFromItem(m_tree, item, channel);
    if (!v.IsValid() || channel < 0) return;  // only channel items open video
    OpenChannel(v.GetID(), channel);
}

// Gives the pane number, or -1 when the vehicle is unknown or has no main device number. A refusal
// by the video area comes back as its negative value, with a message in the status bar.
int MainWindow::OpenChannel(int vehicleId, int channel) {
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(vehicleId);
    const char* dev = v.IsValid() ? v.GetMainDevIDNO() : nullptr;
    if (!dev || !*dev) return -1;
    // The device number stands in as the pane's title when the vehicle has no plate.
    const int pane = m_video->OpenChannel(dev, v.GetVehiIDNO() ? v.GetVehiIDNO() : dev, channel, m_ready.liveDirPort);
    if (pane < 0) statusBar()->showMessage(QString("live video of %1 could not be opened").arg(dev), 5000);
    ShowCounts();
    return pane;
}

QWidget* MainWindow::OpenCommandWindow(int kind) {
    // The list may be empty; the window then opens without a preset vehicle and without one in its
    // title.
    const std::vector<int> vehicles = CheckedVehicles();
    if (!m_commands->Available()) {
        statusBar()->showMessage(QString::fromStdString(m_commands->Missing()), 10000);
        return nullptr;
    }
    QWidget* w = m_commands->Open(kind, vehicles, this);
    if (!w) statusBar()->showMessage("the command window could not be opened", 5000);
    return w;
}

int MainWindow::ShowTip(const std::wstring& text, const std::wstring& caption, unsigned flags) {
    // Qt widgets may be used only on the UI thread, so a call from another thread gets -1 and no
    // box.
    if (QThread::currentThread() != thread()) return -1;
    // Only the lowest bit is read: flags 1 shows OK and Cancel, flags 0 shows OK alone.
    const bool withCancel = flags & 1;
    QMessageBox box(QMessageBox::Information, caption.empty() ? windowTitle() : QString::fromStdWString(caption),
                    QString::fromStdWString(text), withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    // Gives 1 for OK and 2 for any other answer, such as Escape when there is a Cancel button.
    return box.exec() == QMessageBox::Ok ? 1 : 2;
}

// Blocks until the window closes. Every 20 ms drain is called on the UI thread, and its result is
// not used.
void MainWindow::Loop(const std::function<bool()>& drain) {
    QEventLoop loop;
    // Holds a reference to the local loop, so it must be cleared before this method returns;
    // closeEvent calls it whenever it is set.
    m_quit = [&loop] { loop.quit(); };
    QTimer take;
    take.setInterval(20);
    QObject::connect(&take, &QTimer::timeout, this, [&drain] { drain(); });
    take.start();
    m_iconTimer.start();
    show();
    // A zero timer fires only once events are processed, so onStarted finds the loop already
    // running and may close the window.
    if (onStarted) QTimer::singleShot(0, this, [this] { onStarted(*this); });
    // The user may have closed the window while it was still connecting. No quit would come then,
    // so the loop must not start.
    if (!m_closed) loop.exec();
    take.stop();
    m_quit = nullptr;
    CloseAll();
}

// May be called repeatedly. m_closed goes first, so that nothing arriving during the teardown
// reaches the widgets.
void MainWindow::CloseAll() {
    m_closed = true;
    m_iconTimer.stop();
    // Video closes while the tree and its index still exist, because onChannel looks up the
    // channel's item to change its picture.
    m_video->CloseAll();
    m_commands->DestroyAll();
    if (m_isReady) {
        // The index entry for this tree goes before the items it refers to.
        CTreeRootMgr::GetInstance()->DeleteTreeRootData(m_tree);
        m_tree->DeleteAllItems();
        m_isReady = false;
    }
}

void MainWindow::Connecting(const std::string& address, int port) {
    ShowConnecting(QString("%1:%2").arg(QString::fromStdString(address)).arg(port));
    // A window the user has closed is not brought back by a further connection attempt.
    if (!m_closed) show();
}

// Handles pending events for up to 15 ms, user input included, so the window may have been closed
// when this returns.
void MainWindow::Wait() { QCoreApplication::processEvents(QEventLoop::AllEvents, 15); }

void MainWindow::ShowProgress(const QString& text) {
    // Clears the green or red that SetLink gave, as progress is neither good nor bad.
    m_link->setStyleSheet(QString());
    ShowLinkText(text);
}

void MainWindow::ShowConnecting(const QString& where) { ShowProgress("connecting to " + where); }

// Shows the failure in the link label and in a modal box, and returns the box's answer, or -1 if
// the window was already closed. A closeAfterMs of zero or less leaves the box open until it is
// answered.
int MainWindow::ShowFailure(const QString& text, int closeAfterMs) {
    SetLink(text, false);
    if (m_closed) return -1;
    show();
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // Points to a local box, so it is valid only while exec runs and is cleared right after.
    m_failureBox = &box;
    // The box is the timer's context object: if it is answered early and destroyed, the pending
    // shot is dropped and never reaches a dead box.
    if (closeAfterMs > 0) QTimer::singleShot(closeAfterMs, &box, [&box] { box.done(QMessageBox::Ok); });
    const int answer = box.exec();
    m_failureBox = nullptr;
    return answer;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitOnScreen(this);
}

// Only marks the window closed and ends the loop; the teardown follows in Loop once exec has
// returned. Before Loop m_quit is empty, and m_closed alone carries the request.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_closed = true;
    if (m_quit) m_quit();
}

}  // namespace fleethost
