// Display of a play handle in the host's window: a child widget that covers
// the window, draws the current picture scaled with its aspect kept (black
// bars), an on-screen text and a short flash frame. Pictures come from the
// decoding thread through VideoSurface; the widget itself lives and paints
// on the UI thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace framekit {

class VideoView : public QWidget {
public:
    // cell of cells: the view's part of the window (multi-file playback
    // tiles its files in a grid; one view covers the whole window).
    VideoView(QWidget* window, int cell, int cells);
    // UI thread: takes the surface's latest picture and repaints.
    void SetPicture(const QImage& image);
    void SetOsd(int x, int y, const QString& text, uint32_t rgb, int pointSize);
    void Flash();
    void FitToWindow();
    // Where the picture is drawn (tests read it).
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage m_image;
    QString m_osd;
    QPoint m_osdAt;
    uint32_t m_osdRgb = 0xFFFFFF;
    int m_osdSize = 12;
    bool m_flash = false;
    int m_cell = 0;
    int m_cells = 1;
};

// The thread-safe side of a play handle's display. Any thread calls Show;
// the UI thread gets at most one pending repaint, always of the newest
// picture, so a slow UI never piles up pictures.
class VideoSurface {
public:
    VideoSurface() = default;
    ~VideoSurface();
    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    // Makes the view in `window` (a QWidget*), or removes it for null. False
    // when there is no Qt application or the window is no widget.
    bool Attach(void* window, int cell = 0, int cells = 1);
    bool Attached() const;
    void Show(const std::vector<uint8_t>& rgb32, int width, int height);
    void SetOsd(int x, int y, const char* text, uint32_t rgb, int pointSize);
    void Flash();
    void FitToWindow();
    VideoView* View() const { return m_view.data(); }

private:
    void Detach();
    template <typename F>
    void OnUi(F&& f) const;

    // The newest picture, shared with a repaint in flight (which may run
    // after the surface is gone).
    struct Latest {
        std::mutex mutex;
        QImage image;
        std::atomic<bool> pending{false};
    };
    QPointer<VideoView> m_view;
    mutable std::mutex m_mutex;
    std::shared_ptr<Latest> m_latest = std::make_shared<Latest>();
};

}  // namespace framekit
