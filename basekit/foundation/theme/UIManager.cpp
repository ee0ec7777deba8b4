/*
 * Loads a colour scheme from an ini file into m_colors and serves it to getters, painters and
 * callers that change and save colours. The table kRows and the ColorIndex enum run in the same
 * order, so one index finds a colour's key, id, defaults and current value. InitUIRGB comes first:
 * it fixes the file, reads the size and the palette, then lays the variant overrides on top.
 * Getters and Draw methods take their scheme colours from m_colors without reading the colour file
 * again. SetUIColor changes memory alone, and SavaUIColorToFile writes that state out.
 */
#include "basekit/foundation/theme/UIManager.h"

#include <QComboBox>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/theme/ColorText.h"
#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/theme/ThemeSwitches.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"
#include "platform/ui/Text.h"

namespace {

// One scheme colour with a default for each palette. A false blueRead makes the blue palette fall
// back to the standard column; when standardRead is false too, loading skips the colour and its 0
// entries are placeholders, not black defaults.
struct ColorRow {
    const wchar_t* key;
    int id;
    COLORREF standard;
    bool standardRead;
    COLORREF blue;
    bool blueRead;
};

// A row's position is its ColorIndex, so a new colour needs its row and its enumerator at the same
// place. A forgotten row still compiles: the rows after it shift by one and the last one is left
// with a null key. Ids do not follow the position (163 stands second), which is why they are
// searched for.
const ColorRow kRows[CUIManager::ColorCount] = {
    {L"m_dwRGBTreeCtrlBK", 100, RGB(242, 245, 249), true, RGB(198, 225, 252), true},
    {L"m_dwRGBTreeCtrlText", 163, RGB(0, 0, 0), true, RGB(0, 0, 0), true},
    {L"m_dwRGBQLVDlg", 101, RGB(127, 127, 127), true, RGB(15, 76, 139), true},
    {L"m_dwRGBDlgTopTag[0]", 102, RGB(230, 230, 230), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgTopTag[1]", 103, RGB(177, 177, 177), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgTopTag[2]", 104, RGB(112, 112, 112), true, RGB(15, 76, 139), true},
    {L"m_dwRGBDlgTopTag[3]", 105, RGB(206, 206, 206), true, RGB(109, 169, 226), true},
    {L"m_dwRGBNormalText", 164, RGB(70, 70, 70), true, RGB(70, 70, 70), true},
    {L"m_dwRGBOverText", 165, RGB(22, 111, 167), true, RGB(22, 111, 167), true},
    {L"m_dwRGBDlgPaneNav", 106, RGB(222, 227, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneDev[0]", 107, RGB(180, 180, 180), true, RGB(180, 180, 180), true},
    {L"m_dwRGBDlgPaneDev[1]", 108, RGB(222, 227, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBPaneChannelGroup", 109, RGB(222, 227, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneMyMapInfo[0]", 110, RGB(222, 227, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneMyMapInfo[1]", 111, RGB(255, 255, 255), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneMyMapInfo[2]", 112, RGB(186, 186, 186), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneCam[0]", 113, RGB(222, 227, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBDlgPaneCam[1]", 114, RGB(168, 168, 168), true, RGB(168, 168, 168), true},
    {L"m_dwRGBDlgBottom[0]", 115, RGB(227, 227, 227), true, RGB(111, 177, 235), true},
    {L"m_dwRGBDlgBottom[1]", 116, RGB(177, 177, 177), true, RGB(111, 177, 235), true},
    {L"m_dwRGBDlgBottom[2]", 117, RGB(160, 156, 156), true, RGB(15, 76, 139), true},
    {L"m_dwRGBDlgPaneEvent", 118, RGB(242, 245, 249), true, RGB(212, 242, 241), true},
    {L"m_dwRGBDlgPaneView[0]", 119, RGB(242, 242, 242), true, RGB(109, 169, 226), true},
    {L"m_dwRGBDlgPaneView[1]", 120, RGB(220, 220, 220), true, RGB(218, 230, 246), true},
    {L"m_dwRGBDlgPaneView[2]", 121, RGB(254, 254, 254), true, RGB(206, 222, 237), true},
    {L"m_dwRGBDlgPaneView[3]", 122, RGB(166, 166, 166), true, RGB(166, 166, 166), true},
    {L"m_dwRGBPVFramWnd", 123, RGB(194, 194, 194), true, RGB(194, 194, 194), true},
    {L"m_dwRGBPVTitleWnd[0]", 124, RGB(228, 228, 228), true, RGB(254, 255, 252), true},
    {L"m_dwRGBPVTitleWnd[1]", 125, RGB(244, 244, 244), true, RGB(198, 225, 252), true},
    {L"m_dwRGBPVTitleWnd[2]", 126, RGB(200, 0, 0), true, RGB(200, 0, 0), true},
    {L"m_dwRGBPVTitleWnd[3]", 127, RGB(255, 0, 0), true, RGB(255, 0, 0), true},
    {L"m_dwRGBPVTitleWnd[4]", 166, RGB(200, 200, 0), true, RGB(200, 200, 0), true},
    {L"m_dwRGBPVTitleWnd[5]", 167, RGB(255, 255, 0), true, RGB(255, 255, 0), true},
    {L"m_dwRGBPVViewWnd[0]", 128, RGB(228, 228, 228), true, RGB(254, 255, 252), true},
    {L"m_dwRGBPVViewWnd[1]", 129, RGB(244, 244, 244), true, RGB(198, 225, 252), true},
    {L"m_dwRGBPVViewWnd[2]", 130, RGB(200, 0, 0), true, RGB(200, 0, 0), true},
    {L"m_dwRGBPVViewWnd[3]", 131, RGB(255, 0, 0), true, RGB(255, 0, 0), true},
    {L"m_dwRGBPaneTrackBackControl[0]", 132, RGB(235, 234, 234), true, RGB(133, 181, 227), true},
    {L"m_dwRGBPaneTrackBackControl[1]", 133, RGB(182, 182, 182), true, RGB(102, 165, 225), true},
    {L"m_dwRGBPaneTrackBackControlTitle[0]", 134, RGB(234, 232, 233), true, RGB(133, 181, 227), true},
    {L"m_dwRGBPaneTrackBackControlTitle[1]", 135, RGB(232, 230, 231), true, RGB(102, 165, 225), true},
    {L"m_dwRGBPaneTrackBackControlBottom[0]", 136, RGB(183, 183, 183), true, RGB(133, 181, 227), true},
    {L"m_dwRGBPaneTrackBackControlBottom[1]", 137, RGB(182, 182, 182), true, RGB(102, 165, 225), true},
    {L"m_dwRGBPaneTrackBackRadio", 138, RGB(205, 205, 205), true, RGB(112, 170, 225), true},
    {L"m_dwRGBPaneTrackBackSpeed", 139, RGB(201, 201, 201), true, RGB(112, 170, 225), true},
    {L"m_dwRGBPaneTrackBackPos", 140, RGB(197, 197, 197), true, RGB(112, 170, 225), true},
    {L"m_dwRGBPaneTrackBackProgress[0]", 141, RGB(128, 128, 255), true, RGB(128, 128, 255), true},
    {L"m_dwRGBPaneTrackBackProgress[1]", 142, RGB(235, 235, 235), true, RGB(235, 235, 235), true},
    {L"m_dwRGBResSearch[0]", 143, RGB(242, 242, 242), true, RGB(109, 169, 226), true},
    {L"m_dwRGBResSearch[1]", 144, RGB(220, 220, 220), true, RGB(218, 230, 246), true},
    {L"m_dwRGBResSearch[2]", 145, RGB(254, 254, 254), true, RGB(206, 222, 237), true},
    {L"m_dwRGBResSearch[3]", 146, RGB(166, 166, 166), true, RGB(166, 166, 166), true},
    {L"m_dwRGBRecSearch", 147, RGB(222, 227, 233), true, RGB(222, 227, 233), true},
    {L"m_dwRGBRecInfoBK", 148, RGB(255, 255, 255), true, RGB(255, 255, 255), true},
    {L"m_dwRGBPlaybackBK", 149, RGB(230, 230, 229), true, RGB(230, 230, 229), true},
    {L"m_dwRGBPlaybackSilderCtrl[0]", 150, RGB(230, 230, 229), true, RGB(230, 230, 229), true},
    {L"m_dwRGBPlaybackSilderCtrl[1]", 151, RGB(48, 48, 49), true, RGB(48, 48, 49), true},
    {L"m_dwRGBPlaybackSilderCtrl[2]", 152, RGB(24, 116, 205), true, RGB(24, 116, 205), true},
    {L"m_dwRGBTopTagText", 153, RGB(22, 111, 167), true, RGB(22, 111, 167), true},
    {L"m_dwListHead[0]", 154, RGB(255, 255, 255), true, RGB(171, 173, 178), true},
    {L"m_dwListHead[1]", 155, RGB(255, 255, 255), true, RGB(230, 233, 239), true},
    {L"m_dwListHead[2]", 156, RGB(171, 173, 178), true, 0, false},
    {L"m_dwListHead[3]", 157, RGB(230, 233, 239), true, 0, false},
    {L"m_dwListHead[4]", 158, RGB(0, 0, 0), true, 0, false},
    {L"m_dwListItem[0]", 159, RGB(255, 255, 255), true, 0, false},
    {L"m_dwListItem[1]", 160, RGB(242, 245, 249), true, 0, false},
    {L"m_dwListItem[2]", 161, RGB(49, 106, 197), true, 0, false},
    {L"m_dwListItem[3]", 162, 0, false, 0, false},
};

// Linear search, giving -1 for an id outside the table. Id 163 gives index 1, C_TreeCtrlText.
int IndexOfId(int id) {
    for (int i = 0; i < CUIManager::ColorCount; ++i)
        if (kRows[i].id == id) return i;
    return -1;
}

using platform::ui::Rect;

void Line(QPainter* dc, int x1, int y1, int x2, int y2, COLORREF c) {
    DrawLineColor(dc, UIPoint{x1, y1}, UIPoint{x2, y2}, c, platform::ui::PenSolid);
}

}  // namespace

CUIManager::CUIManager() = default;
CUIManager::~CUIManager() = default;

// The folder is joined to the file name as it stands, so it must end in a separator: "Theme/Blue/"
// gives "Theme/Blue/color_config.ini", while "Theme/Blue" would give "Theme/Bluecolor_config.ini".
// The file name is set before anything else because the size and palette reads below use it.
void CUIManager::InitUIRGB(const std::wstring& folder) {
    m_strColorFile = folder + L"color_config.ini";
    InitDufaultUISize();
    if (theme::ConfigInt(37, 0) == 2)
        InitBlueUIRGB();
    else
        InitDufaultUIRGB();
    // Must follow the palette load, which would otherwise overwrite the override colours.
    ApplyVariantOverrides();
}

// Before InitUIRGB has set a file, or for a null key, the answer is 8 without a read, the same
// value a missing key gives.
int CUIManager::GetUISize(const wchar_t* key) const {
    if (key == nullptr || m_strColorFile.empty()) return 8;
    return platform::GetProfileInt(L"SIZE", key, 8, m_strColorFile.c_str());
}

void CUIManager::InitDufaultUISize() { m_nSizeVideoInterval = GetUISize(L"m_nSizeVideoInterval"); }
void CUIManager::InitDufaultUIRGB() { LoadPalette(false); }
void CUIManager::InitBlueUIRGB() { LoadPalette(true); }

// Reads each colour under its key, with the default taken from the chosen column. For the blue
// palette, m_dwListHead[1] defaults to its blue value 230,233,239, but m_dwListHead[2] has none
// and defaults to the standard 171,173,178. The last row has neither, so its colour keeps the
// value it had, even across a reload. Calling this through InitDufaultUIRGB or InitBlueUIRGB alone
// leaves the variant overrides out.
void CUIManager::LoadPalette(bool blue) {
    for (int i = 0; i < ColorCount; ++i) {
        const ColorRow& row = kRows[i];
        if (blue && row.blueRead)
            m_colors[i] = GetUIColor(row.key, row.blue);
        else if (row.standardRead)
            m_colors[i] = GetUIColor(row.key, row.standard);
    }
}

// Replaces colours whatever the file said, so for these variants an edit of the affected keys in
// the ini has no effect after InitUIRGB. Bit 18 is tested first and wins when bit 12 is set as
// well; the record-search colour then stays as loaded.
void CUIManager::ApplyVariantOverrides() {
    if (theme::VariantBit(18)) {
        if (theme::SubVariantBit(0)) {
            m_colors[C_PlaybackSilderCtrl0] = RGB(138, 138, 138);
            m_colors[C_PlaybackSilderCtrl1] = RGB(255, 255, 255);
            m_colors[C_PlaybackSilderCtrl2] = RGB(225, 117, 42);
        } else {
            m_colors[C_PlaybackSilderCtrl0] = RGB(79, 145, 205);
            m_colors[C_PlaybackSilderCtrl1] = RGB(255, 255, 255);
            m_colors[C_PlaybackSilderCtrl2] = RGB(40, 117, 187);
        }
    } else if (theme::VariantBit(12)) {
        m_colors[C_PlaybackSilderCtrl0] = RGB(111, 90, 209);
        m_colors[C_PlaybackSilderCtrl1] = RGB(89, 92, 107);
        m_colors[C_PlaybackSilderCtrl2] = RGB(255, 250, 0);
        m_colors[C_RecSearch] = RGB(240, 240, 240);
    }
}

// The default is turned into text first, so a missing key and a present one pass through the same
// decoder: RGB(242, 245, 249) goes in as "242,245,249".
COLORREF CUIManager::GetUIColor(const wchar_t* key, COLORREF def) const {
    const std::wstring defText = EncodeColorText(def);
    wchar_t text[260] = {0};
    platform::GetProfileString(L"COLOR", key, defText.c_str(), text, 260, m_strColorFile.c_str());
    return DecodeColorText(text);
}

// Uses the section and text form that GetUIColor reads, so a saved file can be loaded again.
bool CUIManager::WriteUIColor(const wchar_t* key, COLORREF color, const wchar_t* file) const {
    const std::wstring text = EncodeColorText(color);
    return platform::WriteProfileString(L"COLOR", key, text.c_str(), file);
}

// Saves the colours as they are in memory, so variant overrides and SetUIColor changes end up in
// the file as ordinary values.
bool CUIManager::SavaUIColorToFile(const wchar_t* file) {
    const std::wstring target = (file != nullptr && *file != 0) ? std::wstring(file) : m_strColorFile;
    // Without an argument and before InitUIRGB there is no file to write to.
    if (target.empty()) return false;
    bool ok = true;
    // The write stands left of && so that it runs for each colour even after a failure; with ok
    // first, one failed write would skip the rest. A single failure still makes the result false.
    for (int i = 0; i < ColorCount; ++i) ok = WriteUIColor(kRows[i].key, m_colors[i], target.c_str()) && ok;
    return ok;
}

// Lasts until the next palette load unless saved. The short ids 1 to 20 that GetUIColorEx takes
// are not in the table, so they change nothing here.
void CUIManager::SetUIColor(int id, COLORREF color) {
    const int i = IndexOfId(id);
    if (i >= 0) m_colors[i] = color;
}

// Also refuses ColorCount itself, which is one past the last colour. The 0 returned then cannot be
// told from a real black.
COLORREF CUIManager::GetColor(ColorIndex index) const {
    if (index < 0 || index >= ColorCount) return 0;
    return m_colors[index];
}

// An index out of range gives an empty string, not null, so the result can be used as text without
// a check.
const wchar_t* CUIManager::ColorKey(ColorIndex index) {
    if (index < 0 || index >= ColorCount) return L"";
    return kRows[index].key;
}

// 0 is no id of the table, so it marks an index out of range.
int CUIManager::ColorId(ColorIndex index) {
    if (index < 0 || index >= ColorCount) return 0;
    return kRows[index].id;
}

// Two id ranges share this call: 1 to 20 go to the named getters, the rest to the table. Both lead
// to the same storage, so SetUIColor(147, c) also changes what ids 3 and 8 return. Id 3 differs
// from table id 138, which gives the radio colour stored under its own key.
COLORREF CUIManager::GetUIColorEx(int id) const {
    switch (id) {
        case 1: return GetTreeCtrlBK();
        case 2: return GetDlgPaneEventBKRGB();
        case 3: return GetPaneTrackBackRadioRGB();
        case 4: return GetPaneTrackBackSpeedRGB();
        case 5: return GetPaneTrackBackPosRGB();
        case 6: return GetPaneTrackProgressRGB();
        case 7: return GetPaneTrackProgressBKRGB();
        case 8: return GetDlgRecSearchRGB();
        case 9: return GetPlaybackSliderCtrlBKColor();
        case 10: return GetPlaybackSliderCtrlThumbColor();
        case 11: return GetPlaybackSliderCtrlChColor();
        case 12: return GetTopTagLogoTextColor();
        case 13: return GetListHeadColorStart();
        case 14: return GetListHeadColorEnd();
        case 15: return GetListHeadColorStartfFocus();
        case 16: return GetListHeadColorEndFocus();
        case 17: return GetListItemBKColorOdd();
        case 18: return GetListItemBKColorEven();
        case 19: return GetListItemBKColorFocus();
        case 20: return GetHeadCtrlTextColor();
        default: break;
    }
    // Ids 21 to 99 and those above 167 are not found and give 0.
    const int i = IndexOfId(id);
    return i >= 0 ? m_colors[i] : 0;
}

// flag2 picks the pair and flag1 the colour within it; a nonzero configuration item 420 forces the
// first pair. With the standard defaults and item 420 at 0, flags (1, 0) give 228,228,228 and
// flags (0, 1) give 255,0,0.
COLORREF CUIManager::GetPPViewWndRGB(int flag1, int flag2) const {
    if (flag2 == 0 || theme::ConfigInt(420, 0) != 0)
        return flag1 ? m_colors[C_PVViewWnd0] : m_colors[C_PVViewWnd1];
    return flag1 ? m_colors[C_PVViewWnd2] : m_colors[C_PVViewWnd3];
}

// Reads NAME<language + 1> from the sections STYLE1 to STYLE<count>. With a count of 2 and
// language type 0 that is NAME1 of STYLE1 and of STYLE2. A zero or negative count gives an empty
// list, and a missing UI_COUNT counts as 1.
void CUIManager::InitUIArray(std::vector<std::wstring>& names) const {
    names.clear();
    const std::wstring file = m_strStyleFile.empty() ? GetModuleFolderPath() + L"UIStyle.ini" : m_strStyleFile;
    int count = platform::GetProfileInt(L"CONFIG", L"UI_COUNT", 1, file.c_str());
    if (count > 1000) count = 1000;  // a damaged count must not fill a box without end
    const int lang = theme::LanguageType() + 1;
    for (int n = 1; n <= count; ++n) {
        const std::wstring section = platform::Format(L"STYLE%d", n);
        const std::wstring key = platform::Format(L"NAME%d", lang);
        wchar_t text[260] = {0};
        platform::GetProfileString(section.c_str(), key.c_str(), L"", text, 260, file.c_str());
        // A style without a name in this language is kept as an empty entry; leaving it out would
        // shift the later names away from their style numbers.
        names.emplace_back(text);
    }
}

std::vector<std::wstring> CUIManager::GetUIStyleNames() const {
    std::vector<std::wstring> names;
    InitUIArray(names);
    return names;
}

// The data i + 1 is the number of the STYLE section the name came from, so the choice maps back to
// a style without looking at the text. The box is not cleared here.
void CUIManager::InitUICombx(QComboBox* box) {
    if (box == nullptr) return;
    std::vector<std::wstring> names;
    InitUIArray(names);
    for (size_t i = 0; i < names.size(); ++i)
        ComboInsertItem(box, static_cast<int>(i), names[i], static_cast<intptr_t>(i + 1));
}

// ---- painting ------------------------------------------------------------------

void CUIManager::DrawDlgQLV(QPainter* dc, const Rect& rect) {
    // Both ends have the same colour, so the result is a flat fill.
    GradientFillRectV(dc, rect, m_colors[C_QLVDlg], m_colors[C_QLVDlg]);
}

// The two bottom lines are drawn on the last two rows of the client rectangle, so
// both show (a line at y = bottom would fall outside the window).
void CUIManager::DrawDlgTopTag(QPainter* dc, const QWidget* wnd) {
    if (wnd == nullptr) return;
    const Rect r = platform::ui::ClientRect(wnd);
    // The gradient goes first because it covers the whole client area and would paint over the two
    // lines.
    GradientFillRectV(dc, r, m_colors[C_DlgTopTag0], m_colors[C_DlgTopTag1]);
    Line(dc, r.left, r.bottom - 2, r.right, r.bottom - 2, m_colors[C_DlgTopTag2]);
    Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, m_colors[C_DlgTopTag3]);
}

void CUIManager::DrawDlgPaneNav(QPainter* dc, const QWidget* wnd) { FillWndClientColor(dc, wnd, m_colors[C_DlgPaneNav]); }

void CUIManager::DrawDlgPaneDev(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_DlgPaneDev1]);
    // The frame follows the fill, which covers the same client area and would hide it.
    FrameWndClientColor(wnd, dc, m_colors[C_DlgPaneDev0]);
}

void CUIManager::DrawPaneChannelGroup(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_PaneChannelGroup]);
}

