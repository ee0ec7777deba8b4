// CUIManager: the UI colour scheme. Load-time singleton of basekit, reached through
// CUIManager::GetInstance(); used on the host's UI thread. The constructor leaves every
// colour 0 and the colour file empty: nothing is read before InitUIRGB.
//
// color_config.ini: section "COLOR", one key per colour, "red,green,blue" (decoded by
// DecodeColorText, written "%d,%d,%d"); section "SIZE", key "m_nSizeVideoInterval"
// (default 8).
//   InitUIRGB(folder)     the colour file becomes folder + "color_config.ini"; reads the
//                         video interval, then the blue palette when item 37 (the UI
//                         style) is 2, else the default palette, then the variant
//                         overrides (variant bit 18: slider colours by sub-variant bit 0;
//                         else bit 12: slider colours and the record-search colour).
//                         The blue palette has no values of its own for the list head
//                         colours 2-4 and the list item colours 0-2: it uses those of
//                         the default palette (and reads them from the file).
//   SetUIColor(id, c)     ids 100..167; others ignored.
//   GetUIColorEx(id)      ids 1..20: the getters' colours (3 and 8 both the record
//                         search colour); 100..167 the colour of that id; else 0.
//   SavaUIColorToFile(f)  writes every colour (also "m_dwListItem[3]") to f, or to the
//                         colour file when f is null or empty; "SIZE" is not written.
//                         Returns false when a write failed (or there is no file).
//   InitUICombx(box)      the style names of UIStyle.ini, entry i with data i + 1.
// Painting: each operation paints on a painter, over a window's client rectangle or a
// given rectangle, with the helpers of DrawHelpers.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/theme/DrawHelpers.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CUIManager : public CStaticObject<CUIManager> {
    friend class CStaticObject<CUIManager>;

