// The helper tables of the control library, the image objects, and termdesk's own
// build of the helper library.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include "SkinFolder.h"
#include "basekit/foundation/theme/PathManager.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/ImgGdiPlus.h"

using namespace tdtest;
using platform::ui::Rect;
using platform::ui::SetScreenDpiOverride;

namespace {

// Checks the small helpers against tables of expected values, takes an image object through
// loading, drawing and saving, and proves that termdesk's theme object is separate from basekit's.
// The image and theme tests work on a SkinFolder, which supplies the files they read. The DPI
// override is shared by the whole process, so the scaling test sets it back to 0 when it is done.
TEST(ControlHelpersTest, DampedAndPlainDpiScaling) {
    uitest::EnsureApp();
    // Damped scaling takes half of the growth, rounded down: at 144 DPI 30 would become 45, so 30
    // + 15 / 2 = 37. Plain scaling of 10 at 120 DPI is 12.5, cut to 12. Below 96 DPI nothing
    // shrinks.
    struct Case {
        int dpi, damped30, scaled10;
    } const cases[] = {{96, 30, 10}, {120, 33, 12}, {144, 37, 15}, {192, 45, 20}, {72, 30, 10},
                       // no screen has these: the default DPI
                       {1000, 30, 10}, {1, 30, 10}};
    for (const Case& c : cases) {
        SetScreenDpiOverride(c.dpi);
        EXPECT_EQ(DpiScaleDamped(30), c.damped30) << c.dpi;
        EXPECT_EQ(TdScaleByDpi(10), c.scaled10) << c.dpi;
    }
    SetScreenDpiOverride(0);
}

TEST(ControlHelpersTest, IntegerAndDecimalTexts) {
    // A lone sign, a lone point and the empty text pass although they hold no digit. Spaces around
    // a number are ignored.
    struct Case {
        const wchar_t* text;
        bool integer, decimal;
    } const cases[] = {{L" 12 ", true, true}, {L"+", true, true},      {L"1.5", false, true}, {L"-1.5", false, true},
                       {L".", false, true},   {L"1.2.3", false, false}, {L"", true, true},    {L"12a", false, false},
                       {L"--1", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
        EXPECT_EQ(IsDecimalText(c.text), c.decimal) << c.text;
    }
    // Null is refused, unlike the empty text.
    EXPECT_FALSE(IsIntegerText(nullptr));
    EXPECT_FALSE(IsDecimalText(nullptr));
}

TEST(ControlHelpersTest, CheckMarkPolygonsForSmallAndLargeBoxes) {
    // Points 0 to 2 run along the upper edge of the mark and 5 to 3 along the lower one, t pixels
    // further down: (4, 8) and (4, 11) for t = 3.
    const auto small = CheckMarkPolygon(Rect{0, 0, 13, 13});
    // t = 3, x3 = right
    EXPECT_EQ(small[0], QPoint(1, 3));
    EXPECT_EQ(small[1], QPoint(4, 8));
    EXPECT_EQ(small[2], QPoint(13, 0));
    EXPECT_EQ(small[3], QPoint(13, 3));
    EXPECT_EQ(small[4], QPoint(4, 11));
    EXPECT_EQ(small[5], QPoint(1, 6));
    // The box is 16 wide from x = 10, so x3 = 10 + 7 * 16 / 8 = 24.
    const auto large = CheckMarkPolygon(Rect{10, 20, 26, 36});
    // t = 2 * 16 / 8 = 4, x3 = left + 7w/8
    EXPECT_EQ(large[0], QPoint(12, 26));
    EXPECT_EQ(large[2], QPoint(24, 22));
    EXPECT_EQ(large[3].y() - large[2].y(), 4);
    EXPECT_EQ(large[5].y() - large[0].y(), 4);
}

TEST(ControlHelpersTest, RoundRegionCutsTheCorners) {
    // Pixels run from (0, 0) to (39, 19). The corner pixels are cut, while three pixels further
    // along the edge the region is filled.
    const QRegion r = RoundRectRegion(40, 20);
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_FALSE(r.contains(QPoint(39, 19)));
    EXPECT_FALSE(r.contains(QPoint(39, 0)));
    EXPECT_TRUE(r.contains(QPoint(36, 19)));
    EXPECT_TRUE(r.contains(QPoint(3, 0)));
    EXPECT_TRUE(r.contains(QPoint(0, 10)));
    EXPECT_TRUE(r.contains(QPoint(20, 19)));
}

TEST(ImageObjectTest, FactoryLoadingAndTheMinusOneRule) {
    SkinFolder skin;
    skin.Picture("a.png", 6, 4, QColor(255, 0, 0));
    EXPECT_EQ(CreateImage(0), nullptr);
    EXPECT_EQ(CreateImage(2), nullptr);
    // The caller owns the image. Of the types tried here, only 1 yields an object.
    std::unique_ptr<CImgBase> img(CreateImage(1));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetWidth(), 0);
    EXPECT_FALSE(img->Draw(nullptr, 0, 0, -1, -1));  // nothing loaded: no holder

    // A missing file: a holder without picture that measures 0 and draws nothing.
    EXPECT_FALSE(img->LoadFile(skin.PathW("missing.png").c_str()));
    EXPECT_EQ(img->GetWidth(), 0);
    EXPECT_FALSE(img->IsValid());
    EXPECT_EQ(img->GetImageType(), 0);

    ASSERT_TRUE(img->LoadFile(skin.PathW("a.png").c_str()));
    EXPECT_EQ(img->GetWidth(), 6);
    EXPECT_EQ(img->GetHeight(), 4);
    EXPECT_EQ(img->GetImageType(), 1);
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        EXPECT_TRUE(img->Draw(&p, 1, 1, -1, -1));  // natural size
        EXPECT_TRUE(img->Draw(&p, 8, 8, 12, 8));   // twice the size
    }
    // The first copy covers x 1 to 6 and y 1 to 4, so (7, 4) is just outside. The second covers x
    // 8 to 19 and y 8 to 15.
    EXPECT_EQ(At(canvas, 6, 4), platform::ui::Rgb(255, 0, 0));
    EXPECT_EQ(At(canvas, 7, 4), platform::ui::Rgb(255, 255, 255));
    EXPECT_EQ(At(canvas, 19, 15), platform::ui::Rgb(255, 0, 0));
    EXPECT_EQ(At(canvas, 7, 7), platform::ui::Rgb(255, 255, 255));