void CUIManager::DrawDlgPaneMyMapInfo(QPainter* dc, const Rect& rect) {
    Line(dc, rect.left, rect.top, rect.right, rect.top, m_colors[C_DlgPaneMyMapInfo0]);
    // The band starts one row lower to leave the line above visible and has a fixed height: with
    // top at 0 it covers rows 1 to 31. The height of rect plays no part, and rows below the band
    // are not painted here.
    GradientFillRectV(dc, Rect{rect.left, rect.top + 1, rect.right, rect.top + 32}, m_colors[C_DlgPaneMyMapInfo1],
                      m_colors[C_DlgPaneMyMapInfo2]);
}

void CUIManager::DrawDlgPaneCam(QPainter* dc, const Rect& rect) {
    FillRectColor(dc, rect, m_colors[C_DlgPaneCam0]);
    // The 1 is taken off after scaling, so the line lies on the last row of the scaled strip at
    // any DPI. Unscaled, that is y 34 with variant bit 18 and y 21 without it.
    const int y = ScaleByDpi(theme::VariantBit(18) ? 35 : 22) - 1;
    Line(dc, rect.left, y, rect.right, y, m_colors[C_DlgPaneCam1]);
}

void CUIManager::DrawDlgBottom(QPainter* dc, const Rect& rect) {
    GradientFillRectV(dc, rect, m_colors[C_DlgBottom0], m_colors[C_DlgBottom1]);
    Line(dc, rect.left, rect.top, rect.right, rect.top, m_colors[C_DlgBottom2]);
}

