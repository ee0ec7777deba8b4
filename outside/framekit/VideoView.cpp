/*
 * Paints decoded pictures in a child widget laid over a host window and carries calls from other
 * threads to it. VideoSurface copies each frame into a shared slot and queues one picture update
 * at a time, which hands VideoView its own copy to paint. The methods here copy the view's
 * QPointer under m_mutex and drop that lock before going to the UI thread, so a view deleted
 * meanwhile is simply skipped.
 */
#include "framekit/VideoView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

namespace framekit {

namespace {

bool onUiThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

}  // namespace

// Clamping the count to at least 1 keeps rows above 0 in FitToWindow, which divides by it.
VideoView::VideoView(QWidget* window, int cell, int cells)
    : QWidget(window), m_cell(cell < 0 ? 0 : cell), m_cells(cells < 1 ? 1 : cells) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks stay the host's
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    window->installEventFilter(this);
    FitToWindow();
    show();
}

void VideoView::SetPicture(const QImage& image) {
    m_image = image;
    update();
}

void VideoView::SetOsd(int x, int y, const QString& text, uint32_t rgb, int pointSize) {
    m_osd = text;
    m_osdAt = QPoint(x, y);
    m_osdRgb = rgb;
    m_osdSize = pointSize > 0 ? pointSize : 12;
    update();
}

void VideoView::Flash() {
    m_flash = true;
    update();
    QPointer<VideoView> self(this);
    QTimer::singleShot(300, this, [self] {
        if (!self) return;
        self->m_flash = false;
        self->update();
    });
}

void VideoView::FitToWindow() {
    if (!parentWidget()) return;
    const QRect r = parentWidget()->rect();
    // A grid of about as many columns as rows; cell i is row i / cols, column i % cols.
    int cols = 1;
    while (cols * cols < m_cells) ++cols;
    const int rows = (m_cells + cols - 1) / cols;
    // Cell 4 of 5 gives cols 3, rows 2, c 1, row 1. In a 640 by 480 window it spans x 213 to 426
    // and y 240 to 480. Multiplying before dividing makes neighbours share an edge, with no gap
    // from rounding.
    const int c = m_cell % cols, row = m_cell / cols;
    const int x0 = r.width() * c / cols, x1 = r.width() * (c + 1) / cols;
    const int y0 = r.height() * row / rows, y1 = r.height() * (row + 1) / rows;
    setGeometry(QRect(x0, y0, x1 - x0, y1 - y0));
}

// A 1920x1080 picture in an 800x600 view scales to 800x450 and is centred at (0, 75). Empty
// without a picture or an area, which also keeps paintEvent from dividing by a zero picture size.
QRect VideoView::PictureRect() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return {};
    QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QRect target = PictureRect();
    if (!target.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }
    if (!m_osd.isEmpty() && !target.isEmpty()) {
        QFont f = p.font();
        f.setPointSize(m_osdSize);
        p.setFont(f);
        p.setPen(QColor::fromRgb(m_osdRgb));
        // OSD positions are picture pixels: scale them with the picture.
        const double sx = double(target.width()) / m_image.width();
        const double sy = double(target.height()) / m_image.height();
        p.drawText(QPoint(target.x() + int(m_osdAt.x() * sx), target.y() + int(m_osdAt.y() * sy)), m_osd);
    }
    if (m_flash) {
        p.setPen(QPen(Qt::red, 3));
        // Inset so that the 3 pixel pen, centred on the outline, stays inside the widget.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

bool VideoView::eventFilter(QObject* watched, QEvent* event) {
    // The view has no layout, so the host's resize event is what keeps its cell in step.
    if (watched == parentWidget() && event->type() == QEvent::Resize) FitToWindow();
    return QWidget::eventFilter(watched, event);
}

VideoSurface::~VideoSurface() { Detach(); }

// Queued calls run after the caller has returned, so f must capture by value. Without an
// application the call is dropped.
template <typename F>
void VideoSurface::OnUi(F&& f) const {
    if (!QCoreApplication::instance()) return;
    if (onUiThread())
        f();
    else
        QMetaObject::invokeMethod(qApp, std::forward<F>(f), Qt::QueuedConnection);
}

bool VideoSurface::Attach(void* window, int cell, int cells) {
    Detach();
    if (!window) return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    auto* w = static_cast<QWidget*>(window);
    QPointer<QWidget> guard(w);
    VideoView* made = nullptr;
    auto make = [&] {
        if (guard) made = new VideoView(guard.data(), cell, cells);
    };
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call. The
    // blocking wait is also what lets make capture locals by reference, and m_mutex is not held
    // during it.
    if (onUiThread())
        make();
    else
        QMetaObject::invokeMethod(qApp, make, Qt::BlockingQueuedConnection);
    std::lock_guard<std::mutex> lk(m_mutex);
    m_view = made;
    return made != nullptr;
}

bool VideoSurface::Attached() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return !m_view.isNull();
}

void VideoSurface::Detach() {
    QPointer<VideoView> v;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        v = m_view;
        m_view = nullptr;
    }
    // Deletion is left to the view's own thread, since Detach may run on another.
    if (v) v->deleteLater();
}

void VideoSurface::Show(const std::vector<uint8_t>& rgb, int w, int h) {
    QPointer<VideoView> v;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_view.isNull()) return;
        v = m_view;
    }
    std::shared_ptr<Latest> latest = m_latest;
    {
        std::lock_guard<std::mutex> lk(latest->mutex);
        QImage& img = latest->image;
        if (img.width() != w || img.height() != h) img = QImage(w, h, QImage::Format_RGB32);
        // rgb must hold at least w * h * 4 bytes; RGB32 rows have no padding, so one copy fills
        // the image.
        memcpy(img.bits(), rgb.data(), static_cast<size_t>(w) * h * 4);  // bits() detaches from a shown copy
    }
    if (latest->pending.exchange(true)) return;  // a repaint is on its way and will take the newest
    OnUi([latest, v] {
        QImage img;
        {
            std::lock_guard<std::mutex> lk(latest->mutex);
            // Cleared under the lock that guards the image: a Show that stores its picture after
            // this copy finds pending false and queues a new update, so the last picture is not
            // lost.
            latest->pending = false;
            img = latest->image.copy();
        }
        if (v) v->SetPicture(img);
    });
}

void VideoSurface::SetOsd(int x, int y, const char* text, uint32_t rgb, int pointSize) {
    QPointer<VideoView> v;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        v = m_view;
    }
    QString t = QString::fromUtf8(text ? text : "");
    OnUi([v, x, y, t, rgb, pointSize] {
        if (v) v->SetOsd(x, y, t, rgb, pointSize);
    });
}

void VideoSurface::Flash() {
    QPointer<VideoView> v;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        v = m_view;
    }
    OnUi([v] {
        if (v) v->Flash();
    });
}

void VideoSurface::FitToWindow() {
    QPointer<VideoView> v;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        v = m_view;
    }
    OnUi([v] {
        if (v) v->FitToWindow();
    });
}

}  // namespace framekit
