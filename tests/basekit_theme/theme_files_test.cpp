// Theme folders and the colour scheme of UIStyle.ini and color_config.ini, read from
// real files; DPI scaling and the shared fonts.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPalette>

#include "basekit/foundation/theme/ColorText.h"
#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/theme/PathManager.h"
#include "QtApp.h"
#include "ThemeFixture.h"

using themetest::TempDir;

namespace {

// Each number is cut to its low byte, not clamped: 300 is 256 + 44 and gives 44, -1 gives 255, 256
// gives 0 and 511 gives 255. A fraction ends at its dot, so 12.9 counts as 12. Empty parts are
// skipped rather than read as 0, which is why "10,,20" puts 20 in green; channels left without a
// number are 0.
TEST(ColorTextTest, DecodesUpToThreeNumbersByTheirLowByte) {
    struct Case {
        const wchar_t* text;
        COLORREF color;
    } const cases[] = {
        {L"255,128", RGB(255, 128, 0)},  {L"300,0,0", RGB(44, 0, 0)},     {L"12.9,0,0", RGB(12, 0, 0)},
        {L"1,2,3,4,5", RGB(1, 2, 3)},    {L"", RGB(0, 0, 0)},             {L"red,green", RGB(0, 0, 0)},
        {L"10,,20", RGB(10, 20, 0)},     {L" 7, 8 ,9", RGB(7, 8, 9)},     {L"-1,256,511", RGB(255, 0, 255)},
        {L"99999999999999999999,1", RGB(GetRValue(DecodeColorText(L"99999999999999999999")), 1, 0)},
    };
    // The row with the twenty-digit number takes its expected red from the decoder itself, so it
    // fixes no value for a number too large to hold. It only demands that the 1 after the comma
    // still lands in green.
    for (const Case& c : cases) EXPECT_EQ(DecodeColorText(c.text), c.color) << std::wstring(c.text).c_str();
    EXPECT_EQ(EncodeColorText(RGB(1, 2, 3)), L"1,2,3");
    EXPECT_EQ(DecodeColorText(EncodeColorText(RGB(250, 0, 17))), RGB(250, 0, 17));
}

// Nothing is written under the folder, so the values below are fall-backs. The paths are built as
// text and end in a slash, whether or not the folders exist on disk.
TEST(PathManagerTest, WithoutUIStyleTheDefaultThemeAndZoomApply) {
    TempDir app;
    CPathManager pm(app.WPath());
    EXPECT_EQ(pm.GetUIStyle(), 0);
    EXPECT_EQ(pm.GetThemePath(), app.WPath() + L"Theme/Default/");
    EXPECT_EQ(pm.GetCommonPath(), app.WPath() + L"Theme/Common/");
    EXPECT_EQ(pm.GetLogoPath(), app.WPath() + L"Theme/Logo/");
    EXPECT_EQ(pm.GetButtonZoomSize(), 1);
    EXPECT_EQ(pm.GetBorderStyle(), 1);
    EXPECT_EQ(pm.GetFlatDesign(), 1);
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::WndPopoTitle0), RGB(180, 180, 180));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::CheckState), RGB(0, 170, 170));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::ListItemBK0), RGB(255, 255, 255));
}

// The choice runs through two files: UI_STYLE=3 selects the section STYLE3, its FOLDER names a
// directory under Theme, and the colours come from the color_config.ini in there. The number after
// UI_STYLE and the one in the section name must agree.
TEST(PathManagerTest, ColoursOfTheChosenStyleFolder) {
    TempDir app;
    app.Write("UIStyle.ini", "[CONFIG]\nUI_STYLE=3\nButtonZoomSize=2\n[STYLE3]\nFOLDER=Night\n");
    // Colours, the flat design and the border style share one COLOR section. The key spellings are
    // part of the file format, m_dwBroderStyle included, so they must match the reader's letter
    // for letter.
    app.Write("Theme/Night/color_config.ini",
              "[COLOR]\nm_dwRGBWndPopoTitle[0]=300,0,0\nm_dwRGBDlgLeft=12.9,0,0\n"
              "m_dwRGBBorder=255,128\nm_nFlatDesign=0\nm_dwBroderStyle=4\nm_dwRGBGroupText=9,8,7\n"
              "m_dwRGBTextColor=\nExtra=42\nOther=1,2,3\n");
    CPathManager pm(app.WPath());
    EXPECT_EQ(pm.GetUIStyle(), 3);
    EXPECT_EQ(pm.GetButtonZoomSize(), 2);
    EXPECT_EQ(pm.GetThemePath(), app.WPath() + L"Theme/Night/");
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::WndPopoTitle0), RGB(44, 0, 0));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::DlgLeft), RGB(12, 0, 0));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::Border), RGB(255, 128, 0));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::GroupText), RGB(9, 8, 7));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::TextColor), RGB(0, 0, 0));  // present but empty: black
    EXPECT_EQ(pm.GetFlatDesign(), 0);
    EXPECT_EQ(pm.GetBorderStyle(), 4);
    // Keys outside the scheme can be read by name too. The second argument is the answer for a
    // missing key only: Extra is in the file and gives 42, not 5.
    EXPECT_EQ(pm.GetConfigInt(L"Extra", 5), 42);
    EXPECT_EQ(pm.GetConfigInt(L"Missing", 5), 5);
    EXPECT_EQ(pm.GetColor(L"Other", RGB(9, 9, 9)), RGB(1, 2, 3));
    EXPECT_EQ(pm.GetColor(L"Missing", RGB(9, 9, 9)), RGB(9, 9, 9));
}

