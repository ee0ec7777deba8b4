// CUIManager: the scheme from real color_config.ini files, saving it back, the
// palettes and variant overrides, the style list, and its painting checked pixel
// by pixel on an offscreen 200x100 image.
#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "basekit/foundation/theme/DpiValue.h"
#include "QtApp.h"
#include "ThemeFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/LayoutMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "basekit/foundation/theme/UIManager.h"
#include "platform/core/Ini.h"
#include "platform/ui/Color.h"
#include "platform/ui/Paint.h"

using themetest::TempDir;
using platform::ui::Rect;

namespace {

// The switches the theme reads, set on their owners: the variant masks, the
// configuration store's items (over folders of the test's own), the server's
// extension level and the layout.
struct Switches {
    // The configuration store works in these folders. As a member it is destroyed after the
    // destructor body, so the items are put back while the folders still exist.
    TempDir folders;
    // The store gets its folders before CConfigLumaraINI is initialised, and Reset comes last
    // because it writes items through that object.
    Switches() {
        CMgrConfig::GetInstance()->InitBeforeLogin(folders.WPath(), folders.WPath());
        CConfigLumaraINI::GetInstance()->Init();
        Reset();
    }
    ~Switches() { Reset(); }
    // The switches live in process-wide objects, so they are cleared both before and after a test;
    // otherwise one test's variant would colour the next one's palette.
    static void Reset() {
        Variant(0);
        SubVariant(0);
        Item(37, 0);
        Item(420, 0);
        MultiPlayback(0);
        FullScreen(0);
    }
    static void Variant(int bits) { CVersionsMgr::GetInstance()->SetVersionValue(bits); }
    static void SubVariant(int bits) { CVersionsMgr::GetInstance()->SetSubVersionValue(bits); }
    static void Item(int item, int value) { CConfigLumaraINI::GetInstance()->UpdateIniInt(item, value); }
    // The application info is copied, changed in one field and set back whole, so its other fields
    // keep their values. The values used are 7 for on and 0 for off.
    static void MultiPlayback(int on) {
        _tagGPSAppInfo info = CMgrAppInfo::GetInstance()->GetAppInfo();
        info.cVersionEx = static_cast<int8_t>(on ? 7 : 0);
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
    static void FullScreen(int on) {
        CLayoutMgr* layout = CLayoutMgr::GetInstance();
        // The layout offers only a toggle, so it is called just when the present state differs
        // from the wanted one. Asking for the same state twice therefore changes nothing. Both
        // sides are compared as booleans because the state comes as an int.
        if ((layout->IsFullScreen() != 0) != (on != 0)) layout->FullScreen();
    }
};

// The manager is a singleton and keeps its colours from one test to the next. A test that looks at
// colours therefore starts with InitUIRGB on a folder of its own, after setting the switches that
// the load depends on.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::EnsureApp();
        switches = std::make_unique<Switches>();
        GetDpiValue()->SetDpi(96);
        ui = CUIManager::GetInstance();
    }
    // The switches are cleared here rather than in the fixture's destructor, so the shared objects
    // are back to zero before the next SetUp.
    void TearDown() override {
        switches.reset();
        GetDpiValue()->SetDpi(0);
    }
    CUIManager* ui = nullptr;
    std::unique_ptr<Switches> switches;
};

// The folder is joined to the file name as it stands, so it has to end in a slash, as WPath does.
// The colour file's name is set even though no such file exists.
TEST_F(UIManagerTest, AnEmptyFolderGivesTheDefaultPalette) {
    TempDir theme;
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetColorFile(), theme.WPath() + L"color_config.ini");
    EXPECT_EQ(ui->GetVideoInterval(), 8);
    EXPECT_EQ(ui->GetTreeCtrlBK(), RGB(242, 245, 249));
    EXPECT_EQ(ui->GetUIColorEx(101), RGB(127, 127, 127));
    EXPECT_EQ(ui->GetListItemBKColorFocus(), RGB(49, 106, 197));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlChColor(), RGB(24, 116, 205));
    EXPECT_FALSE(std::filesystem::exists(theme.Path() + "/color_config.ini"));  // reading creates nothing
}

