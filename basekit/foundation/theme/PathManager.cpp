/*
 * Resolves the theme, common and logo folders from the style chosen in UIStyle.ini and supplies
 * colours, settings and pictures from them. The constructors call Load, which reads the style
 * number, builds the folder paths and finishes with ReadScheme. ReadScheme fills m_colors and
 * m_systemDefault, the state from which GetSchemeColor answers. GetColor and GetConfigInt instead
 * read the colour file at each call. Picture names go through FindThemeFile, which applies the
 * same name check as the style folder.
 */
#include "basekit/foundation/theme/PathManager.h"

#include <vector>

#include <QImage>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/theme/ColorText.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "basekit/foundation/text/TextConvert.h"
#include "platform/core/Path.h"

namespace {

// Key, defaults and reading rule of one scheme entry; the row's position in kRows is its
// SchemeColor value.
struct SchemeRow {
    const wchar_t* key;
    COLORREF standard;
    COLORREF style2;  // default under style 2
    // When false, style 2 neither reads the key nor uses a default: the entry becomes 0.
    bool readInStyle2;
    // Marks only that a system colour is the default; GetSchemeColor decides from the index which
    // one it is.
    bool systemDefault;  // 0: table colour; 1: button text; 2: button face
};

// Fills the colour columns of rows flagged systemDefault; GetSchemeColor does not return it while
// the flag is in force.
constexpr COLORREF kSystem = 0;
// The order must follow the SchemeColor values, because both ReadScheme and GetSchemeColor go by
// index. Inserting a row without its enumerator would shift the later entries to wrong keys.
const SchemeRow kRows[CPathManager::SchemeColorCount] = {
    {L"m_dwRGBWndPopoTitle[0]", RGB(180, 180, 180), RGB(133, 181, 227), true, false},
    {L"m_dwRGBWndPopoTitle[1]", RGB(255, 255, 255), RGB(255, 255, 255), true, false},
    {L"m_dwRGBWndPopoTitle[2]", RGB(60, 60, 60), RGB(60, 60, 60), true, false},
    {L"m_dwRGBWndPopoBottom[0]", RGB(255, 255, 255), RGB(255, 255, 255), true, false},
    {L"m_dwRGBWndPopoBottom[1]", RGB(180, 180, 180), RGB(180, 180, 180), true, false},
    {L"m_dwRGBDlgPopupBase", RGB(127, 127, 127), RGB(15, 76, 139), true, false},
    {L"m_dwRGBDlgPopupBaseBK", RGB(255, 255, 255), RGB(255, 255, 255), true, false},
    {L"m_dwRGBDlgPopupBaseCtrlBK", RGB(255, 255, 255), RGB(255, 255, 255), true, false},
    {L"m_dwRGBDlgPopupBaseCtrlText", RGB(0, 0, 0), RGB(0, 0, 0), true, false},
    {L"m_dwRGBDlgLeft", RGB(222, 227, 233), RGB(222, 227, 233), true, false},
    {L"m_nFlatDesign", RGB(1, 0, 0), RGB(1, 0, 0), true, false},
    {L"m_dwRGBListItemBK[0]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBListItemBK[1]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBListHeadCtrlBK[0]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBListHeadCtrlBK[1]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBListItemBKFocus[0]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBListItemBKFocus[1]", RGB(255, 255, 255), 0, false, false},
    {L"m_dwRGBBtnNormalText", RGB(0, 0, 0), RGB(0, 0, 0), true, false},
    {L"m_dwRGBBtnOverText", RGB(0, 0, 0), RGB(0, 0, 0), true, false},
    {L"m_dwRGBCheckState", RGB(0, 170, 170), RGB(0, 170, 170), true, false},
    {L"m_dwRGBTextColor", RGB(0, 0, 0), RGB(0, 0, 0), true, false},
    {L"m_dwRGBGroupText", kSystem, kSystem, true, true},
    {L"m_dwRGBBorder", RGB(255, 255, 255), RGB(255, 255, 255), true, false},
    {L"m_dwRGBGroupBK", kSystem, kSystem, true, true},
};

// A value that no colour text is: tells "key missing" from any stored text.
constexpr const wchar_t* kMissing = L"\x01missing";

// A style folder must stay under Theme/: relative, no ".." component.
bool SafeFolderName(const std::wstring& name) {
    // Refuses an empty name, a leading slash of either kind, and a colon anywhere, which covers
    // drive prefixes.
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) end = name.size();
        // Whole components are compared, so "a..b" passes while "a/../b" is refused.
        if (name.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::wstring WithSlash(std::wstring folder) {
    // An empty folder gets no slash, which keeps the paths built on it relative: "Theme/" and not
    // "/Theme/".
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder.push_back(L'/');
    return folder;
}

}  // namespace

CPathManager::CPathManager() { Load(GetModuleFolderPath()); }
CPathManager::CPathManager(const std::wstring& appFolder) { Load(appFolder); }
CPathManager::~CPathManager() = default;

// The style number is read first because it names the ini section and selects the defaults in
// ReadScheme, which runs last.
void CPathManager::Load(const std::wstring& appFolder) {
    const std::wstring app = WithSlash(appFolder);
    const std::wstring styleFile = app + L"UIStyle.ini";
    m_nUIStyle = platform::GetProfileInt(L"CONFIG", L"UI_STYLE", 0, styleFile.c_str());
    wchar_t folder[260] = {0};
    // Style 2 takes its FOLDER from section STYLE2.
    const std::wstring section = platform::Format(L"STYLE%d", m_nUIStyle);
    platform::GetProfileString(section.c_str(), L"FOLDER", L"Default", folder, 260, styleFile.c_str());
    std::wstring name = folder;
    // A refused name falls back to the same folder as a missing key, so the theme path stays below
    // Theme/.
    if (!SafeFolderName(name)) name = L"Default";
    m_strThemePath = app + L"Theme/" + name + L"/";
    m_strCommonPath = app + L"Theme/Common/";
    m_strLogoPath = app + L"Theme/Logo/";
    m_nButtonZoomSize = platform::GetProfileInt(L"CONFIG", L"ButtonZoomSize", 1, styleFile.c_str());
    ReadScheme();
}

void CPathManager::ReadScheme() {
    const std::wstring file = ColorFile();
    const bool style2 = m_nUIStyle == 2;
    for (int i = 0; i < SchemeColorCount; ++i) {
        const SchemeRow& row = kRows[i];
        // Cleared before the branches, so a row that is skipped or has a stored text keeps no flag
        // from an earlier load.
        m_systemDefault[i] = false;
        if (style2 && !row.readInStyle2) {
            m_colors[i] = 0;
            continue;
        }
        const COLORREF def = style2 ? row.style2 : row.standard;
        wchar_t text[260] = {0};
        platform::GetProfileString(L"COLOR", row.key, kMissing, text, 260, file.c_str());
        // Comparing with the marker rather than with a default colour keeps a stored "0,0,0"
        // distinct from a missing key: the group text is then black and not the system colour.
        if (std::wstring(text) == kMissing) {
            m_colors[i] = def;
            m_systemDefault[i] = row.systemDefault;
        } else {
            // A stored text without digits decodes to black; the row's default is not used.
            m_colors[i] = DecodeColorText(text);
        }
    }
    m_nBorderStyle = platform::GetProfileInt(L"COLOR", L"m_dwBroderStyle", 1, file.c_str());
}

COLORREF CPathManager::GetSchemeColor(SchemeColor which) const {
    if (which < 0 || which >= SchemeColorCount) return 0;
    // System colours are asked for at each call instead of being copied at load. Two rows carry
    // the flag, so whatever is not GroupText here is the group background.
    if (m_systemDefault[which])
        return which == GroupText ? platform::ui::ButtonTextColor() : platform::ui::ButtonFaceColor();
    return m_colors[which];
}

const wchar_t* CPathManager::SchemeKey(SchemeColor which) {
    if (which < 0 || which >= SchemeColorCount) return L"";
    return kRows[which].key;
}

COLORREF CPathManager::GetColor(const wchar_t* key, COLORREF def) const {
    if (key == nullptr) return def;
    // The default travels as text, so a missing key and a stored one are decoded the same way:
    // RGB(255, 128, 0) goes in as "255,128,0". Bits of def outside the three channels are lost on
    // this path, but kept when key is null.
    const std::wstring defText = EncodeColorText(def);
    wchar_t text[260] = {0};
    const std::wstring file = ColorFile();
    platform::GetProfileString(L"COLOR", key, defText.c_str(), text, 260, file.c_str());
    return DecodeColorText(text);
}

int CPathManager::GetConfigInt(const wchar_t* key, int def) const {
    if (key == nullptr) return def;
    const std::wstring file = ColorFile();
    return platform::GetProfileInt(L"COLOR", key, def, file.c_str());
}

std::wstring CPathManager::FindThemeFile(const std::wstring& name) const {
    // Subfolders such as "a/b.png" are allowed; a refused name gives the same empty result as a
    // file that is not found.
    if (!SafeFolderName(name)) return L"";
    // The style's own folder comes first, so a theme can replace a common picture by holding a
    // file of the same name.
    for (const std::wstring* folder : {&m_strThemePath, &m_strCommonPath}) {
        const std::wstring path = *folder + name;
        // This check takes a UTF-8 path, hence the conversion; the caller gets the wide form.
        if (platform::PathIsFile(WideToUtf8(path.c_str()))) return path;
    }
    return L"";
}

QImage CPathManager::LoadThemeImage(const std::wstring& name) const {
    // Stays a null image when no file is found, so callers can test isNull().
    QImage image;
    const std::wstring path = FindThemeFile(name);
    if (!path.empty()) platform::ui::LoadImageFile(platform::ui::ToQString(path), &image);
    return image;
}

std::wstring GetUIThemePath() { return GetPathManager()->GetThemePath(); }
// CMgrLogo builds its local logo and logo.ini paths on this folder.
std::wstring GetThemeLogoPath() { return GetPathManager()->GetLogoPath(); }
std::wstring GetThemeCommonPath() { return GetPathManager()->GetCommonPath(); }
