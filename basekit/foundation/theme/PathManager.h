// CPathManager: the folders of the current UI theme and its colour scheme. Load-time
// object of basekit (not exported as data), reached through GetPathManager(); the
// library's object reads the application folder's files when basekit loads (files
// only: nothing here needs a GUI).
//
// UIStyle.ini of the application folder: [CONFIG] UI_STYLE (default 0) picks the
// style, [STYLE<n>] FOLDER (default "Default") its sub-folder of "Theme/", [CONFIG]
// ButtonZoomSize (default 1) the button zoom. Folders (each ending in "/"):
//   theme  <app>/Theme/<FOLDER>/     common  <app>/Theme/Common/     logo  <app>/Theme/Logo/
// A FOLDER value that would leave Theme/ (an absolute path, "..", an empty name) is
// taken as "Default".
//
// The colour scheme: section "COLOR" of <theme>/color_config.ini, values decoded by
// DecodeColorText, a missing key gives the default of the table in PathManager.cpp.
// Style 2 has its own defaults for two popup colours and leaves the six list colours
// unread (0, black). The group text and group background default to the system's
// button text and button face colours; those are read when first asked for (after
// a GUI application exists), never at load. "m_dwBroderStyle" is a plain integer.
// The popup base colours are kept as colours: a brush is made from them where they
// are painted.
#pragma once

#include <array>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/theme/DrawHelpers.h"

class QImage;

class BASEKIT_API CPathManager {
public:
    // Scheme colours in their stored order.
    enum SchemeColor {
        WndPopoTitle0, WndPopoTitle1, WndPopoTitle2, WndPopoBottom0, WndPopoBottom1,
        DlgPopupBase, DlgPopupBaseBK, DlgPopupBaseCtrlBK, DlgPopupBaseCtrlText, DlgLeft, FlatDesign,
        ListItemBK0, ListItemBK1, ListHeadCtrlBK0, ListHeadCtrlBK1, ListItemBKFocus0, ListItemBKFocus1,
        BtnNormalText, BtnOverText, CheckState, TextColor, GroupText, Border, GroupBK,
        SchemeColorCount
    };

    // Reads the files of GetModuleFolderPath().
    CPathManager();
    // Reads the files of the given application folder.
    explicit CPathManager(const std::wstring& appFolder);
    virtual ~CPathManager();
    CPathManager(const CPathManager&) = delete;
    CPathManager& operator=(const CPathManager&) = delete;

    // Reads the folders and the scheme again, from the given application folder.
    void Load(const std::wstring& appFolder);

    std::wstring GetThemePath() const { return m_strThemePath; }
    std::wstring GetCommonPath() const { return m_strCommonPath; }
    std::wstring GetLogoPath() const { return m_strLogoPath; }
    int GetUIStyle() const { return m_nUIStyle; }
    int GetButtonZoomSize() const { return m_nButtonZoomSize; }
    int GetBorderStyle() const { return m_nBorderStyle; }
    // m_nFlatDesign: the first number of its value.
    int GetFlatDesign() const { return static_cast<int>(GetRValue(m_colors[FlatDesign])); }

    COLORREF GetSchemeColor(SchemeColor which) const;
    // The key of a scheme colour ("m_dwRGBDlgLeft"); empty for an unknown one.
    static const wchar_t* SchemeKey(SchemeColor which);

    // A colour of section COLOR of the theme's color_config.ini (read now).
    COLORREF GetColor(const wchar_t* key, COLORREF def) const;
    // An integer of section COLOR of the same file (read now).
    int GetConfigInt(const wchar_t* key, int def) const;

    // A picture of the theme: <theme>/name when that file exists, else
    // <common>/name; empty when neither exists or the name would leave the folders.
    std::wstring FindThemeFile(const std::wstring& name) const;
    // The picture loaded; a null image when it is missing or does not load.
    QImage LoadThemeImage(const std::wstring& name) const;

private:
    std::wstring ColorFile() const { return m_strThemePath + L"color_config.ini"; }
    void ReadScheme();

    std::wstring m_strThemePath;
    std::wstring m_strCommonPath;
    std::wstring m_strLogoPath;
    int m_nUIStyle = 0;
    std::array<COLORREF, SchemeColorCount> m_colors{};
    std::array<bool, SchemeColorCount> m_systemDefault{};  // use the system colour
    int m_nBorderStyle = 1;
    int m_nButtonZoomSize = 1;
};

BASEKIT_API CPathManager* GetPathManager();

// Copies of the library object's folders.
BASEKIT_API std::wstring GetUIThemePath();
BASEKIT_API std::wstring GetThemeLogoPath();
BASEKIT_API std::wstring GetThemeCommonPath();
