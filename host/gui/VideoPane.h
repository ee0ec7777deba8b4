// VideoPane: one pane of the window's video area. It opens live video of one
// channel of one device through the media library's exports and hands its
// video surface to StartRealPlay, so framekit decodes on the media library's
// threads and draws into a child of the surface; the pane shows a caption
// (pane number, vehicle, channel, link state) above it.
//
// Owned by the VideoArea; lives on the UI thread. The message callback runs on
// the media library's threads and only stores the message; the caption is
// refreshed on the UI thread (Refresh). Close stops and closes the handle
// before the surface can go: no callback runs and nothing is drawn after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <QFrame>
#include <QImage>

#include "streamio/StreamioApi.h"

class QLabel;

namespace fleethost {

class VideoPane : public QFrame {
public:
    VideoPane(int index, QWidget* parent = nullptr);
    ~VideoPane() override;

    // Live video of the device's channel; the directory port names the media
    // server's directory (0: the one the login gave the media library).
    bool Open(const std::string& devIdno, const std::string& plate, int channel, uint16_t dirPort);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& DevIdno() const { return m_devIdno; }
    int Channel() const { return m_channel; }

    void SetCurrent(bool current);
    // The caption from the latest message; on the UI thread.
    void Refresh();
    // What the pane's video surface shows now.
    QImage Picture() const;
    QWidget* Surface() const { return m_surface; }
    // Pictures drawn on the surface since the pane was made.
    uint64_t PicturesShown() const { return m_shown; }
    int Message() const { return m_message.load(); }

    // Called with the pane's index when the user clicks into it.
    std::function<void(int)> onChosen;
    // Called when the pane starts or stops showing a device's channel.
    std::function<void(const std::string& devIdno, int channel, bool open)> onChannel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static int OnMessage(int code, void* user);

    int m_index;
    QLabel* m_caption = nullptr;
    QWidget* m_surface = nullptr;
    STREAMIO_HANDLE m_handle = nullptr;
    std::string m_devIdno;
    std::string m_plate;
    int m_channel = -1;
    std::atomic<int> m_message{-1};  // -1: none yet
    uint64_t m_shown = 0;
    bool m_current = false;
};

}  // namespace fleethost
