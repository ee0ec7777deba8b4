#include "host/gui/MainWindow.h"

#include <algorithm>
#include <cstring>

#include <QActionGroup>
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
#include "hubwire/client/HubwireApi.h"
#include "platform/ui/TreeCtrl.h"

namespace fleethost {

namespace {
// Gap messages of the subscriptions (see hubwire's login messages).
bool IsGap(int message) {
    return message == HUBWIRE_LOGINMSG_RUNNING_GAP || message == HUBWIRE_LOGINMSG_ALARM_GAP;
}
}  // namespace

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
    m_link = new QLabel("logging in", this);
    m_countsLabel = new QLabel(this);
    statusBar()->addWidget(m_link, 1);
    statusBar()->addPermanentWidget(m_countsLabel);
    // A channel that plays in a pane has the open-video picture in the tree.
    m_video->onChannel = [this](const std::string& devIdno, int channel, bool open) {
        ShowChannelOpen(devIdno, channel, open);
    };
    QObject::connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
    // Icons and counts are brought up to date a few times a second, not per record.
    m_iconTimer.setInterval(250);
    QObject::connect(&m_iconTimer, &QTimer::timeout, this, [this] {
        UpdateIcons();
        ShowCounts();
    });
    BuildMenus();
    resize(1180, 720);
}

MainWindow::~MainWindow() { CloseAll(); }

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
    QMenu* view = menuBar()->addMenu("&View");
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
    m_commandMenu->addAction("Roll call", this, [this] {
        std::vector<std::string> devices;
        for (int id : CheckedVehicles()) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
            if (const char* d = v.IsValid() ? v.GetMainDevIDNO() : nullptr; d && *d) devices.push_back(d);
        }
        const int queued = m_commands->CallName(devices);
        statusBar()->showMessage(QString("roll call of %1 vehicles").arg(queued), 5000);
    });
    m_commandMenu->setEnabled(false);  // until the plug-in is loaded after the login
}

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
    // Open down to the vehicles; channels stay folded.
    if (platform::ui::TreeItem root = m_tree->GetRootItem()) m_tree->Expand(root, platform::ui::kTreeExpand);
    {
        int* groups = nullptr;
        int count = 0;
        CTreeRootMgr* index = CTreeRootMgr::GetInstance();
        index->GetAllGroupID(m_tree, &groups, count);
        for (int i = 0; groups && i < count; ++i)
            m_tree->Expand(index->FindGroupItem(m_tree, groups[i]), platform::ui::kTreeExpand);
        BASEKIT_Release(groups);
    }
    // termdesk's command windows, once the login and the lists are there.
    const bool commands = m_commands->Load(ready.appFolder);
    m_commandMenu->setEnabled(true);
    for (QAction* a : m_commandMenu->actions()) {
        a->setEnabled(commands);
        if (!commands) a->setStatusTip(QString::fromStdString(m_commands->Missing()));
    }
    m_counts.logins = 1;
    SetLink(QString("logged in to %1:%2 as %3")
                .arg(QString::fromStdString(ready.address))
                .arg(ready.port)
                .arg(QString::fromStdString(ready.user)),
            true);
    ShowCounts();
}

void MainWindow::Running(int vehicleId, bool) {
    if (m_closed) return;
    m_counts.records++;
    m_dirty.insert(vehicleId);
    if (m_reporting.insert(vehicleId).second) m_counts.reporting = int(m_reporting.size());
}

void MainWindow::UpdateIcons() {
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
        if (image == icon) continue;
        m_tree->SetItemImage(item, icon, icon);
        m_counts.iconUpdates++;
    }
    m_dirty.clear();
}

void MainWindow::ShowChannelOpen(const std::string& devIdno, int channel, bool open) {
    if (!m_isReady) return;
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno.c_str());
    if (!v.IsValid()) return;
    platform::ui::TreeItem item = CTreeRootMgr::GetInstance()->FindVehicleItem(m_tree, v.GetID());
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
    m_link->setText(text);
    m_link->setStyleSheet(good ? "color: #1b7a1b;" : "color: #b00000; font-weight: bold;");
}

QString MainWindow::LinkText() const { return m_link->text(); }
QString MainWindow::CountsText() const { return m_countsLabel->text(); }

void MainWindow::ShowCounts() {
    m_countsLabel->setText(QString("%1 vehicles, %2 reporting | %3 records | %4 alarms | %5 of %6 panes live")
                               .arg(m_ready.vehicles)
                               .arg(m_counts.reporting)
                               .arg(m_counts.records)
                               .arg(m_counts.alarms)
                               .arg(m_video->OpenPanes())
                               .arg(m_video->Split()));
}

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
    std::sort(out.begin(), out.end());
    return out;
}

void MainWindow::OnTreeDoubleClick(QTreeWidgetItem* item) {
    int channel = -1;
    CVehicleFunc v = CTreeRootMgr::GetInstance()->GetVehicleFromItem(m_tree, item, channel);
    if (!v.IsValid() || channel < 0) return;  // only channel items open video
    OpenChannel(v.GetID(), channel);
}

int MainWindow::OpenChannel(int vehicleId, int channel) {
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(vehicleId);
    const char* dev = v.IsValid() ? v.GetMainDevIDNO() : nullptr;
    if (!dev || !*dev) return -1;
    const int pane = m_video->OpenChannel(dev, v.GetVehiIDNO() ? v.GetVehiIDNO() : dev, channel, m_ready.liveDirPort);
    if (pane < 0) statusBar()->showMessage(QString("live video of %1 could not be opened").arg(dev), 5000);
    ShowCounts();
    return pane;
}

QWidget* MainWindow::OpenCommandWindow(int kind) {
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
    if (QThread::currentThread() != thread()) return -1;
    const bool withCancel = flags & 1;
    QMessageBox box(QMessageBox::Information, caption.empty() ? windowTitle() : QString::fromStdWString(caption),
                    QString::fromStdWString(text), withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok ? 1 : 2;
}

void MainWindow::Loop(const std::function<bool()>& drain) {
    QEventLoop loop;
    m_quit = [&loop] { loop.quit(); };
    QTimer take;
    take.setInterval(20);
    QObject::connect(&take, &QTimer::timeout, this, [&drain] { drain(); });
    take.start();
    m_iconTimer.start();
    show();
    if (onStarted) QTimer::singleShot(0, this, [this] { onStarted(*this); });
    if (!m_closed) loop.exec();
    take.stop();
    m_quit = nullptr;
    CloseAll();
}

void MainWindow::CloseAll() {
    m_closed = true;
    m_iconTimer.stop();
    m_video->CloseAll();
    m_commands->DestroyAll();
    if (m_isReady) {
        CTreeRootMgr::GetInstance()->DeleteTreeRootData(m_tree);
        m_tree->DeleteAllItems();
        m_isReady = false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    m_closed = true;
    if (m_quit) m_quit();
}

}  // namespace fleethost
