// MainWindow: the host's window (fleethost --gui). The vehicle tree on the
// left (basekit's tree fill, with check boxes and channels, names ordered as a
// person reads them; the icons follow the records as they arrive), the video
// area of 1, 4 or 9 panes (a double click on a channel opens its live video in
// the current pane), the alarm list under it (names and details from the alarm
// plug-ins, newest first), a status bar with the link state and the counts
// (passing messages show beside them), and menus for the split, termdesk's
// command windows for the checked vehicles, and quitting. Shown, it is no
// larger than its screen's available room.
//
// It is the HostView of fleethost::Run, which calls it on the UI thread; the
// window is the caller's (made after the QApplication, destroyed after Run
// returned). Loop runs the event loop until the window is closed and closes
// the panes and command windows before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include "host/HostView.h"
#include "platform/ui/ImageList.h"

class QLabel;
class QMenu;
class QMessageBox;
class QAction;
class QTreeWidgetItem;

namespace platform::ui {
class TreeCtrl;
}

namespace fleethost {

class AlarmList;
class CommandWindows;
class VideoArea;

struct WindowCounts {
    uint64_t records = 0;   // records the model took while the window ran
    uint64_t alarms = 0;
    int reporting = 0;      // vehicles with at least one record
    int iconUpdates = 0;    // tree icons changed
    int linkLosses = 0;     // lost links shown
    int logins = 0;         // logins shown (the first included)
};

class MainWindow : public QMainWindow, public HostView {
public:
    MainWindow();
    ~MainWindow() override;

    // HostView
    void Connecting(const std::string& address, int port) override;
    void Wait() override;
    void Ready(const HostReady& ready) override;
    void Running(int vehicleId, bool polled) override;
    void Alarm(const AlarmRow& row) override;
    void Session(int message, const std::string& text) override;
    void Notice(const std::string& text) override;
    void Loop(const std::function<bool()>& drain) override;
    // A modal message box over the window (plain text, never rich text: tips
    // carry what terminals and servers sent); -1 off the UI thread.
    int ShowTip(const std::wstring& text, const std::wstring& caption, unsigned flags) override;

    // Called once on the UI thread when the loop has started (tests and the
    // screenshot drive the window from there).
    std::function<void(MainWindow&)> onStarted;

    platform::ui::TreeCtrl* Tree() const { return m_tree; }
    VideoArea* Video() const { return m_video; }
    AlarmList* Alarms() const { return m_alarms; }
    CommandWindows& Commands() const { return *m_commands; }
    QString LinkText() const;
    QString CountsText() const;
    const WindowCounts& Counts() const { return m_counts; }
    // The vehicles whose box is checked in the tree.
    std::vector<int> CheckedVehicles() const;
    // Opens live video of a vehicle's channel as a double click on its channel item does.
    int OpenChannel(int vehicleId, int channel);
    // Opens a command window of the kind for the checked vehicles (the menu's entries).
    QWidget* OpenCommandWindow(int kind);
    // The start-up under way in the status bar (in the plain colour);
    // ShowConnecting says "connecting to " and where.
    void ShowProgress(const QString& text);
    void ShowConnecting(const QString& where);
    // A run that ended before the window's loop (a failed login): the text in
    // the status bar and in a modal message box over the window (plain text),
    // which closes by itself after closeAfterMs when that is above 0. The box's
    // answer, or -1 when the window was closed already.
    int ShowFailure(const QString& text, int closeAfterMs = 0);
    // The failure's message box while it is shown, else null.
    QMessageBox* FailureBox() const { return m_failureBox; }
    bool Closed() const { return m_closed; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    // Orders the tree's groups and vehicles by name as a person reads them
    // (NaturalLess), within the fill's order of groups, online and offline
    // vehicles.
    void SortNamesAsRead();
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    void UpdateIcons();
    void ShowChannelOpen(const std::string& devIdno, int channel, bool open);
    void ShowCounts();
    void SetLink(const QString& text, bool good);
    void CloseAll();

    platform::ui::TreeCtrl* m_tree = nullptr;
    VideoArea* m_video = nullptr;
    AlarmList* m_alarms = nullptr;
    static constexpr int kLinkWidth = 480;  // the most the link's text takes in the status bar
    void ShowLinkText(const QString& text);
    QLabel* m_link = nullptr;
    QString m_linkText;
    QLabel* m_countsLabel = nullptr;
    QMenu* m_commandMenu = nullptr;
    std::unique_ptr<CommandWindows> m_commands;
    platform::ui::ImageList m_images;
    HostReady m_ready;
    bool m_isReady = false;
    bool m_closed = false;
    std::set<int> m_dirty;          // vehicles whose icon may have changed
    std::set<int> m_reporting;
    WindowCounts m_counts;
    QTimer m_iconTimer;
    std::function<void()> m_quit;
    QMessageBox* m_failureBox = nullptr;
};

}  // namespace fleethost
