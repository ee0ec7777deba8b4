// CGuiCheckBox: the plug-in's owner-drawn check box: a square of ScaleByDpi(13)
// pixels with a one-pixel frame in the desktop's highlight colour, a hover look,
// a check mark in m_dwRGBCheckState when checked, and the caption beside it in
// m_dwRGBTextColor. UI thread only.
//   SetCheck / GetCheck (the BM_SETCHECK / BM_GETCHECK pair): the checked flag; a
//       release inside the control after a press on it toggles it and emits clicked.
//   SetLeftText(true)    the box at the right edge (the caption on its left).
//   SetTextAlign(a)      0 left, 1 centred, 2 right; a caption wider than its space
//                        is drawn from the left.
//   SetTransparent(true) the caption has no background of its own.
// A double click acts as a second press, so it toggles twice.
#pragma once

#include <QAbstractButton>

#include "platform/ui/Paint.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CGuiCheckBox : public QAbstractButton {
public:
    explicit CGuiCheckBox(QWidget* parent = nullptr);

    void SetCheck(bool checked);
    bool GetCheck() const { return m_bChecked; }
    void SetLeftText(bool left);
    void SetTextAlign(int align);
    void SetTransparent(bool transparent);

    bool IsHovered() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }
    // The box square in client coordinates (before its frame is drawn).
    platform::ui::Rect BoxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void RepaintCheckArea();
    void DrawHoverLook(QPainter* p, const platform::ui::Rect& interior);

    bool m_bChecked = false;
    bool m_bPressed = false;
    bool m_bHover = false;
    COLORREF m_crFrame;
    COLORREF m_crCheck;
    COLORREF m_crText;
    COLORREF m_crBack;
    bool m_bLeftText = false;
    int m_nAlign = 0;
    bool m_bTransparent = false;
};