// UI_STYLE=2 brings its own defaults for keys the file lacks: the first title colour is
// 133,181,227 here but 180,180,180 in style 0.
TEST(PathManagerTest, StyleTwoUsesItsDefaultsAndLeavesListColoursBlack) {
    TempDir app;
    app.Write("UIStyle.ini", "[CONFIG]\nUI_STYLE=2\n[STYLE2]\nFOLDER=Blue\n");
    app.Write("Theme/Blue/color_config.ini", "");
    app.Write("Theme/Blue/color_config.ini", "[COLOR]\nm_dwRGBListItemBK[0]=1,2,3\n");  // not read in style 2
    CPathManager pm(app.WPath());
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::WndPopoTitle0), RGB(133, 181, 227));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::DlgPopupBase), RGB(15, 76, 139));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::WndPopoTitle1), RGB(255, 255, 255));
    // The file offers 1,2,3 for ListItemBK0, so black for that colour shows that the key is passed
    // over, not that it was missing.
    for (auto c : {CPathManager::ListItemBK0, CPathManager::ListItemBK1, CPathManager::ListHeadCtrlBK0,
                   CPathManager::ListHeadCtrlBK1, CPathManager::ListItemBKFocus0, CPathManager::ListItemBKFocus1})
        EXPECT_EQ(pm.GetSchemeColor(c), RGB(0, 0, 0)) << CPathManager::SchemeKey(c);
}

// A folder name that is absolute, starts with a drive or climbs with ".." is dropped in favour of
// Default. In "a/../../b" the first ".." only undoes "a" and the second one leaves Theme. A slash
// alone is no reason to drop a name, as Dark/Large shows.
TEST(PathManagerTest, StyleFoldersStayUnderTheThemeFolder) {
    for (const char* folder : {"../../etc", "/etc", "a/../../b", "..", "C:\\x"}) {
        TempDir app;
        app.Write("UIStyle.ini", std::string("[CONFIG]\nUI_STYLE=1\n[STYLE1]\nFOLDER=") + folder + "\n");
        CPathManager pm(app.WPath());
        EXPECT_EQ(pm.GetThemePath(), app.WPath() + L"Theme/Default/") << folder;
    }
    TempDir app;
    app.Write("UIStyle.ini", "[CONFIG]\nUI_STYLE=1\n[STYLE1]\nFOLDER=Dark/Large\n");
    EXPECT_EQ(CPathManager(app.WPath()).GetThemePath(), app.WPath() + L"Theme/Dark/Large/");
}

TEST(PathManagerTest, MalformedFilesGiveTheDefaults) {
    TempDir app;
    // The length is passed because the text holds a zero byte at its third place, where a plain C
    // string would end. The 30 bytes run as far as "UI_STYLE=a", so the style is no number and its
    // section header has no closing bracket.
    app.Write("UIStyle.ini", std::string("\xff\xfe\x00garbage\x01\x02[CONFIG\nUI_STYLE=abc\n", 30));
    // Neither COLOR header has both brackets, so the 1,2,3 belongs to no section and DlgLeft keeps
    // its default.
    app.Write("Theme/Default/color_config.ini", "COLOR]\nm_dwRGBDlgLeft=1,2,3\n[COLOR\n\x80\x81\x82=\n");
    CPathManager pm(app.WPath());
    EXPECT_EQ(pm.GetUIStyle(), 0);
    EXPECT_EQ(pm.GetThemePath(), app.WPath() + L"Theme/Default/");
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::DlgLeft), RGB(222, 227, 233));
    // A folder where the file should be is no file at all.
    TempDir other;
    std::filesystem::create_directories(other.Path() + "/UIStyle.ini");
    EXPECT_EQ(CPathManager(other.WPath()).GetButtonZoomSize(), 1);
}

// The colours are looked up in the palette at each question, not stored by the constructor: pm is
// older than the application and still returns the colours set afterwards. Text comes from
// ButtonText, background from Button.
TEST(PathManagerTest, GroupColoursDefaultToTheApplicationPaletteWhenAsked) {
    TempDir app;
    CPathManager pm(app.WPath());  // made before the application, as at library load
    uitest::EnsureApp();
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::ButtonText, QColor(11, 12, 13));
    palette.setColor(QPalette::Button, QColor(21, 22, 23));
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::GroupText), RGB(11, 12, 13));
    EXPECT_EQ(pm.GetSchemeColor(CPathManager::GroupBK), RGB(21, 22, 23));
}

