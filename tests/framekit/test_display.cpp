// Display in a host window on the offscreen platform: the picture covers the
// window scaled with its aspect kept (black bars), it follows a resize, and
// the pixels drawn are the decoded picture's.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>

#include "FramekitTest.h"
#include "framekit/VideoView.h"
#include "framekit/framekit.h"

namespace framekit_test {
namespace {

void Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(Display, PictureKeepsItsAspectInTheWindow) {
    App();
    QWidget window;
    window.resize(600, 300);
    window.show();
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &p);
    FRAMEKIT_OpenStream(p, 0, 0, 2097152, 0);
    ASSERT_EQ(FRAMEKIT_SetPlayWnd(p, &window), 0);
    auto* view = window.findChild<framekit::VideoView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), window.rect());
    // Decoded on another thread, as the media library does.
    auto aus = sim::EncodeVideoClip("libx264", 352, 288, 2, 10);
    std::thread feeder([&] {
        for (const auto& au : aus)
            FRAMEKIT_InputFrameData(p, au.data(), static_cast<int>(au.size()),
                                    sim::IsKeyAccessUnit(au) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P, 0, 0);
    });
    feeder.join();
    Pump(50);
    // 352 x 288 in 600 x 300: 366 x 300, centred.
    QRect r = view->PictureRect();
    EXPECT_EQ(r.size(), QSize(366, 300));
    EXPECT_EQ(r.x(), (600 - 366) / 2);
    QImage shot = window.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 150)), QColor(Qt::black));  // the bar left of the picture
    std::vector<uint8_t> img(352 * 288 * 4);
    int w, h;
    ASSERT_EQ(FRAMEKIT_GetCurrentImage(p, img.data(), static_cast<int>(img.size()), &w, &h), 0);
    // The centre pixel on screen is (close to) the picture's centre pixel.
    uint32_t src;
    memcpy(&src, &img[(144 * 352 + 176) * 4], 4);
    QColor want = QColor::fromRgb(src), got = QColor(shot.pixel(300, 150));
    EXPECT_NEAR(got.red(), want.red(), 24);
    EXPECT_NEAR(got.green(), want.green(), 24);
    EXPECT_NEAR(got.blue(), want.blue(), 24);
    EXPECT_EQ(FRAMEKIT_FlashWnd(p), 0);
    EXPECT_EQ(FRAMEKIT_ShowOSDText(p, 10, 20, "CH1", 0xFFFFFF, 10, 0), 0);
    // A resize of the host window moves the view with it.
    window.resize(300, 600);
    Pump(20);
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_EQ(view->PictureRect().size(), QSize(300, 245));
    EXPECT_EQ(FRAMEKIT_ClosePlayHandle(p), 0);
    Pump(20);
    EXPECT_EQ(window.findChild<framekit::VideoView*>(), nullptr);  // the view went with the handle
}

TEST(Display, MultiFilePlaybackTilesItsFilesInOneWindow) {
    App();
    QWidget window;
    window.resize(600, 400);
    window.show();
    FRAMEKIT_HANDLE m = nullptr;
    ASSERT_EQ(FRAMEKIT_MPBOpenPlayHandle(0, &m, 3), 0);
    ASSERT_EQ(FRAMEKIT_MPBSetPlayWnd(m, &window), 0);
    auto views = window.findChildren<framekit::VideoView*>();
    ASSERT_EQ(views.size(), 3);
    // Three files: two columns, two rows.
    std::vector<QRect> cells;
    for (auto* v : views) cells.push_back(v->geometry());
    std::sort(cells.begin(), cells.end(), [](const QRect& a, const QRect& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    EXPECT_EQ(cells[0], QRect(0, 0, 300, 200));
    EXPECT_EQ(cells[1], QRect(300, 0, 300, 200));
    EXPECT_EQ(cells[2], QRect(0, 200, 300, 200));
    EXPECT_EQ(FRAMEKIT_MPBClosePlayHandle(m), 0);
    Pump(20);
    EXPECT_TRUE(window.findChildren<framekit::VideoView*>().isEmpty());
}

TEST(Display, WithoutAWindowOnlyTheFrameSink) {
    App();
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &p);
    EXPECT_EQ(FRAMEKIT_SetPlayWnd(p, nullptr), 0);
    EXPECT_EQ(FRAMEKIT_FlashWnd(p), 1);
    EXPECT_EQ(FRAMEKIT_ShowOSDText(p, 0, 0, "x", 0, 10, 0), 1);
    FRAMEKIT_ClosePlayHandle(p);
}

}  // namespace
}  // namespace framekit_test