// Each key falls back by itself: the file's tree colour lacks its third number and gets 0 for
// blue, 300 wraps to 44, and the absent key for id 102 takes the default without disturbing its
// neighbours. The interval is read from the separate SIZE section.
TEST_F(UIManagerTest, FileValuesReplaceDefaultsKeyByKey) {
    TempDir theme;
    theme.Write("color_config.ini",
                "[COLOR]\nm_dwRGBTreeCtrlBK=255,0\nm_dwRGBQLVDlg=300,1,2\nm_dwListItem[3]=5,5,5\n"
                "[SIZE]\nm_nSizeVideoInterval=3\n");
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetTreeCtrlBK(), RGB(255, 0, 0));
    EXPECT_EQ(ui->GetUIColorEx(101), RGB(44, 1, 2));
    EXPECT_EQ(ui->GetUIColorEx(102), RGB(230, 230, 230));  // missing key: default
    EXPECT_EQ(ui->GetVideoInterval(), 3);
}

// The file starts with a comment and a SIZE section but no colours, so the save has to add a whole
// section while leaving the existing lines alone.
TEST_F(UIManagerTest, SetAndSaveWritesEveryColourAndReadsBackTheSame) {
    TempDir theme;
    theme.Write("color_config.ini", "; theme of the test\n[SIZE]\nm_nSizeVideoInterval=6\n");
    ui->InitUIRGB(theme.WPath());
    ui->SetUIColor(162, RGB(1, 2, 3));
    ui->SetUIColor(100, RGB(9, 8, 7));
    // 99 and 168 lie just outside the range that 100 starts. They must be dropped without touching
    // a neighbouring colour.
    ui->SetUIColor(99, RGB(4, 4, 4));   // not an id: ignored
    ui->SetUIColor(168, RGB(4, 4, 4));
    // A null name means the colour file of the last InitUIRGB.
    ASSERT_TRUE(ui->SavaUIColorToFile(nullptr));
    const std::string text = theme.Read("color_config.ini");
    EXPECT_NE(text.find("m_dwListItem[3]=1,2,3"), std::string::npos) << text;
    EXPECT_NE(text.find("m_dwRGBTreeCtrlBK=9,8,7"), std::string::npos);
    // The test never sets this colour. Finding its default in the file shows that the save writes
    // the full palette and not only the changed entries.
    EXPECT_NE(text.find("m_dwRGBPVTitleWnd[5]=255,255,0"), std::string::npos);
    EXPECT_NE(text.find("; theme of the test"), std::string::npos);  // other lines kept
    EXPECT_NE(text.find("m_nSizeVideoInterval=6"), std::string::npos);

    // Every colour comes back from the saved file.
    std::vector<COLORREF> before;
    for (int i = 0; i < CUIManager::ColorCount; ++i) before.push_back(ui->GetColor(CUIManager::ColorIndex(i)));
    // The colour is spoiled in memory first, so that the 9,8,7 found after InitUIRGB can only come
    // from the file and not from a value left over.
    ui->SetUIColor(100, RGB(0, 0, 0));
    ui->InitUIRGB(theme.WPath());
    for (int i = 0; i < CUIManager::ColorCount - 1; ++i)  // m_dwListItem[3] is written, never read
        EXPECT_EQ(ui->GetColor(CUIManager::ColorIndex(i)), before[i]) << CUIManager::ColorKey(CUIManager::ColorIndex(i));

    // Saving to another file; an empty name means the colour file.
    TempDir other;
    const std::wstring otherFile = other.WPath() + L"saved.ini";
    // saved.ini does not exist yet and the save creates it. Further down the folders are missing
    // as well; those are not created, and the call returns false.
    ASSERT_TRUE(ui->SavaUIColorToFile(otherFile.c_str()));
    EXPECT_NE(other.Read("saved.ini").find("m_dwRGBTreeCtrlBK=9,8,7"), std::string::npos);
    EXPECT_TRUE(ui->SavaUIColorToFile(L""));
    // A file that cannot be written is reported.
    const std::wstring blocked = other.WPath() + L"no/such/folder/x.ini";
    EXPECT_FALSE(ui->SavaUIColorToFile(blocked.c_str()));
}

// Besides the ids from 100 up there are small numbers for some of the same colours: 1 is the tree
// background, and 3 and 8 both give the record search colour.
TEST_F(UIManagerTest, ColourQueriesByNumber) {
    TempDir theme;
    theme.Write("color_config.ini", "[COLOR]\nm_dwRGBRecSearch=1,1,1\nm_dwRGBPaneTrackBackRadio=2,2,2\n");
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetUIColorEx(3), ui->GetUIColorEx(8));
    EXPECT_EQ(ui->GetUIColorEx(8), RGB(1, 1, 1));
    EXPECT_EQ(ui->GetUIColorEx(138), RGB(2, 2, 2));
    EXPECT_EQ(ui->GetUIColorEx(20), ui->GetHeadCtrlTextColor());
    EXPECT_EQ(ui->GetUIColorEx(1), ui->GetTreeCtrlBK());
    // An unknown number gives 0, which is also the value of black, so a caller cannot tell a wrong
    // id from a black entry.
    for (int id : {0, 21, 99, 168, -1}) EXPECT_EQ(ui->GetUIColorEx(id), 0u) << id;
}

