/*
 * Decodes a picture from bytes and shows it through one off-screen image, m_offscreen, which
 * paintEvent copies to the widget. Loading clears the old state, decodes into m_still or
 * m_arrFrames and then has PrepareDC size the widget and make the buffer. Play draws into that
 * buffer: a still picture once, an animation frame by frame, each frame arming the timer for the
 * next. Load first, then set the background, then play, because loading resets the colour and both
 * later calls do nothing until the buffer exists.
 */
#include "termdesk/controls/PictureEx.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include "platform/core/Tick.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// Single shot because each frame has its own wait, so ScheduleNext arms the timer anew every time.
CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent), m_pFrameTimer(new QTimer(this)) {
    m_pFrameTimer->setSingleShot(true);
    m_pFrameTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pFrameTimer, &QTimer::timeout, this, [this]() { NextFrame(); });
    setAttribute(Qt::WA_NoSystemBackground);
}

CPictureEx::~CPictureEx() { Clear(); }

bool CPictureEx::LoadFromFile(const wchar_t* path) {
    Clear();
    if (path == nullptr) return false;
    QFile file(QString::fromWCharArray(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A skin picture; anything larger than the decoded-frame limit is not one.
    if (file.size() > kMaxFrameBytes) return false;
    const QByteArray data = file.readAll();
    // A short read is refused here, so a cut-off buffer never reaches the decoder.
    if (data.size() != file.size()) return false;
    return LoadFromMemory(data);
}

bool CPictureEx::LoadFromMemory(const QByteArray& data) {
    Clear();
    m_nDataSize = data.size();
    if (!data.startsWith("GIF")) {
        if (!platform::ui::LoadImageData(data, &m_still)) return false;
        m_PictureSize = m_still.size();
        return PrepareDC(m_PictureSize.width(), m_PictureSize.height());
    }
    m_bIsGIF = true;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    const QSize screen = reader.size();
    // One factor is widened to 64 bits before multiplying, so a huge logical screen cannot
    // overflow int and slip under the limit.
    if (!screen.isValid() || screen.isEmpty() ||
        static_cast<qint64>(screen.width()) * screen.height() > platform::ui::kMaxImagePixels)
        return false;
    qint64 bytes = 0;
    while (static_cast<int>(m_arrFrames.size()) < kMaxFrames) {
        QImage image;
        if (!reader.read(&image) || image.isNull()) break;
        bytes += image.sizeInBytes();
        // The frame that passes the limit is dropped; those stored before it stay and still play.
        if (bytes > kMaxFrameBytes) break;
        TFrame frame;
        // Qt gives milliseconds and the frame stores hundredths: 120 ms becomes 12. A negative
        // delay counts as 0.
        frame.delay = static_cast<unsigned>(std::max(0, reader.nextImageDelay()) / 10);
        frame.width = image.width();
        frame.height = image.height();
        frame.picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_arrFrames.push_back(std::move(frame));
    }
    if (m_arrFrames.empty()) {
        m_bIsGIF = false;
        return false;
    }
    m_PictureSize = screen;
    // m_bIsGIF stays true here, but with the array emptied Play takes the still path and
    // FrameCount gives 0.
    if (m_arrFrames.size() == 1) {
        m_still = m_arrFrames.front().picture;
        m_arrFrames.clear();
    }
    return PrepareDC(screen.width(), screen.height());
}

bool CPictureEx::PrepareDC(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    resize(width, height);
    m_offscreen = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_offscreen.isNull()) return false;
    // The menu colour shows until Play or SetBackground paints over it.
    m_offscreen.fill(platform::ui::ToQColor(platform::ui::SysColor(platform::ui::kColorMenu)));
    m_bIsInitialized = true;
    return true;
}

int CPictureEx::FrameWaitMs(int index) const {
    if (index < 0 || index >= FrameCount()) return 0;
    const unsigned delay = m_arrFrames[index].delay;
    // A delay of 4 gives 100 ms, while 5 gives 50 ms.
    return delay < 5 ? 100 : static_cast<int>(delay) * 10;
}

// The index must be valid. Frames are already composed over the whole screen, so the buffer is
// refilled first; otherwise the previous frame would show through transparent pixels.
void CPictureEx::ShowFrame(int index) {
    m_offscreen.fill(platform::ui::ToQColor(m_clrBackground));
    QPainter p(&m_offscreen);
    const TFrame& f = m_arrFrames[index];
    p.drawImage(QPoint(f.left, f.top), f.picture);
    p.end();
    update();
}

void CPictureEx::ScheduleNext() {
    m_pFrameTimer->start(static_cast<int>(platform::TicksToRealMs(static_cast<uint32_t>(FrameWaitMs(m_nCurrFrame)))));
}

void CPictureEx::NextFrame() {
    if (!m_bIsPlaying || m_arrFrames.empty()) return;
    // Wraps to the start: with 3 frames, index 2 goes to (2 + 1) % 3 = 0.
    m_nCurrFrame = (m_nCurrFrame + 1) % FrameCount();
    ShowFrame(m_nCurrFrame);
    ScheduleNext();
}

bool CPictureEx::Play() {
    if (!m_bIsInitialized) return false;
    if (m_bIsGIF && m_arrFrames.size() > 1) {
        // A second call while running leaves the timer alone, so the current frame's wait is not
        // restarted.
        if (m_bIsPlaying) return false;
        m_bIsPlaying = true;
        ShowFrame(m_nCurrFrame);
        ScheduleNext();
        return false;
    }
    if (m_still.isNull()) return false;
    m_offscreen.fill(platform::ui::ToQColor(m_clrBackground));
    QPainter p(&m_offscreen);
    p.drawImage(QRect(QPoint(0, 0), m_PictureSize), m_still);
    p.end();
    update();
    return true;
}

void CPictureEx::Halt() {
    m_bIsPlaying = false;
    m_pFrameTimer->stop();
}

// The colour key setting is not reset, so it carries over to the next picture.
void CPictureEx::Clear() {
    Halt();
    m_still = QImage();
    m_arrFrames.clear();
    m_offscreen = QImage();
    m_bIsInitialized = false;
    m_clrBackground = RGB(255, 255, 255);
    m_nCurrFrame = 0;
    m_nDataSize = 0;
    m_bIsGIF = false;
    m_PictureSize = QSize();
}

void CPictureEx::SetBackground(COLORREF color) {
    if (!m_bIsInitialized) return;
    m_clrBackground = color;
    // This wipes the picture from the buffer; it comes back with the next frame or the next Play.
    m_offscreen.fill(platform::ui::ToQColor(color));
    update();
}

void CPictureEx::SetColorKey(bool on) {
    m_bColorKey = on;
    update();
}

void CPictureEx::paintEvent(QPaintEvent*) {
    if (m_offscreen.isNull()) return;
    QPainter p(this);
    if (!m_bColorKey) {
        p.drawImage(0, 0, m_offscreen);
        return;
    }
    // The background colour becomes see-through.
    QImage keyed = m_offscreen.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides so that only the colour is compared; the separate
    // alpha test then leaves partly transparent pixels as they are.
    const QRgb key = platform::ui::ToQColor(m_clrBackground).rgb() | 0xFF000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] | 0xFF000000u) == key && qAlpha(line[x]) == 255) line[x] = 0;
    }
    // Source mode copies the cleared pixels with their zero alpha; the default blending would
    // leave the destination unchanged there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, keyed);
}