    // Bytes that are no picture, and an empty buffer: a holder without picture.
    EXPECT_TRUE(img->LoadMemory("not a picture", 13));
    EXPECT_FALSE(img->IsValid());
}

TEST(ImageObjectTest, JpegAtQualityHundredAndExactMimeLookup) {
    SkinFolder skin;
    skin.Picture("b.png", 8, 8, QColor(10, 200, 30));
    CImgGdiPlus img;
    ASSERT_TRUE(img.LoadFile(skin.PathW("b.png").c_str()));
    const std::wstring out = skin.PathW("b.jpg");
    ASSERT_TRUE(img.SaveAsJpeg(out.c_str()));
    QImageReader back(QString::fromStdWString(out));
    EXPECT_EQ(back.format(), QByteArray("jpeg"));
    const QImage read = back.read();
    // JPEG is lossy, so the colour is compared with a small tolerance.
    EXPECT_TRUE(Near(At(read, 4, 4), platform::ui::Rgb(10, 200, 30), 2));
    QByteArray format;
    EXPECT_GE(img.FindEncoder(L"image/jpeg", &format), 0);
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains(format));
    // The lookup is case-sensitive and answers -1 when nothing matches.
    EXPECT_EQ(img.FindEncoder(L"image/JPEG", &format), -1);
    // With no picture loaded there is nothing to save.
    EXPECT_FALSE(CImgGdiPlus().SaveAsJpeg(out.c_str()));
}

TEST(HelperCopyTest, TermdeskKeepsItsOwnThemeObject) {
    SkinFolder mine;
    QTemporaryDir other;
    // Loaded after the skin folder is set up: if both libraries shared one object, this call would
    // also move termdesk's path.
    GetPathManager()->Load((other.path() + "/").toStdWString());  // basekit's object
    EXPECT_EQ(TD_GetThemePath(), mine.ThemeW());
    EXPECT_EQ(GetUIThemePath(), (other.path() + "/Theme/Default/").toStdWString());
}

TEST(HelperCopyTest, ColoursComeFromTermdesksTheme) {
    SkinFolder skin;
    EXPECT_EQ(GetTitleTextColor(), platform::ui::Rgb(60, 60, 60));
    EXPECT_EQ(IsFlatDesign(), 1);
    skin.Bytes("color_config.ini", "[COLOR]\nm_dwRGBWndPopoTitle[2]=1,2,3\nm_nFlatDesign=0,0,0\n");
    // The rewritten file takes effect through this call, which makes termdesk read the theme
    // again.
    skin.Apply();
    EXPECT_EQ(GetTitleTextColor(), platform::ui::Rgb(1, 2, 3));
    EXPECT_EQ(IsFlatDesign(), 0);
}

}  // namespace
