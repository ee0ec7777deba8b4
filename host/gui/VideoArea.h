// VideoArea: the window's video panes, split into 1, 4 or 9 (a square grid).
// One pane is the current one: a channel opened from the tree plays there and
// the next pane becomes current. Panes that a smaller split hides are closed.
//
// Owned by the main window; UI thread only. CloseAll closes every pane's live
// handle (the window calls it before the libraries shut down).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

class QGridLayout;

namespace fleethost {

class VideoPane;

class VideoArea : public QWidget {
public:
    static constexpr int kMaxPanes = 9;

    explicit VideoArea(QWidget* parent = nullptr);
    ~VideoArea() override;

    // 1, 4 or 9; anything else is refused (false).
    bool SetSplit(int panes);
    int Split() const { return m_split; }
    int Current() const { return m_current; }
    void SetCurrent(int index);
    // Opens the channel in the current pane (or the pane already showing it)
    // and moves on to the next pane; the pane's index, or -1 when the media
    // library refused the handle.
    int OpenChannel(const std::string& devIdno, const std::string& plate, int channel, uint16_t dirPort);
    void CloseAll();
    VideoPane* Pane(int index) const;
    // Called when a pane starts or stops showing a device's channel.
    std::function<void(const std::string& devIdno, int channel, bool open)> onChannel;
    int OpenPanes() const;

private:
    void Place();

    QGridLayout* m_grid = nullptr;
    std::vector<VideoPane*> m_panes;
    int m_split = 4;
    int m_current = 0;
    QTimer m_refresh;
};

}  // namespace fleethost
