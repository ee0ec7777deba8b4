// basekit loads, and its theme objects answer, with no Qt application at all.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/theme/PathManager.h"
#include "ThemeFixture.h"
#include "basekit/foundation/theme/UIManager.h"

TEST(ThemeHeadlessTest, LoadTimeObjectsNeedNoDisplay) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(GetDpiValue()->GetDpi(), 96);
    EXPECT_EQ(ScaleByDpi(10), 10);
    EXPECT_FALSE(GetUIThemePath().empty());
    EXPECT_EQ(GetUIThemePath().back(), L'/');
    // The system colours' fall-back when no palette exists.
    themetest::TempDir app;
    CPathManager pm(app.WPath());
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::GroupBK), RGB(240, 240, 240));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::GroupText), RGB(0, 0, 0));
    EXPECT_EQ(GetGlobalFont()->GetNormalFont().pixelSize(), 11);
    EXPECT_FALSE(GetGlobalFont()->GetSecondFontHandle().has_value()) << "no font is kept without an application";
    // Nothing is read before InitUIRGB.
    EXPECT_EQ(CUIManager::GetInstance()->GetUIColorEx(100), 0u);
    EXPECT_EQ(CUIManager::GetInstance()->GetColorFile(), L"");
}