public:
    // Colours in member order (table order of the scheme).
    enum ColorIndex {
        C_TreeCtrlBK, C_TreeCtrlText, C_QLVDlg, C_DlgTopTag0,
        C_DlgTopTag1, C_DlgTopTag2, C_DlgTopTag3, C_NormalText,
        C_OverText, C_DlgPaneNav, C_DlgPaneDev0, C_DlgPaneDev1,
        C_PaneChannelGroup, C_DlgPaneMyMapInfo0, C_DlgPaneMyMapInfo1, C_DlgPaneMyMapInfo2,
        C_DlgPaneCam0, C_DlgPaneCam1, C_DlgBottom0, C_DlgBottom1,
        C_DlgBottom2, C_DlgPaneEvent, C_DlgPaneView0, C_DlgPaneView1,
        C_DlgPaneView2, C_DlgPaneView3, C_PVFramWnd, C_PVTitleWnd0,
        C_PVTitleWnd1, C_PVTitleWnd2, C_PVTitleWnd3, C_PVTitleWnd4,
        C_PVTitleWnd5, C_PVViewWnd0, C_PVViewWnd1, C_PVViewWnd2,
        C_PVViewWnd3, C_PaneTrackBackControl0, C_PaneTrackBackControl1, C_PaneTrackBackControlTitle0,
        C_PaneTrackBackControlTitle1, C_PaneTrackBackControlBottom0, C_PaneTrackBackControlBottom1, C_PaneTrackBackRadio,
        C_PaneTrackBackSpeed, C_PaneTrackBackPos, C_PaneTrackBackProgress0, C_PaneTrackBackProgress1,
        C_ResSearch0, C_ResSearch1, C_ResSearch2, C_ResSearch3,
        C_RecSearch, C_RecInfoBK, C_PlaybackBK, C_PlaybackSilderCtrl0,
        C_PlaybackSilderCtrl1, C_PlaybackSilderCtrl2, C_TopTagText, C_ListHead0,
        C_ListHead1, C_ListHead2, C_ListHead3, C_ListHead4,
        C_ListItem0, C_ListItem1, C_ListItem2, C_ListItem3,
        ColorCount
    };

    void InitUIRGB(const std::wstring& folder);
    void InitDufaultUISize();
    void InitDufaultUIRGB();
    void InitBlueUIRGB();
    int GetUISize(const wchar_t* key) const;
    int GetVideoInterval() const { return m_nSizeVideoInterval; }
    std::wstring GetColorFile() const { return m_strColorFile; }

    bool SavaUIColorToFile(const wchar_t* file);
    void SetUIColor(int id, COLORREF color);
    COLORREF GetUIColorEx(int id) const;
    COLORREF GetColor(ColorIndex index) const;
    // The key and id of a colour of the table.
    static const wchar_t* ColorKey(ColorIndex index);
    static int ColorId(ColorIndex index);

    COLORREF GetTreeCtrlBK() const { return m_colors[C_TreeCtrlBK]; }
    COLORREF GetDlgPaneEventBKRGB() const { return m_colors[C_DlgPaneEvent]; }
    COLORREF GetDlgRecSearchRGB() const { return m_colors[C_RecSearch]; }
    // Gives the record-search colour, as id 3 of GetUIColorEx does (callers rely on it).
    COLORREF GetPaneTrackBackRadioRGB() const { return m_colors[C_RecSearch]; }
    COLORREF GetPaneTrackBackSpeedRGB() const { return m_colors[C_PaneTrackBackSpeed]; }
    COLORREF GetPaneTrackBackPosRGB() const { return m_colors[C_PaneTrackBackPos]; }
    COLORREF GetPaneTrackProgressRGB() const { return m_colors[C_PaneTrackBackProgress0]; }
    COLORREF GetPaneTrackProgressBKRGB() const { return m_colors[C_PaneTrackBackProgress1]; }
    COLORREF GetPlaybackSliderCtrlBKColor() const { return m_colors[C_PlaybackSilderCtrl0]; }
    COLORREF GetPlaybackSliderCtrlThumbColor() const { return m_colors[C_PlaybackSilderCtrl1]; }
    COLORREF GetPlaybackSliderCtrlChColor() const { return m_colors[C_PlaybackSilderCtrl2]; }
    COLORREF GetTopTagLogoTextColor() const { return m_colors[C_TopTagText]; }
    COLORREF GetListHeadColorStart() const { return m_colors[C_ListHead0]; }
    COLORREF GetListHeadColorEnd() const { return m_colors[C_ListHead1]; }
    COLORREF GetListHeadColorStartfFocus() const { return m_colors[C_ListHead2]; }
    COLORREF GetListHeadColorEndFocus() const { return m_colors[C_ListHead3]; }
    COLORREF GetHeadCtrlTextColor() const { return m_colors[C_ListHead4]; }
    COLORREF GetListItemBKColorOdd() const { return m_colors[C_ListItem0]; }
    COLORREF GetListItemBKColorEven() const { return m_colors[C_ListItem1]; }
    COLORREF GetListItemBKColorFocus() const { return m_colors[C_ListItem2]; }
    COLORREF GetPPViewWndRGB(int flag1, int flag2) const;

    // The UIStyle.ini the style list is read from (default: the application folder's).
    void SetUIStyleFile(const std::wstring& file) { m_strStyleFile = file; }
    void InitUICombx(QComboBox* box);
    std::vector<std::wstring> GetUIStyleNames() const;

    void DrawDlgQLV(QPainter* dc, const platform::ui::Rect& rect);
    void DrawDlgTopTag(QPainter* dc, const QWidget* wnd);
    void DrawDlgPaneNav(QPainter* dc, const QWidget* wnd);
    void DrawDlgPaneDev(QPainter* dc, const QWidget* wnd);
    void DrawPaneChannelGroup(QPainter* dc, const QWidget* wnd);
    void DrawDlgPaneMyMapInfo(QPainter* dc, const platform::ui::Rect& rect);
    void DrawDlgPaneCam(QPainter* dc, const platform::ui::Rect& rect);
    void DrawDlgBottom(QPainter* dc, const platform::ui::Rect& rect);
    void DrawDlgPaneEvent(QPainter* dc, const QWidget* wnd);
    void DrawDlgPaneView(QPainter* dc, const platform::ui::Rect& rect, int flag, const std::wstring& title);
    void DrawPVFramWnd(QPainter* dc, const QWidget* wnd);
    void DrawPVTitleWnd(QPainter* dc, const QWidget* wnd, int flag1, int flag2);
    void DrawPVTitleWndEx(QPainter* dc, const QWidget* wnd, int flag1, int flag2, int flag3, int flag4);
    void DrawPVViewWnd(QPainter* dc, const QWidget* wnd, int flag1, int flag2);
    void DrawPaneTrackBackControl(QPainter* dc, const platform::ui::Rect& rect);
    void DrawPaneTrackBackControlTitle(QPainter* dc, const platform::ui::Rect& rect, int flag);
    void DrawDlgRecSearch(QPainter* dc, const QWidget* wnd);
    void DrawDlgResSearch(QPainter* dc, const platform::ui::Rect& rect);
    void DrawDlgRecPlaybackControlBK(QPainter* dc, const QWidget* wnd);
    void DrawDlgRecSearchInfoBK(QPainter* dc, const QWidget* wnd);
    void DrawWndRecordInfoBK(QPainter* dc, const QWidget* wnd);

private:
    CUIManager();
    virtual ~CUIManager();

    COLORREF GetUIColor(const wchar_t* key, COLORREF def) const;
    bool WriteUIColor(const wchar_t* key, COLORREF color, const wchar_t* file) const;
    void InitUIArray(std::vector<std::wstring>& names) const;
    void LoadPalette(bool blue);
    void ApplyVariantOverrides();

    std::array<COLORREF, ColorCount> m_colors{};
    std::wstring m_strColorFile;
    std::wstring m_strStyleFile;
    int m_nSizeVideoInterval = 0;
};
template <> CUIManager CStaticObject<CUIManager>::m_Instance;
