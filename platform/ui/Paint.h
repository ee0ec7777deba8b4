// Painter helpers with the pixel rules of the classic device-context calls the
// client's drawing code was written for:
//   Rect            left/top inclusive, right/bottom exclusive (width = right - left).
//   FillRect        fills exactly the pixels of the rectangle; an empty one paints nothing.
//   DrawLine        one pixel wide from the start point towards the end point; the end
//                   point itself is not drawn. Pen styles: PenSolid, PenDash, PenDot,
//                   PenDashDot, PenDashDotDot, PenNull (nothing drawn).
//   FrameRect       a one-pixel frame on the rectangle's outermost pixels.
//   GradientFillV   a vertical gradient: row top has colour 1, and each row below moves
//                   towards colour 2 by (row - top) / height, computed on 16-bit
//                   components (8-bit value << 8) and cut back to 8 bits, so the
//                   bottom row is one step short of colour 2. Nothing for an empty rect.
//   DrawTextLine    one line of text in the rectangle, transparent background,
//                   horizontally left, centred or right, vertically centred; text that
//                   does not fit is clipped to the rectangle.
// A null painter makes every helper do nothing. Antialiasing is switched off while
// a helper draws, so the pixels are exact; the painter's state is restored after.
#pragma once

#include <QString>

#include "platform/ui/Color.h"
#include "platform/ui/Export.h"

class QFont;
class QPainter;
class QWidget;

namespace platform::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

enum PenStyle { PenSolid = 0, PenDash = 1, PenDot = 2, PenDashDot = 3, PenDashDotDot = 4, PenNull = 5 };

enum TextAlign { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

// The client rectangle of a window: (0, 0, width, height); empty for null.
PLATFORM_UI_API Rect ClientRect(const QWidget* window);

PLATFORM_UI_API void FillRect(QPainter* painter, const Rect& rect, ColorRef color);
PLATFORM_UI_API void DrawLine(QPainter* painter, int x1, int y1, int x2, int y2, ColorRef color,
                              int penStyle = PenSolid);
PLATFORM_UI_API void FrameRect(QPainter* painter, const Rect& rect, ColorRef color);
PLATFORM_UI_API void GradientFillV(QPainter* painter, const Rect& rect, ColorRef top, ColorRef bottom);
PLATFORM_UI_API void DrawTextLine(QPainter* painter, const Rect& rect, const QString& text, const QFont& font,
                                  ColorRef color, TextAlign align);

// The colour of row `row` (0 = top) of a vertical gradient over `height` rows.
PLATFORM_UI_API ColorRef GradientRowColor(ColorRef top, ColorRef bottom, int row, int height);

}  // namespace platform::ui
