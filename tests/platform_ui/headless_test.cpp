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
    // Values no screen has fall back to the default.
    SetScreenDpiOverride(1000);
    EXPECT_EQ(ScreenDpiX(), 96);
    SetScreenDpiOverride(47);
    EXPECT_EQ(ScreenDpiX(), 96);
    SetScreenDpiOverride(480);
    EXPECT_EQ(ScreenDpiX(), 480);
    SetScreenDpiOverride(0);
    // The classic desktop colours, whatever the Qt style.
    EXPECT_EQ(SysColor(kColorHighlight), Rgb(0, 120, 215));
    EXPECT_EQ(SysColor(kColorBtnShadow), Rgb(160, 160, 160));
    EXPECT_EQ(SysColor(999), 0u);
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