// Item 37 picks the palette, and InitUIRGB runs again after each change of it because the colours
// are filled in by that call. Style 1 returns to the default tree colour, so the blue values do
// not linger.
TEST_F(UIManagerTest, BluePaletteWhenTheStyleIsTwo) {
    TempDir theme;
    Switches::Item(37, 2);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetTreeCtrlBK(), RGB(198, 225, 252));
    EXPECT_EQ(ui->GetListHeadColorStart(), RGB(171, 173, 178));
    // Colours the blue palette has no values for take the default palette's.
    EXPECT_EQ(ui->GetListHeadColorStartfFocus(), RGB(171, 173, 178));
    EXPECT_EQ(ui->GetListItemBKColorFocus(), RGB(49, 106, 197));
    Switches::Item(37, 1);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetTreeCtrlBK(), RGB(242, 245, 249));
}

// The file sets all the checked colours to 1,1,1, so any other value in an expectation must come
// from the variant.
TEST_F(UIManagerTest, VariantOverridesWinOverTheFile) {
    TempDir theme;
    theme.Write("color_config.ini",
                "[COLOR]\nm_dwRGBPlaybackSilderCtrl[0]=1,1,1\nm_dwRGBPlaybackSilderCtrl[1]=1,1,1\n"
                "m_dwRGBPlaybackSilderCtrl[2]=1,1,1\nm_dwRGBRecSearch=1,1,1\n");
    // Bit 18 replaces the three slider colours only; the record search colour stays the file's.
    Switches::Variant(1 << 18);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetPlaybackSliderCtrlBKColor(), RGB(79, 145, 205));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlThumbColor(), RGB(255, 255, 255));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlChColor(), RGB(40, 117, 187));
    EXPECT_EQ(ui->GetDlgRecSearchRGB(), RGB(1, 1, 1));
    // Bit 18 is still set here, so this is the combination of both masks, and it changes the
    // slider colours once more.
    Switches::SubVariant(1);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetPlaybackSliderCtrlBKColor(), RGB(138, 138, 138));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlChColor(), RGB(225, 117, 42));
    // The sub-variant has to go before bit 12 is tried alone. Bit 12 also overrides the record
    // search colour, which bit 18 left to the file.
    Switches::Reset();
    Switches::Variant(1 << 12);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetPlaybackSliderCtrlBKColor(), RGB(111, 90, 209));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlThumbColor(), RGB(89, 92, 107));
    EXPECT_EQ(ui->GetPlaybackSliderCtrlChColor(), RGB(255, 250, 0));
    EXPECT_EQ(ui->GetDlgRecSearchRGB(), RGB(240, 240, 240));
    // With no variant the file's colours are back after a reload, so an override replaces values
    // in memory and leaves the file as it was.
    Switches::Variant(0);
    ui->InitUIRGB(theme.WPath());
    EXPECT_EQ(ui->GetPlaybackSliderCtrlBKColor(), RGB(1, 1, 1));
}