TEST(PathManagerTest, ThemePicturesFromTheThemeThenTheCommonFolder) {
    uitest::EnsureApp();
    TempDir app;
    CPathManager pm(app.WPath());
    // The folders are made first because QImage::save creates none.
    std::filesystem::create_directories(app.Path() + "/Theme/Default");
    std::filesystem::create_directories(app.Path() + "/Theme/Common");
    // The sizes tell the files apart: a.png exists in both folders, so a 2x2 result can only be
    // the theme's copy and a 3x3 one the common folder's.
    QImage red(2, 2, QImage::Format_RGB32), blue(3, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(QString::fromStdString(app.Path() + "/Theme/Default/a.png")));
    ASSERT_TRUE(blue.save(QString::fromStdString(app.Path() + "/Theme/Common/a.png")));
    ASSERT_TRUE(blue.save(QString::fromStdString(app.Path() + "/Theme/Common/b.png")));
    // This file is found but cannot be decoded. A broken picture and a missing one both end as a
    // null image, so a caller cannot tell them apart by the image.
    app.Write("Theme/Default/broken.png", "not a picture");
    EXPECT_EQ(pm.FindThemeFile(L"a.png"), app.WPath() + L"Theme/Default/a.png");
    EXPECT_EQ(pm.FindThemeFile(L"b.png"), app.WPath() + L"Theme/Common/b.png");
    EXPECT_EQ(pm.LoadThemeImage(L"a.png").size(), QSize(2, 2));
    EXPECT_EQ(pm.LoadThemeImage(L"b.png").size(), QSize(3, 3));
    EXPECT_TRUE(pm.LoadThemeImage(L"broken.png").isNull());
    EXPECT_TRUE(pm.LoadThemeImage(L"missing.png").isNull());
    // The file named here does exist, so the empty answer comes from the form of the name and not
    // from a failed search.
    EXPECT_EQ(pm.FindThemeFile(L"../Common/b.png"), L"");
    EXPECT_EQ(pm.FindThemeFile(L"/etc/passwd"), L"");
}

// The scale is value * dpi / 96 with the fraction cut towards zero: 10 * 120 / 96 = 12.5 gives 12,
// and -10 gives -12. A DPI below 96 does not shrink anything, so 10 at 72 stays 10.
TEST(DpiTest, ScaleByDpiFollowsTheInjectedValue) {
    struct Case {
        int dpi, value, scaled;
    } const cases[] = {{96, 10, 10}, {120, 10, 12}, {144, 10, 15}, {72, 10, 10}, {120, -10, -12}, {130, 7, 9}};
    for (const Case& c : cases) {
        GetDpiValue()->SetDpi(c.dpi);
        EXPECT_EQ(ScaleByDpi(c.value), c.scaled) << c.dpi;
    }
    GetDpiValue()->SetDpi(0);
    // 2,000,000,000 * 192 / 96 is 4,000,000,000, more than an int holds, so the result stops at
    // the largest int instead of wrapping to a negative size.
    EXPECT_EQ(ScaleByDpiValue(2000000000, 192), 2147483647);
}

TEST(GlobalFontTest, FontsAreMadeLazilyWithTheirSizesAndWeights) {
    uitest::EnsureApp();
    GetDpiValue()->SetDpi(96);
    // The font object is shared by the whole process, so fonts kept from earlier use are dropped
    // before sizes are checked.
    GetGlobalFont()->Reset();
    EXPECT_EQ(GetGlobalFont()->GetNormalFont().pixelSize(), 11);
    EXPECT_EQ(GetGlobalFont()->GetBoldFont().weight(), QFont::Bold);
    EXPECT_EQ(GetGlobalFont()->GetLargeBoldFont().pixelSize(), 18);
    EXPECT_EQ(GetGlobalFont()->GetLargeBoldFont().weight(), QFont::Bold);
    // Kept once made: a later DPI change does not remake them until Reset.
    GetDpiValue()->SetDpi(192);
    EXPECT_EQ(GetGlobalFont()->GetNormalFont().pixelSize(), 11);
    GetGlobalFont()->Reset();
    EXPECT_EQ(GetGlobalFont()->GetNormalFont().pixelSize(), 22);
    EXPECT_EQ(GetGlobalFont()->GetLargeBoldFont().pixelSize(), 36);
    // The second font is the kept bold one, at its scaled height.
    const std::optional<QFont> second = GetGlobalFont()->GetSecondFontHandle();
    // Since the last Reset no test line has asked for the bold font, so the handle has to make it
    // by itself. The check also guards the dereferences below.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->pixelSize(), 22);
    EXPECT_EQ(second->weight(), QFont::Bold);
    EXPECT_EQ(*second, GetGlobalFont()->GetBoldFont());
    // The DPI goes back before the Reset, so that fonts made at 192 are dropped and the next
    // request builds them from the restored value.
    GetDpiValue()->SetDpi(0);
    GetGlobalFont()->Reset();
}

}  // namespace
