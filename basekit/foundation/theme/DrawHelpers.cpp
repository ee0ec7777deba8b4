/*
 * Adapts COLORREF, UIPoint and wide strings to the platform::ui calls that do the painting and the
 * combo box insertion. The window variants take their rectangle from the widget, so they leave on
 * a null window before asking for it.
 */
#include "basekit/foundation/theme/DrawHelpers.h"

#include <QComboBox>
#include <QWidget>

#include "platform/ui/Combo.h"
#include "platform/ui/Text.h"

void FillRectColor(QPainter* dc, const platform::ui::Rect& rect, COLORREF color) {
    platform::ui::FillRect(dc, rect, color);
}

void DrawLineColor(QPainter* dc, UIPoint from, UIPoint to, COLORREF color, int penStyle) {
    platform::ui::DrawLine(dc, from.x, from.y, to.x, to.y, color, penStyle);
}

void FillWndClientColor(QPainter* dc, const QWidget* window, COLORREF color) {
    if (window == nullptr) return;
    platform::ui::FillRect(dc, platform::ui::ClientRect(window), color);
}

void FrameWndClientColor(const QWidget* window, QPainter* dc, COLORREF color) {
    if (window == nullptr) return;
    platform::ui::FrameRect(dc, platform::ui::ClientRect(window), color);
}

void GradientFillRectV(QPainter* dc, const platform::ui::Rect& rect, COLORREF top, COLORREF bottom) {
    platform::ui::GradientFillV(dc, rect, top, bottom);
}

// A null box is passed on as it is, and the platform call's result is returned unchanged.
int ComboInsertItem(QComboBox* box, int index, const std::wstring& text, intptr_t data) {
    return platform::ui::ComboInsertItem(box, index, platform::ui::ToQString(text), data);
}

int ComboInsertItem(QComboBox* box, const std::wstring& text, intptr_t data) {
    // Tested here because count() below needs a real box; with three items the new one goes in at
    // index 3.
    if (box == nullptr) return -1;
    return platform::ui::ComboInsertItem(box, box->count(), platform::ui::ToQString(text), data);
}
