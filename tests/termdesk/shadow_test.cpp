// The shadow picture as a pure function, and the shadow window that follows its
// owner when shadows are available.
#include <gtest/gtest.h>

#include <QTest>

#include "SkinFolder.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/WndShadow.h"

using namespace tdtest;

namespace {

int Alpha(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST(ShadowTest, DefaultsOnARectangle) {
    const QImage s = CWndShadow::MakeShadow(QRegion(), QSize(100, 60), ShadowParams{});
    ASSERT_EQ(s.size(), QSize(100, 60));
    EXPECT_EQ(s.format(), QImage::Format_ARGB32_Premultiplied);
    // Shrunk by 5, the outline's right border pixel is (94, y): the kernel stamped
    // on it gives 125 at distance 1, 75 at 3, 24 at 5 (25 less the rounding of
    // (1 - 5/6) * 150) and nothing beyond.
    struct Case {
        int x, alpha;
    } const cases[] = {{95, 125}, {96, 100}, {97, 75}, {99, 24}};
    for (const Case& c : cases) EXPECT_EQ(Alpha(s, c.x, 30), c.alpha) << c.x;
    EXPECT_EQ(Alpha(s, 50, 55), 125);  // below: row 54 is the last border row
    EXPECT_EQ(Alpha(s, 50, 57), 75);
    // Black, premultiplied: no colour at all.
    EXPECT_EQ(qRed(s.pixel(96, 30)), 0);
    // Under the owner (shifted by 5, 5) everything is clear.
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < 95; ++x) ASSERT_EQ(Alpha(s, x, y), 0) << x << "," << y;
    EXPECT_GT(Alpha(s, 2, 57), 0);  // the corners are blurred round
    EXPECT_LT(Alpha(s, 2, 57), Alpha(s, 50, 57));

    // Shifted further, the inside shows the full darkness (the kernel's centre).
    ShadowParams far;
    far.xOffset = 20;
    const QImage f = CWndShadow::MakeShadow(QRegion(), QSize(100, 60), far);
    EXPECT_EQ(Alpha(f, 79, 30), 0);
    EXPECT_EQ(Alpha(f, 80, 30), 150);
    EXPECT_EQ(Alpha(f, 94, 30), 150);
    EXPECT_EQ(Alpha(f, 95, 30), 125);
}

TEST(ShadowTest, RoundedOwnersCastRoundedShadows) {
    const QImage square = CWndShadow::MakeShadow(QRegion(), QSize(100, 60), ShadowParams{});
    const QImage round = CWndShadow::MakeShadow(QRegion(0, 0, 100, 60, QRegion::Ellipse), QSize(100, 60), ShadowParams{});
    EXPECT_GT(Alpha(square, 97, 57), 0);
    EXPECT_EQ(Alpha(round, 97, 57), 0);  // nothing at the corner of an oval owner
    EXPECT_GT(Alpha(round, 96, 30), 0);  // the widest row still casts its edge
    EXPECT_GT(Alpha(round, 50, 56), 0);
    // The small 6 x 6 rounding of the popups changes the outline at the corners only.
    const QImage popup = CWndShadow::MakeShadow(RoundRectRegion(100, 60), QSize(100, 60), ShadowParams{});
    EXPECT_EQ(Alpha(popup, 96, 30), Alpha(square, 96, 30));
    EXPECT_LE(Alpha(popup, 98, 58), Alpha(square, 98, 58));
}

TEST(ShadowTest, SizeAndColourParameters) {
    ShadowParams p;
    p.size = 3;
    p.color = platform::ui::Rgb(255, 0, 0);
    const QImage s = CWndShadow::MakeShadow(QRegion(), QSize(40, 30), p);
    EXPECT_EQ(s.size(), QSize(46, 36));
    const QRgb px = s.pixel(44, 20);
    EXPECT_GT(qAlpha(px), 0);
    EXPECT_EQ(qRed(px), qAlpha(px));  // red, premultiplied
    EXPECT_EQ(qGreen(px), 0);
    EXPECT_TRUE(CWndShadow::MakeShadow(QRegion(), QSize(0, 0), ShadowParams{}).isNull());
}

TEST(ShadowTest, TheWindowFollowsItsOwnerOnlyWhenAvailable) {
    SkinFolder skin;
    QWidget owner;
    owner.setGeometry(100, 100, 120, 80);
    CWndShadow off;
    off.AttachTo(&owner);
    EXPECT_EQ(off.ShadowWindow(), nullptr);

    CWndShadow::SetAvailable(true);
    CWndShadow shadow;
    shadow.AttachTo(&owner);
    CWndShadow::SetAvailable(false);
    ASSERT_NE(shadow.ShadowWindow(), nullptr);
    EXPECT_FALSE(shadow.ShadowWindow()->isVisible());  // the owner is hidden
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    EXPECT_TRUE(shadow.ShadowWindow()->isVisible());
    EXPECT_EQ(shadow.ShadowWindow()->geometry().size(), QSize(120, 80));
    EXPECT_EQ(shadow.ShadowWindow()->pos(), owner.frameGeometry().topLeft() + QPoint(5, 5));
    owner.move(150, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(shadow.ShadowWindow()->pos(), owner.frameGeometry().topLeft() + QPoint(5, 5));
    owner.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shadow.StatusFlags() & CWndShadow::SS_VISABLE);
    owner.hide();
    EXPECT_FALSE(shadow.ShadowWindow()->isVisible());
}

}  // namespace
