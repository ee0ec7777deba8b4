// Colour values and the fill, line, frame and gradient helpers the UI theme and the
// plug-ins paint with. A "device context" is a QPainter on the surface being painted
// (a widget in its paintEvent, or an image); a window is a QWidget, whose client
// rectangle is (0, 0, width, height). Rectangles are platform::ui::Rect: right and
// bottom exclusive. Pixel rules: platform/ui/Paint.h.
//   FillRectColor(dc, rect, colour)          fills the rectangle.
//   DrawLineColor(dc, from, to, colour, style) one pixel wide, the end point not drawn;
//                                            the painter's pen is left as it was.
//   FillWndClientColor(dc, window, colour)   fills the client rectangle; null window: nothing.
//   FrameWndClientColor(window, dc, colour)  one-pixel frame of the client rectangle.
//   GradientFillRectV(dc, rect, c1, c2)      vertical gradient, c1 at the top, c2 at the
//                                            bottom; null painter or empty rectangle: nothing.
//   ComboInsertItem(box, [index,] text, data) inserts (or appends) with its item data;
//                                            returns the index, -1 for a null box.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "platform/ui/Color.h"
#include "platform/ui/Paint.h"

class QComboBox;
class QPainter;
class QWidget;

typedef uint32_t COLORREF;

constexpr COLORREF RGB(int r, int g, int b) { return platform::ui::Rgb(r, g, b); }
constexpr int GetRValue(COLORREF c) { return platform::ui::RedOf(c); }
constexpr int GetGValue(COLORREF c) { return platform::ui::GreenOf(c); }
constexpr int GetBValue(COLORREF c) { return platform::ui::BlueOf(c); }

struct UIPoint {
    int x = 0;
    int y = 0;
};

BASEKIT_API void FillRectColor(QPainter* dc, const platform::ui::Rect& rect, COLORREF color);
BASEKIT_API void DrawLineColor(QPainter* dc, UIPoint from, UIPoint to, COLORREF color,
                               int penStyle = platform::ui::PenSolid);
BASEKIT_API void FillWndClientColor(QPainter* dc, const QWidget* window, COLORREF color);
BASEKIT_API void FrameWndClientColor(const QWidget* window, QPainter* dc, COLORREF color);
BASEKIT_API void GradientFillRectV(QPainter* dc, const platform::ui::Rect& rect, COLORREF top, COLORREF bottom);

BASEKIT_API int ComboInsertItem(QComboBox* box, int index, const std::wstring& text, intptr_t data);
BASEKIT_API int ComboInsertItem(QComboBox* box, const std::wstring& text, intptr_t data);