void CUIManager::DrawDlgPaneEvent(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_DlgPaneEvent]);
}

// A nonzero flag leaves just the plain background; the title band, its text and its lower line
// belong to flag 0. An empty title still gets the band and the line.
void CUIManager::DrawDlgPaneView(QPainter* dc, const Rect& rect, int flag, const std::wstring& title) {
    FillRectColor(dc, rect, m_colors[C_DlgPaneView0]);
    if (flag != 0) return;
    const Rect band{rect.left, rect.top, rect.right, rect.top + 25};
    GradientFillRectV(dc, band, m_colors[C_DlgPaneView1], m_colors[C_DlgPaneView2]);
    if (!title.empty()) {
        const bool white = (theme::VariantBit(18) && theme::SubVariantBit(0)) || theme::VariantBit(28);
        const bool right = theme::MultiPlaybackExt() && !theme::LayoutFullScreen();
        // The 50 pixels on the right stay free of text, which also moves a centred title: in a
        // band from 0 to 400 the text is centred on 175, not on 200.
        const Rect textRect{band.left, band.top, band.right - 50, band.bottom};
        platform::ui::DrawTextLine(dc, textRect, platform::ui::ToQString(title), GetGlobalFont()->GetNormalFont(),
                                   white ? RGB(255, 255, 255) : RGB(0, 0, 0),
                                   right ? platform::ui::AlignRight : platform::ui::AlignCenter);
    }
    // Row top + 24 is the last of the 25 rows of the band, so the line has to come after the
    // gradient.
    Line(dc, rect.left, rect.top + 24, rect.right, rect.top + 24, m_colors[C_DlgPaneView3]);
}

