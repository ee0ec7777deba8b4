// Screen values, fonts and combo boxes with a Qt application present.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include "QtApp.h"
#include "platform/ui/Combo.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// The real DPI is read first and serves as the baseline. An injected 144 replaces it, while 0 or a
// negative value counts as no override, so the last two reads must give the baseline again.
TEST(ScreenTest, DpiComesFromTheScreenUnlessInjected) {
    uitest::EnsureApp();
    ASSERT_TRUE(HasGuiApplication());
    const int screen = ScreenDpiX();
    EXPECT_GT(screen, 0);
    SetScreenDpiOverride(144);
    EXPECT_EQ(ScreenDpiX(), 144);
    SetScreenDpiOverride(0);
    EXPECT_EQ(ScreenDpiX(), screen);
    SetScreenDpiOverride(-5);
    EXPECT_EQ(ScreenDpiX(), screen);
}

TEST(ScreenTest, SystemColoursFollowTheApplicationPalette) {
    uitest::EnsureApp();
    // Starting from a copy of the current palette leaves the other roles as they were.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::ButtonText, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(200, 201, 202));
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(ButtonTextColor(), Rgb(1, 2, 3));
    EXPECT_EQ(ButtonFaceColor(), Rgb(200, 201, 202));
}

TEST(FontTest, MissingFaceFallsBackToTheGeneralFont) {
    uitest::EnsureApp();
    const QString missing = QStringLiteral("No Such Face 7f3a");
    EXPECT_FALSE(FaceAvailable(missing));
    // A negative height gives its magnitude as the pixel size, so -11 becomes 11, and weight 700
    // comes out as QFont::Bold.
    const QFont f = MakeFont(missing, -11, 700);
    EXPECT_EQ(f.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(f.pixelSize(), 11);
    EXPECT_EQ(f.weight(), QFont::Bold);
    // A face the database has is kept.
    const QStringList families = QFontDatabase::families();
    // A machine without fonts lists no families, and first() must not be called on an empty list.
    if (!families.isEmpty()) {
        EXPECT_TRUE(FaceAvailable(families.first()));
        EXPECT_EQ(MakeFont(families.first(), 18, 400).family(), families.first());
    }
    EXPECT_EQ(MakeFont(missing, 0, 0).pixelSize(), 11);  // nonsense heights and weights get defaults
    EXPECT_EQ(MakeFont(missing, 0, 0).weight(), QFont::Normal);
}

TEST(ComboTest, InsertAtIndexKeepsItemDataAndOutOfRangeAppends) {
    uitest::EnsureApp();
    QComboBox box;
    EXPECT_EQ(ComboAddItem(&box, QStringLiteral("a"), 10), 0);
    EXPECT_EQ(ComboAddItem(&box, QStringLiteral("c"), 30), 1);
    // Inserting at 1 pushes "c" from 1 to 2, and its value 30 has to move with it.
    EXPECT_EQ(ComboInsertItem(&box, 1, QStringLiteral("b"), -1), 1);
    // With three items present, index 99 appends and returns 3. The value needs more than 32 bits,
    // and the cast comes before the shift because shifting a plain int by 40 is undefined.
    EXPECT_EQ(ComboInsertItem(&box, 99, QStringLiteral("d"), static_cast<intptr_t>(1) << 40), 3);
    EXPECT_EQ(ComboInsertItem(&box, -3, QStringLiteral("e"), 50), 4);
    ASSERT_EQ(box.count(), 5);
    EXPECT_EQ(box.itemText(1), QStringLiteral("b"));
    EXPECT_EQ(ComboItemData(&box, 0), 10);
    EXPECT_EQ(ComboItemData(&box, 1), -1);
    EXPECT_EQ(ComboItemData(&box, 2), 30);
    EXPECT_EQ(ComboItemData(&box, 3), static_cast<intptr_t>(1) << 40);
    // An index past the end reads as 0, so the result alone does not tell a missing item from one
    // whose data is 0.
    EXPECT_EQ(ComboItemData(&box, 7), 0);
    EXPECT_EQ(ComboInsertItem(nullptr, 0, QStringLiteral("x"), 1), -1);
    EXPECT_EQ(ComboItemData(nullptr, 0), 0);
}

}  // namespace

namespace {

TEST(ImageTest, PicturesThatDoNotLoadGiveANullImage) {
    uitest::EnsureApp();
    char dir[] = "/tmp/platform_ui_image.XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why the path is a writable
    // array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QString base = QString::fromUtf8(dir);
    QImage source(4, 3, QImage::Format_RGB32);
    source.fill(QColor(10, 20, 30));
    ASSERT_TRUE(source.save(base + "/ok.png"));
    QFile damaged(base + "/bad.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The bytes begin with the PNG signature, so the file looks like a picture until its contents
    // are read.
    damaged.write("\x89PNG\r\n\x1a\n this is not the rest of a picture");
    damaged.close();

    QImage image;
    EXPECT_TRUE(LoadImageFile(base + "/ok.png", &image));
    EXPECT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(10, 20, 30));
    for (const QString& bad : {base + "/bad.png", base + "/missing.png", base, QString()}) {
        // A good picture goes in before each attempt, so a null image afterwards shows that the
        // failed load cleared it.
        image = source;
        EXPECT_FALSE(LoadImageFile(bad, &image)) << bad.toStdString();
        EXPECT_TRUE(image.isNull());
    }
    QDir(base).removeRecursively();
}

}  // namespace