// UI_COUNT alone decides the number of rows. STYLE2 has no section but still takes a row with an
// empty name, which keeps row i in step with style i + 1. The row's data carries that style
// number, counted from 1. Where a style has two names, the first is shown.
TEST_F(UIManagerTest, StyleComboFromUIStyleIni) {
    TempDir app;
    app.Write("UIStyle.ini", "[CONFIG]\nUI_COUNT=3\n[STYLE1]\nNAME1=Grey\nNAME2=Gris\n[STYLE3]\nNAME1=Blue\n");
    ui->SetUIStyleFile(app.WPath() + L"UIStyle.ini");
    QComboBox box;
    ui->InitUICombx(&box);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0).toStdWString(), L"Grey");
    EXPECT_EQ(box.itemText(1).toStdWString(), L"");
    EXPECT_EQ(box.itemText(2).toStdWString(), L"Blue");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box.itemData(i).toLongLong(), i + 1);
    // A count over 1,000 lists 1,000 styles; 1,000 lists them all.
    for (int count : {1000, 1001}) {
        app.Write("UIStyle.ini", "[CONFIG]\nUI_COUNT=" + std::to_string(count) + "\n");
        // The same path is written again with new text, so the cached contents must be dropped or
        // the second turn could read the first count.
        platform::FlushProfileCache();
        ui->SetUIStyleFile(app.WPath() + L"UIStyle.ini");
        // No style sections exist here, so the 1,000 entries are empty names. The counts 1000 and
        // 1001 stand on either side of the limit.
        EXPECT_EQ(ui->GetUIStyleNames().size(), 1000u) << count;
    }
    // Without the file: one unnamed style.
    ui->SetUIStyleFile(app.WPath() + L"missing.ini");
    EXPECT_EQ(ui->GetUIStyleNames(), std::vector<std::wstring>{L""});
    // A missing box must be harmless. The file name is then cleared, because it is kept in the
    // shared object and would still point into this test's folder.
    ui->InitUICombx(nullptr);
    ui->SetUIStyleFile(L"");
}

// The drawing functions take either a rectangle or a window. The widget has the image's size, so
// both kinds cover the same 200x100 pixels and can be checked at the same coordinates.
class PaintSurface : public UIManagerTest {
protected:
    void SetUp() override {
        UIManagerTest::SetUp();
        ui->InitUIRGB(theme.WPath());
        image = QImage(200, 100, QImage::Format_RGB32);
        // This start colour marks pixels that were never painted. The image is not refilled
        // between Paint calls of one test, so later drawings lie over earlier ones.
        image.fill(QColor(1, 2, 3));
        holder = std::make_unique<QWidget>();
        holder->resize(200, 100);
    }
    // Palette entries are COLORREF values, so the pixel is converted to the same form before the
    // two are compared.
    COLORREF At(int x, int y) const { return platform::ui::FromQColor(image.pixelColor(x, y)); }
    COLORREF C(CUIManager::ColorIndex i) const { return ui->GetColor(i); }
    // The painter lives only inside this call. It has ended by the time pixels are read, so the
    // image is complete and free for the next painter.
    template <class F>
    void Paint(F f) {
        QPainter p(&image);
        f(&p);
    }
    TempDir theme;
    QImage image;
    std::unique_ptr<QWidget> holder;  // made once the application exists
    QWidget* window() const { return holder.get(); }
};

// The head band is framed by lines on rows 0 and 25, with the gradient showing on rows 1 to 24.
// The gradient is still counted over 25 rows from row 0, so the expected colour of row y uses y
// itself and not y - 1.
TEST_F(PaintSurface, ResultSearchPaneRowsColumnsAndBody) {
    Paint([&](QPainter* p) { ui->DrawDlgResSearch(p, Rect{0, 0, 200, 100}); });
    const COLORREF line = C(CUIManager::C_ResSearch3);
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(At(x, 0), line) << x;
        EXPECT_EQ(At(x, 25), line) << x;
    }
    for (int y = 1; y < 25; ++y)
        EXPECT_EQ(At(100, y), platform::ui::GradientRowColor(C(CUIManager::C_ResSearch1), C(CUIManager::C_ResSearch2), y, 25))
            << y;
    // The vertical line stands in column 1 over the full height, while column 0 beside it keeps
    // the body colour below the band.
    for (int y = 0; y < 100; ++y) EXPECT_EQ(At(1, y), line) << y;
    EXPECT_EQ(At(100, 60), C(CUIManager::C_ResSearch0));
    EXPECT_EQ(At(0, 60), C(CUIManager::C_ResSearch0));
}

// A Rect holds edges, not sizes: the first one has equal left and right edges, the second has its
// bottom at 10 above its top at 50. Both count as empty. A null painter is accepted too.
TEST_F(PaintSurface, GradientOnAnEmptyRectangleChangesNoPixel) {
    // QImage shares its pixels until one copy is written to, so this copy keeps the picture from
    // before the painting.
    const QImage before = image;
    Paint([&](QPainter* p) {
        GradientFillRectV(p, Rect{10, 10, 10, 50}, RGB(255, 0, 0), RGB(0, 0, 255));
        GradientFillRectV(p, Rect{10, 50, 60, 10}, RGB(255, 0, 0), RGB(0, 0, 255));
        ui->DrawDlgQLV(p, Rect{5, 5, 5, 5});
    });
    GradientFillRectV(nullptr, Rect{0, 0, 10, 10}, 0, 0);
    EXPECT_EQ(image, before);
}