void CUIManager::DrawPVFramWnd(QPainter* dc, const QWidget* wnd) { FillWndClientColor(dc, wnd, m_colors[C_PVFramWnd]); }

// With flag3 and flag4 at 0, the colours C_PVTitleWnd4 and C_PVTitleWnd5 cannot be reached through
// this call.
void CUIManager::DrawPVTitleWnd(QPainter* dc, const QWidget* wnd, int flag1, int flag2) {
    DrawPVTitleWndEx(dc, wnd, flag1, flag2, 0, 0);
}

// The flags rank: flag2 or flag4 first, then flag3, then the base pair, with flag1 choosing inside
// the pair. Flags (0, 0, 1, 1) therefore give C_PVTitleWnd3, since flag4 outranks flag3.
void CUIManager::DrawPVTitleWndEx(QPainter* dc, const QWidget* wnd, int flag1, int flag2, int flag3, int flag4) {
    // A nonzero item 420 clears the three state flags, leaving the base pair; GetPPViewWndRGB
    // applies the same switch, so title and view react together.
    if (theme::ConfigInt(420, 0) != 0) flag2 = flag3 = flag4 = 0;
    COLORREF c;
    if (flag2 || flag4)
        c = flag1 ? m_colors[C_PVTitleWnd2] : m_colors[C_PVTitleWnd3];
    else if (flag3)
        c = flag1 ? m_colors[C_PVTitleWnd4] : m_colors[C_PVTitleWnd5];
    else
        c = flag1 ? m_colors[C_PVTitleWnd0] : m_colors[C_PVTitleWnd1];
    FillWndClientColor(dc, wnd, c);
}

