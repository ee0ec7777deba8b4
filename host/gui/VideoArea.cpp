/*
 * Keeps the same nine panes for the widget's whole life and only changes which of them the grid
 * shows, so a split never creates or destroys one. Clicks and open or close reports come up from
 * the panes through callbacks set in the constructor, while a timer keeps the visible captions
 * fresh. The current index is held below the split, so opening a channel can start from it
 * unchecked.
 */
#include "host/gui/VideoArea.h"

#include <QGridLayout>

#include "host/gui/VideoPane.h"

namespace fleethost {

VideoArea::VideoArea(QWidget* parent) : QWidget(parent) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(2);
    for (int i = 0; i < kMaxPanes; ++i) {
        auto* pane = new VideoPane(i, this);
        pane->onChosen = [this](int index) { SetCurrent(index); };
        pane->onChannel = [this](const std::string& devIdno, int channel, bool open) {
            if (onChannel) onChannel(devIdno, channel, open);
        };
        m_panes.push_back(pane);
    }
    Place();
    // Captions follow the panes' link state.
    m_refresh.setInterval(500);
    QObject::connect(&m_refresh, &QTimer::timeout, this, [this] {
        for (VideoPane* p : m_panes)
            if (p->isVisible()) p->Refresh();
    });
    m_refresh.start();
}

// The child panes are deleted later, by QWidget's destructor, when onChannel is gone; closed here,
// they find no handle then and call nothing back.
VideoArea::~VideoArea() { CloseAll(); }

bool VideoArea::SetSplit(int panes) {
    if (panes != 1 && panes != 4 && panes != 9) return false;
    m_split = panes;
    for (int i = panes; i < kMaxPanes; ++i) m_panes[size_t(i)]->Close();
    if (m_current >= panes) m_current = 0;
    Place();
    return true;
}

void VideoArea::Place() {
    const int side = m_split == 1 ? 1 : m_split == 4 ? 2 : 3;
    for (VideoPane* p : m_panes) m_grid->removeWidget(p);
    for (int i = 0; i < kMaxPanes; ++i) {
        VideoPane* p = m_panes[size_t(i)];
        if (i < m_split) {
            m_grid->addWidget(p, i / side, i % side);
            p->show();
        } else {
            p->hide();
        }
        p->SetCurrent(i == m_current);
    }
    // Unused rows and columns get stretch 0; otherwise, after going from 9 to 4, the empty third
    // ones would keep their share of the room.
    for (int i = 0; i < 3; ++i) {
        m_grid->setRowStretch(i, i < side ? 1 : 0);
        m_grid->setColumnStretch(i, i < side ? 1 : 0);
    }
}

void VideoArea::SetCurrent(int index) {
    if (index < 0 || index >= m_split) return;
    m_current = index;
    for (int i = 0; i < kMaxPanes; ++i) m_panes[size_t(i)]->SetCurrent(i == m_current);
}

// A pane already showing the channel is reopened in place. Only success moves the current pane on,
// wrapping at the split: with 4 panes, 3 is followed by 0.
int VideoArea::OpenChannel(const std::string& devIdno, const std::string& plate, int channel, uint16_t dirPort) {
    int index = m_current;
    for (int i = 0; i < m_split; ++i)
        if (m_panes[size_t(i)]->IsOpen() && m_panes[size_t(i)]->DevIdno() == devIdno &&
            m_panes[size_t(i)]->Channel() == channel)
            index = i;
    if (!m_panes[size_t(index)]->Open(devIdno, plate, channel, dirPort)) return -1;
    SetCurrent((index + 1) % m_split);
    return index;
}

void VideoArea::CloseAll() {
    for (VideoPane* p : m_panes) p->Close();
}

VideoPane* VideoArea::Pane(int index) const {
    return index >= 0 && index < kMaxPanes ? m_panes[size_t(index)] : nullptr;
}

int VideoArea::OpenPanes() const {
    int n = 0;
    for (VideoPane* p : m_panes) n += p->IsOpen() ? 1 : 0;
    return n;
}

}  // namespace fleethost