// The two lines lie on neighbouring rows, 98 and 99. If either were drawn one row off it would
// cover the other.
TEST_F(PaintSurface, TopTagShowsBothBottomLines) {
    Paint([&](QPainter* p) { ui->DrawDlgTopTag(p, window()); });
    EXPECT_EQ(At(50, 0), C(CUIManager::C_DlgTopTag0));
    EXPECT_EQ(At(50, 98), C(CUIManager::C_DlgTopTag2));
    EXPECT_EQ(At(50, 99), C(CUIManager::C_DlgTopTag3));
    EXPECT_EQ(At(199, 99), C(CUIManager::C_DlgTopTag3));
}

TEST_F(PaintSurface, FillsFramesAndTitleColours) {
    Paint([&](QPainter* p) { ui->DrawDlgPaneDev(p, window()); });
    EXPECT_EQ(At(0, 0), C(CUIManager::C_DlgPaneDev0));
    EXPECT_EQ(At(199, 99), C(CUIManager::C_DlgPaneDev0));
    EXPECT_EQ(At(1, 1), C(CUIManager::C_DlgPaneDev1));
    Paint([&](QPainter* p) { ui->DrawDlgRecSearchInfoBK(p, window()); });
    EXPECT_EQ(At(0, 50), RGB(210, 210, 210));
    EXPECT_EQ(At(100, 50), C(CUIManager::C_RecInfoBK));

    // Flags are tried in an order: flag 2 wins first, then flag 4 or flag 3, and with all three
    // clear flag 1 chooses between colours 0 and 1. With flag 3 set, flag 1 chooses between
    // colours 4 and 5.
    struct Case {
        int f1, f2, f3, f4, item420;
        CUIManager::ColorIndex color;
    } const cases[] = {
        {1, 1, 0, 0, 0, CUIManager::C_PVTitleWnd2}, {0, 0, 0, 1, 0, CUIManager::C_PVTitleWnd3},
        {1, 0, 1, 0, 0, CUIManager::C_PVTitleWnd4}, {0, 0, 1, 0, 0, CUIManager::C_PVTitleWnd5},
        {1, 0, 0, 0, 0, CUIManager::C_PVTitleWnd0}, {0, 0, 0, 0, 0, CUIManager::C_PVTitleWnd1},
        {1, 1, 1, 1, 1, CUIManager::C_PVTitleWnd0},  // item 420 clears flags 2 to 4
    };
    for (const Case& c : cases) {
        Switches::Item(420, c.item420);
        Paint([&](QPainter* p) { ui->DrawPVTitleWndEx(p, window(), c.f1, c.f2, c.f3, c.f4); });
        EXPECT_EQ(At(100, 50), C(c.color)) << c.f1 << c.f2 << c.f3 << c.f4 << c.item420;
    }
    // The last case left item 420 at 1, so it is cleared before the next drawings.
    Switches::Item(420, 0);
    Paint([&](QPainter* p) { ui->DrawPVViewWnd(p, window(), 0, 1); });
    EXPECT_EQ(At(100, 50), C(CUIManager::C_PVViewWnd3));
    Paint([&](QPainter* p) { ui->DrawPVViewWnd(p, window(), 1, 0); });
    EXPECT_EQ(At(100, 50), C(CUIManager::C_PVViewWnd0));
    // The pixel still shows the colour of the drawing before, which is the sign that nothing was
    // painted over it.
    Paint([&](QPainter* p) { ui->DrawDlgPaneNav(p, nullptr); });  // no window: nothing
    EXPECT_EQ(At(100, 50), C(CUIManager::C_PVViewWnd0));
}

// The rows fit a height of 22 less one: at 144 DPI 22 becomes 33 and the line is on row 32, while
// scaling 21 would give 31.5, cut to 31. The row below has the body colour again, so the line is
// one pixel thick at both scales.
TEST_F(PaintSurface, CameraPaneLineFollowsDpiAndVariant) {
    struct Case {
        int dpi, variant, y;
    } const cases[] = {{96, 0, 21}, {144, 0, 32}, {96, 1 << 18, 34}};
    for (const Case& c : cases) {
        GetDpiValue()->SetDpi(c.dpi);
        Switches::Variant(c.variant);
        Paint([&](QPainter* p) { ui->DrawDlgPaneCam(p, Rect{0, 0, 200, 100}); });
        EXPECT_EQ(At(10, c.y), C(CUIManager::C_DlgPaneCam1)) << c.dpi;
        EXPECT_EQ(At(10, c.y + 1), C(CUIManager::C_DlgPaneCam0));
        EXPECT_EQ(At(199, c.y), C(CUIManager::C_DlgPaneCam1));
    }
}

