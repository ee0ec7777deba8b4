/*
 * Plays one channel at a time through a streamio handle; a non-null handle is what makes the pane
 * count as open. Opening first closes what was playing, and the handle is stored only once play
 * has started, so a failed open leaves the pane closed. Library messages land in an atomic that
 * Refresh turns into caption text, while an event filter counts the paints of widgets placed in
 * the surface.
 */
#include "host/gui/VideoPane.h"

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace fleethost {

VideoPane::VideoPane(int index, QWidget* parent) : QFrame(parent), m_index(index) {
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    m_caption = new QLabel(this);
    m_caption->setObjectName("caption");
    m_surface = new QWidget(this);
    m_surface->setObjectName("surface");
    m_surface->setAutoFillBackground(true);
    QPalette p = m_surface->palette();
    p.setColor(QPalette::Window, Qt::black);
    m_surface->setPalette(p);
    m_surface->setMinimumSize(64, 48);
    m_surface->installEventFilter(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_surface, 1);
    SetCurrent(false);
    Refresh();
}

VideoPane::~VideoPane() { Close(); }

bool VideoPane::Open(const std::string& devIdno, const std::string& plate, int channel, uint16_t dirPort) {
    Close();
    STREAMIO_HANDLE h = nullptr;
    if (STREAMIO_OpenRealPlay(devIdno.c_str(), channel, 0, 0, 0, &h) != 0 || !h) return false;
    if (dirPort) STREAMIO_SetRealServer(h, "127.0.0.1", dirPort, "");
    // Reset before the callback is registered, so a message arriving while play starts is not
    // overwritten by -1.
    m_message = -1;
    STREAMIO_SetRealMsgCallBack(h, this, &VideoPane::OnMessage);
    if (STREAMIO_StartRealPlay(h, m_surface, 0) != 0) {
        STREAMIO_CloseRealPlay(h);
        return false;
    }
    m_handle = h;
    m_devIdno = devIdno;
    m_plate = plate;
    m_channel = channel;
    Refresh();
    if (onChannel) onChannel(m_devIdno, m_channel, true);
    return true;
}

void VideoPane::Close() {
    if (!m_handle) return;
    STREAMIO_StopRealPlay(m_handle);
    STREAMIO_CloseRealPlay(m_handle);  // no callback runs after this
    m_handle = nullptr;
    // The identity moves into locals so that onChannel still gets it, although the pane already
    // reads as closed by then.
    const std::string devIdno = std::move(m_devIdno);
    const int channel = m_channel;
    m_devIdno.clear();
    m_plate.clear();
    m_channel = -1;
    if (onChannel) onChannel(devIdno, channel, false);
    m_surface->update();
    Refresh();
}

int VideoPane::OnMessage(int code, void* user) {
    static_cast<VideoPane*>(user)->m_message = code;
    return 0;
}

void VideoPane::SetCurrent(bool current) {
    m_current = current;
    QPalette p = palette();
    // The plain box frame is drawn in WindowText, so this role's colour marks the current pane.
    p.setColor(QPalette::WindowText, current ? QColor(0, 120, 215) : QColor(96, 96, 96));
    setPalette(p);
}

// Index 0 on channel 2 with message 0 gives "1", the plate, "CH3" and "live", as both numbers
// count from 0. The text is set only when it differs, because the area's timer calls this twice a
// second.
void VideoPane::Refresh() {
    QString text = QString::number(m_index + 1) + "  ";
    if (!m_handle) {
        text += "no video";
    } else {
        text += QString::fromStdString(m_plate) + "  CH" + QString::number(m_channel + 1) + "  ";
        const int m = m_message.load();
        text += m == -1 ? QString("connecting") : m == 0 ? QString("live") : QString("message %1").arg(m);
    }
    if (m_caption->text() != text) m_caption->setText(text);
}

QImage VideoPane::Picture() const { return m_surface->grab().toImage(); }

bool VideoPane::eventFilter(QObject* watched, QEvent* event) {
    // framekit's display is a child of the surface; its paints are the pictures shown.
    if (watched == m_surface && event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    } else if (watched != m_surface && event->type() == QEvent::Paint) {
        ++m_shown;
    }
    // False lets each event go on to its widget; the filter only watches.
    return false;
}

void VideoPane::mousePressEvent(QMouseEvent* event) {
    if (onChosen) onChosen(m_index);
    QFrame::mousePressEvent(event);
}

}  // namespace fleethost
