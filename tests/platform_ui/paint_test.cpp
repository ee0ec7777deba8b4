// Pixel rules of the painter helpers on an offscreen image.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "QtApp.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Font.h"

using namespace platform::ui;

namespace {

constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kRed = Rgb(255, 0, 0);

// Each test starts with a white image of 40 by 30, paints through Paint and reads the result back
// with At and CountOf. The application comes first because Qt needs one for fonts and widgets.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::EnsureApp();
        image = QImage(40, 30, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
    }
    ColorRef At(int x, int y) const { return FromQColor(image.pixelColor(x, y)); }
    int CountOf(ColorRef c) const {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += At(x, y) == c;
        return n;
    }
    // The painter exists only during the call, and its destructor ends the painting. Read, refill
    // or replace the image outside f, when no painter is active on it.
    template <class F>
    void Paint(F f) {
        QPainter p(&image);
        f(&p);
    }
    QImage image;
};

TEST(ColorTest, ColorRefIsBlueGreenRedFromTheHighByte) {
    EXPECT_EQ(Rgb(1, 2, 3), 0x00030201u);
    EXPECT_EQ(RedOf(0x00030201u), 1);
    EXPECT_EQ(GreenOf(0x00030201u), 2);
    EXPECT_EQ(BlueOf(0x00030201u), 3);
    // 300 - 256 is 44, -1 has the low byte 255, and 256 has the low byte 0.
    EXPECT_EQ(Rgb(300, -1, 256), Rgb(44, 255, 0));  // each component keeps its low byte
    EXPECT_EQ(FromQColor(ToQColor(Rgb(10, 20, 30))), Rgb(10, 20, 30));
}

TEST_F(PaintTest, FillRectCoversExactlyTheRectangle) {
    Paint([](QPainter* p) { FillRect(p, Rect{2, 3, 7, 5}, kRed); });
    // Columns 2 to 6 and rows 3 and 4.
    EXPECT_EQ(CountOf(kRed), 5 * 2);
    EXPECT_EQ(At(2, 3), kRed);
    EXPECT_EQ(At(6, 4), kRed);
    EXPECT_EQ(At(7, 4), kWhite);  // right and bottom are outside
    EXPECT_EQ(At(6, 5), kWhite);
}

TEST_F(PaintTest, EmptyRectanglesAndNullPaintersPaintNothing) {
    Paint([](QPainter* p) {
        FillRect(p, Rect{5, 5, 5, 10}, kRed);
        // A right edge to the left of the left edge counts as empty; the two are not swapped.
        FillRect(p, Rect{5, 5, 4, 10}, kRed);
        FrameRect(p, Rect{5, 5, 10, 5}, kRed);
        GradientFillV(p, Rect{0, 10, 30, 10}, kRed, kRed);
        GradientFillV(p, Rect{0, 10, 30, 9}, kRed, kRed);
        // The end point is never drawn, so a line that ends where it starts has no pixels.
        DrawLine(p, 3, 3, 3, 3, kRed);
        DrawTextLine(p, Rect{0, 0, 0, 0}, QStringLiteral("x"), QFont(), kRed, AlignLeft);
    });
    FillRect(nullptr, Rect{0, 0, 10, 10}, kRed);
    GradientFillV(nullptr, Rect{0, 0, 10, 10}, kRed, kRed);
    DrawLine(nullptr, 0, 0, 5, 5, kRed);
    EXPECT_EQ(CountOf(kWhite), 40 * 30);
}

TEST_F(PaintTest, LineLeavesItsEndPointUndrawnInEveryDirection) {
    // drawn is the longer of the two distances: from 2 to 12 there are ten pixels, 2 to 11. The
    // diagonal also has ten, one for each step.
    struct Case {
        int x1, y1, x2, y2;
        int drawn;
        int endX, endY;
    };
    const Case cases[] = {
        {2, 4, 12, 4, 10, 12, 4},  // left to right
        {12, 6, 2, 6, 10, 2, 6},   // right to left
        {5, 1, 5, 21, 20, 5, 21},  // downwards
        {8, 21, 8, 1, 20, 8, 1},   // upwards
        {0, 0, 10, 10, 10, 10, 10},  // diagonal
    };
    for (const Case& c : cases) {
        // CountOf looks at the whole image, so the previous line has to go first.
        image.fill(QColor(255, 255, 255));
        Paint([&](QPainter* p) { DrawLine(p, c.x1, c.y1, c.x2, c.y2, kRed); });
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(CountOf(kRed), c.drawn);
        EXPECT_EQ(At(c.x1, c.y1), kRed);
        EXPECT_EQ(At(c.endX, c.endY), kWhite);
    }
}

TEST_F(PaintTest, PenStylesDashDotAndNull) {
    Paint([](QPainter* p) {
        // The lines are two rows apart so that they cannot touch, and they end at 40 so that the
        // last column, 39, is still covered.
        DrawLine(p, 0, 1, 40, 1, kRed, PenDash);
        DrawLine(p, 0, 3, 40, 3, kRed, PenDot);
        DrawLine(p, 0, 5, 40, 5, kRed, PenNull);
    });
    // Dash: 18 on, 6 off, then on again.
    EXPECT_EQ(At(0, 1), kRed);
    // The pattern repeats every 24 pixels: 0 to 17 are drawn, 18 to 23 are left out, and 24 starts
    // the next dash.
    EXPECT_EQ(At(17, 1), kRed);
    EXPECT_EQ(At(18, 1), kWhite);
    EXPECT_EQ(At(23, 1), kWhite);
    EXPECT_EQ(At(24, 1), kRed);
    // Dot: 3 on, 3 off.
    EXPECT_EQ(At(2, 3), kRed);
    EXPECT_EQ(At(3, 3), kWhite);
    EXPECT_EQ(At(6, 3), kRed);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(At(x, 5), kWhite);
}

