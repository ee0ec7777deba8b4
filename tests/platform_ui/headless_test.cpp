// Before any Qt application exists: nothing needs a display, and every screen value
// has its documented default.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

TEST(HeadlessTest, ScreenValuesGiveTheirDefaults) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(HasGuiApplication());
    EXPECT_EQ(ScreenDpiX(), 96);
    SetScreenDpiOverride(120);
    EXPECT_EQ(ScreenDpiX(), 120);
    SetScreenDpiOverride(0);
    EXPECT_EQ(ButtonTextColor(), Rgb(0, 0, 0));
    EXPECT_EQ(ButtonFaceColor(), Rgb(240, 240, 240));
}

TEST(HeadlessTest, FontsKeepTheirFaceWithoutAFontDatabase) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(FaceAvailable(QStringLiteral("Tahoma")));
    const QFont f = MakeFont(QStringLiteral("Tahoma"), -18, 700);
    EXPECT_EQ(f.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(f.pixelSize(), 18);
}