void CUIManager::DrawPVViewWnd(QPainter* dc, const QWidget* wnd, int flag1, int flag2) {
    FillWndClientColor(dc, wnd, GetPPViewWndRGB(flag1, flag2));
}

// The full fill comes first and stays visible as a border around the inset gradient. For a
// rectangle 0,0 to 200,60 the gradient covers 1,5 to 199,55, leaving 1 pixel at the sides and 5
// above and below.
void CUIManager::DrawPaneTrackBackControl(QPainter* dc, const Rect& rect) {
    FillRectColor(dc, rect, m_colors[C_QLVDlg]);
    GradientFillRectV(dc, Rect{rect.left + 1, rect.top + 5, rect.right - 1, rect.bottom - 5},
                      m_colors[C_PaneTrackBackControl0], m_colors[C_PaneTrackBackControl1]);
}

void CUIManager::DrawPaneTrackBackControlTitle(QPainter* dc, const Rect& rect, int flag) {
    if (flag)
        GradientFillRectV(dc, rect, m_colors[C_PaneTrackBackControlBottom0], m_colors[C_PaneTrackBackControlBottom1]);
    else
        GradientFillRectV(dc, rect, m_colors[C_PaneTrackBackControlTitle0], m_colors[C_PaneTrackBackControlTitle0]);
}