TEST_F(PaintTest, HelpersLeaveThePaintersPenBrushAndHintsAsTheyWere) {
    Paint([](QPainter* p) {
        // The pen, brush and hint are set to values different from those passed to the helpers, so
        // anything left behind by a helper shows. The checks stay inside the lambda because the
        // painter is gone afterwards.
        const QPen pen(QColor(1, 2, 3), 4, Qt::DashLine);
        p->setPen(pen);
        p->setBrush(QColor(9, 9, 9));
        p->setRenderHint(QPainter::Antialiasing, true);
        DrawLine(p, 0, 0, 30, 20, kRed, PenDot);
        FillRect(p, Rect{0, 0, 5, 5}, kRed);
        GradientFillV(p, Rect{0, 0, 5, 5}, kRed, kWhite);
        DrawTextLine(p, Rect{0, 0, 40, 30}, QStringLiteral("x"), QFont(), kRed, AlignCenter);
        EXPECT_EQ(p->pen(), pen);
        EXPECT_EQ(p->brush().color(), QColor(9, 9, 9));
        EXPECT_TRUE(p->testRenderHint(QPainter::Antialiasing));
    });
}

TEST_F(PaintTest, FrameIsOnePixelOnTheOutermostPixels) {
    Paint([](QPainter* p) { FrameRect(p, Rect{1, 1, 11, 6}, kRed); });
    // The rectangle is 10 by 5: two full rows of ten, and two sides of three pixels between them.
    EXPECT_EQ(CountOf(kRed), 2 * 10 + 2 * 3);
    EXPECT_EQ(At(1, 1), kRed);
    EXPECT_EQ(At(10, 5), kRed);
    EXPECT_EQ(At(2, 2), kWhite);
    EXPECT_EQ(At(11, 5), kWhite);
}

TEST_F(PaintTest, VerticalGradientRowsStepFromTopColourTowardsBottomColour) {
    const ColorRef top = Rgb(0, 100, 255), bottom = Rgb(200, 0, 55);
    // The rectangle covers rows 2 to 21 and columns 4 to 23, which makes 20 gradient rows.
    Paint([&](QPainter* p) { GradientFillV(p, Rect{4, 2, 24, 22}, top, bottom); });
    EXPECT_EQ(At(4, 2), top);
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(At(10, 2 + row), GradientRowColor(top, bottom, row, 20)) << row;
        EXPECT_EQ(At(4, 2 + row), At(23, 2 + row));  // each row is one colour
    }
    // Halfway down, each component is the mean of its two ends: 0 and 200 give 100, 100 and 0 give
    // 50, 255 and 55 give 155.
    EXPECT_EQ(GradientRowColor(top, bottom, 10, 20), Rgb(100, 50, 155));
    // Row 19 is 19/20 of the way: 200 * 19/20 is 190, 100 - 95 is 5 and 255 - 190 is 65. The
    // bottom colour itself is not reached.
    EXPECT_EQ(GradientRowColor(top, bottom, 19, 20), Rgb(190, 5, 65));  // one step short of the bottom
    EXPECT_EQ(At(4, 22), kWhite);
    EXPECT_EQ(At(24, 10), kWhite);
}

TEST_F(PaintTest, SingleLineTextIsAlignedTransparentAndClipped) {
    // Wider than the 150 pixel text rectangle, so text running past its right edge would land on
    // visible pixels.
    image = QImage(200, 30, QImage::Format_RGB32);
    const QFont font = MakeFont(QStringLiteral("Tahoma"), -14, 700);
    // Finds the leftmost and rightmost columns holding a pixel that is not white, so the paler
    // edges of smoothed glyphs count too. Both stay -1 when nothing was drawn.
    auto inkColumns = [&](int& first, int& last) {
        first = -1;
        last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (At(x, y) != kWhite) {
                    if (first < 0) first = x;
                    last = x;
                }
    };
    int first = 0, last = 0;
    for (TextAlign align : {AlignLeft, AlignCenter, AlignRight}) {
        image.fill(QColor(255, 255, 255));
        Paint([&](QPainter* p) { DrawTextLine(p, Rect{0, 0, 150, 30}, QStringLiteral("Title\nline"), font, kRed, align); });
        inkColumns(first, last);
        ASSERT_GE(first, 0) << "no glyphs drawn";
        EXPECT_LT(last, 150);  // clipped to the rectangle
        if (align == AlignLeft) EXPECT_LT(first, 10);
        if (align == AlignRight) EXPECT_GT(last, 135);
        // The middle of the rectangle is 75. The margin is wide because glyph shapes and the space
        // around them depend on the font in use.
        if (align == AlignCenter) EXPECT_NEAR((first + last) / 2.0, 75.0, 8.0);
    }
    // Transparent: a filled background stays under the text, apart from the glyphs.
    image.fill(QColor(0, 0, 255));
    Paint([&](QPainter* p) { DrawTextLine(p, Rect{0, 0, 150, 30}, QStringLiteral("."), font, kRed, AlignLeft); });
    // This pixel is inside the text rectangle but far from the dot at its left, so a filled text
    // background would have changed it.
    EXPECT_EQ(At(100, 2), Rgb(0, 0, 255));
}

TEST(ClientRectTest, IsTheWidgetSizeAtTheOrigin) {
    uitest::EnsureApp();
    QWidget w;
    w.resize(120, 45);
    const Rect r = ClientRect(&w);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 45);
    // A null widget gives an empty rectangle.
    EXPECT_TRUE(ClientRect(nullptr).IsEmpty());
}

}  // namespace
