// CCxButton: the plug-in's skinned push button. Four state pictures (0 normal,
// 1 mouse over, 2 pressed, 3 disabled) are stretched over the button and its text
// is drawn on top in the theme's colours; the cursor over it is a hand. The button
// owns its pictures and its font. UI thread only.
//   SetSkin(normal, pressed, over, disabled, scale)  LoadSkin, then FitToImage(true)
//       when scale is set and the DPI is not 96.
//   LoadSkin(a, b, c, d)  with a or b null: the theme's "btn_bk.jpg" (normal),
//       "btn_bk_over.jpg" (over and pressed), "btn_bk_unenable.jpg" (disabled);
//       otherwise normal a, pressed b, over c (or b), disabled d (or a). Then
//       FitToImage(false).
//   FitToImage(scale)     nothing when scale is set at 96 dpi; otherwise the button
//       keeps its position and takes the normal picture's size (scaled with the DPI
//       when scale is set). Without a normal picture the size stays as it was.
//   SetText(text)         the drawn text (null stores " "); the window text becomes
//       the text, or the alternate text when the text is empty or " ".
//   SetCheck(checked)     a checked button is drawn pressed (over while hovered).
// Draw state: checked -> pressed; held down -> pressed; hovered -> over; disabled
// -> disabled; else normal; a state without its picture draws the normal one.
// Without a normal picture the button is the platform's push button (frame,
// hover, pressed, disabled and focus looks of the style) with its text. A double
// click acts as a second press.
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QFont>

#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class CImgBase;
class QPainter;

class TERMDESK_API CCxButton : public QAbstractButton {
public:
    enum DrawStateIndex { StateNormal = 0, StateOver = 1, StatePressed = 2, StateDisabled = 3 };

    explicit CCxButton(QWidget* parent = nullptr);
    ~CCxButton() override;

    virtual void LoadSkin(const wchar_t* normal, const wchar_t* pressed, const wchar_t* over, const wchar_t* disabled);
    virtual void OnHoverEnter() {}
    virtual void OnHoverLeave() {}

    void SetSkin(const wchar_t* normal = nullptr, const wchar_t* pressed = nullptr, const wchar_t* over = nullptr,
                 const wchar_t* disabled = nullptr, bool scale = true);
    void FitToImage(bool scale);
    void SetText(const wchar_t* text);
    void SetAlternateText(const wchar_t* text);
    void SetTextPos(int x, int y);
    void SetCheck(bool checked);
    bool GetCheck() const { return m_bChecked; }
    void SetBold(bool bold);
    // The button's own font (used when bold is not set).
    void SetTextFont(const QFont& font);
    void SetTextColors(COLORREF normal, COLORREF over, COLORREF disabled);
    // The font the text is drawn with: the bold shared font, the button's own, or
    // the normal shared font.
    QFont DrawFont() const;

    // The state the next paint draws, and whether the mouse hovers over the button.
    int DrawState() const;
    bool IsHovered() const { return m_bHover; }
    CImgBase* StateImage(int state) const;
    // True when the normal picture is loaded; without it the button is drawn in
    // the platform's style.
    bool HasSkin() const;

    QSize sizeHint() const override;
    // A layout never makes the button lower than its text (and a frame) needs.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // The text drawn in a state; CCxTextButton falls back to the window caption.
    virtual QString DisplayText(int state) const;
    // Loads the four pictures from the theme's files of the given names.
    void LoadThemeSkin(const wchar_t* normal, const wchar_t* over, const wchar_t* disabled);

private:
    void LoadState(int state, const std::wstring& path);
    void DrawPlatformButton(QPainter* p, int state);
    void SetHover(bool hover);

    std::unique_ptr<CImgBase> m_img[4];
    std::wstring m_strText;
    std::wstring m_strAltText;
    int m_nTextX = -1;
    int m_nTextY = -1;
    bool m_bChecked = false;
    COLORREF m_crOverText;
    COLORREF m_crNormalText;
    COLORREF m_crDisabledText = RGB(127, 127, 127);
    bool m_bBold = false;
    std::unique_ptr<QFont> m_pFont;
    bool m_bHover = false;
};