// Under variant bit 12 without bit 18 this is the fixed 240,240,240 of ApplyVariantOverrides.
void CUIManager::DrawDlgRecSearch(QPainter* dc, const QWidget* wnd) { FillWndClientColor(dc, wnd, m_colors[C_RecSearch]); }

// Painted in layers: background, a 25-row gradient, then three lines in one colour. The lower line
// lies at top + 25, just below the gradient, whereas DrawDlgPaneView puts its line on the band's
// last row. The upper line covers the gradient's first row, so the lines must come last.
void CUIManager::DrawDlgResSearch(QPainter* dc, const Rect& rect) {
    FillRectColor(dc, rect, m_colors[C_ResSearch0]);
    GradientFillRectV(dc, Rect{rect.left, rect.top, rect.right, rect.top + 25}, m_colors[C_ResSearch1],
                      m_colors[C_ResSearch2]);
    const COLORREF c = m_colors[C_ResSearch3];
    Line(dc, rect.left, rect.top + 25, rect.right, rect.top + 25, c);
    Line(dc, rect.left, rect.top, rect.right, rect.top, c);
    Line(dc, rect.left + 1, rect.top, rect.left + 1, rect.bottom, c);
}

void CUIManager::DrawDlgRecPlaybackControlBK(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_PlaybackBK]);
}

void CUIManager::DrawDlgRecSearchInfoBK(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_RecInfoBK]);
    // The frame colour is fixed here and not part of the scheme, so neither the ini file nor
    // SetUIColor changes it.
    FrameWndClientColor(wnd, dc, RGB(210, 210, 210));
}

// Shares its colour (id 148) with DrawDlgRecSearchInfoBK but draws no frame, so a change of that
// id shows in both.
void CUIManager::DrawWndRecordInfoBK(QPainter* dc, const QWidget* wnd) {
    FillWndClientColor(dc, wnd, m_colors[C_RecInfoBK]);
}