TEST_F(PaintSurface, ViewPaneTitleIsCentredOrRightAligned) {
    // With both ends of the gradient equal the band is flat, so any other colour in it must be
    // text. This has to follow the InitUIRGB of SetUp, which would put the palette's own colours
    // back.
    ui->SetUIColor(120, RGB(200, 200, 200));
    ui->SetUIColor(121, RGB(200, 200, 200));
    // Columns are walked from left to right, so the first hit fixes the left edge and each later
    // one moves the right edge. Rows 0 and 24 are left out because the band's line would count as
    // text. Both results stay -1 when nothing was written.
    auto ink = [&](int& first, int& last) {
        first = last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 1; y < 24; ++y)
                if (At(x, y) != RGB(200, 200, 200)) {
                    if (first < 0) first = x;
                    last = x;
                }
    };
    int first = 0, last = 0;
    Paint([&](QPainter* p) { ui->DrawDlgPaneView(p, Rect{0, 0, 200, 100}, 0, L"Cam"); });
    ink(first, last);
    ASSERT_GE(first, 0);
    // The band is 200 wide and 50 are kept free on the right, so the middle is 150 / 2 = 75. The
    // tolerance allows for glyph shapes that differ between fonts.
    EXPECT_NEAR((first + last) / 2.0, 75.0, 8.0);  // centred in the band less its 50 right pixels
    EXPECT_EQ(At(100, 24), C(CUIManager::C_DlgPaneView3));
    EXPECT_EQ(At(100, 60), C(CUIManager::C_DlgPaneView0));

    Switches::MultiPlayback(1);
    Paint([&](QPainter* p) { ui->DrawDlgPaneView(p, Rect{0, 0, 200, 100}, 0, L"Cam"); });
    ink(first, last);
    // Right-aligned text ends shortly before column 150, where the free 50 pixels begin.
    EXPECT_GT(last, 135);
    EXPECT_LT(last, 150);
    Switches::FullScreen(1);  // full screen layout: centred again
    Paint([&](QPainter* p) { ui->DrawDlgPaneView(p, Rect{0, 0, 200, 100}, 0, L"Cam"); });
    ink(first, last);
    EXPECT_NEAR((first + last) / 2.0, 75.0, 8.0);

    // A set flag paints the body only.
    Paint([&](QPainter* p) { ui->DrawDlgPaneView(p, Rect{0, 0, 200, 100}, 1, L"Cam"); });
    EXPECT_EQ(At(100, 10), C(CUIManager::C_DlgPaneView0));
}

// The gradient is drawn inside the rectangle, one pixel in from the left and five from the top and
// bottom: (0, 50) and rows 4 and 95 still have the surrounding colour, and (1, 5) is the
// gradient's first pixel.
TEST_F(PaintSurface, TrackBackControlShrinksItsGradient) {
    Paint([&](QPainter* p) { ui->DrawPaneTrackBackControl(p, Rect{0, 0, 200, 100}); });
    EXPECT_EQ(At(0, 50), C(CUIManager::C_QLVDlg));
    EXPECT_EQ(At(100, 4), C(CUIManager::C_QLVDlg));
    EXPECT_EQ(At(1, 5), C(CUIManager::C_PaneTrackBackControl0));
    EXPECT_EQ(At(100, 95), C(CUIManager::C_QLVDlg));
    Paint([&](QPainter* p) { ui->DrawPaneTrackBackControlTitle(p, Rect{0, 0, 200, 100}, 0); });
    EXPECT_EQ(At(100, 99), C(CUIManager::C_PaneTrackBackControlTitle0));
    Paint([&](QPainter* p) { ui->DrawDlgBottom(p, Rect{0, 0, 200, 100}); });
    EXPECT_EQ(At(100, 0), C(CUIManager::C_DlgBottom2));
    // Row 1 has the second step of a gradient over 100 rows, so the gradient starts at row 0 and
    // the line covers its first row.
    EXPECT_EQ(At(100, 1), platform::ui::GradientRowColor(C(CUIManager::C_DlgBottom0), C(CUIManager::C_DlgBottom1), 1, 100));
}

}  // namespace
