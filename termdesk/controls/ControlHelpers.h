// Drawing and DPI helpers of the control library, UI thread only.
//   DrawPopupGradient(dc, rect, bottom)  vertical gradient: popup title colours
//       (m_dwRGBWndPopoTitle[0] -> [1]) when bottom is false, the popup bottom colours
//       (m_dwRGBWndPopoBottom[0] -> [1]) otherwise; nothing for a null painter or an
//       empty rectangle.
//   DrawDialogBackground(dc, rect)  a 1-pixel frame in m_dwRGBDlgPopupBase around a
//       body in m_dwRGBDlgPopupBaseBK.
//   IsFlatDesign()        m_nFlatDesign (non-zero: no rounded window regions).
//   GetTitleTextColor()   m_dwRGBWndPopoTitle[2].
//   IsIntegerText / IsDecimalText  the text, trimmed, with one leading sign skipped,
//       is digits only / digits with at most one '.'; an empty text or a lone sign
//       passes; null fails.
//   SetRoundRectRegion(window)  the window's shape becomes the rounded rectangle
//       (0, 0, width + 1, height + 1) with 6 x 6 corner ellipses.
//   CheckMarkPolygon(rect) / DrawCheckMark(dc, rect, colour)  the six-point check mark
//       for the rectangle, filled with the odd-even rule.
//   MoveWindowKeepSize(x, y, window)  moves the window to (x, y) of its parent,
//       keeping its size, and repaints it.
//   GetCachedDpi()        termdesk's DPI value (injectable through CDpiValue or
//       platform::ui::SetScreenDpiOverride), 96 outside 48..480.
//   DpiScaleDamped(v)     v at 96 dpi or less, else (v + v * dpi / 96) / 2.
// Colours come from termdesk's CPathManager (GetPathManager()).
#pragma once

#include <array>

#include <QPoint>
#include <QRegion>

#include "platform/ui/Paint.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class QPainter;
class QWidget;

TERMDESK_API void DrawPopupGradient(QPainter* dc, platform::ui::Rect rect, bool bottom);
TERMDESK_API void DrawDialogBackground(QPainter* dc, platform::ui::Rect rect);
TERMDESK_API int IsFlatDesign();
TERMDESK_API COLORREF GetTitleTextColor();
// A scheme colour of termdesk's theme object.
TERMDESK_API COLORREF ThemeColor(CPathManager::SchemeColor which);

TERMDESK_API bool IsIntegerText(const wchar_t* text);
TERMDESK_API bool IsDecimalText(const wchar_t* text);

// The rounded shape of a window of the given size (6 x 6 corners).
TERMDESK_API QRegion RoundRectRegion(int width, int height);
TERMDESK_API void SetRoundRectRegion(QWidget* window);

TERMDESK_API std::array<QPoint, 6> CheckMarkPolygon(const platform::ui::Rect& rect);
TERMDESK_API void DrawCheckMark(QPainter* dc, const platform::ui::Rect* rect, COLORREF color);

TERMDESK_API void MoveWindowKeepSize(int x, int y, QWidget* window);

TERMDESK_API int GetCachedDpi();
TERMDESK_API int DpiScaleDamped(int value);
// termdesk's ScaleByDpi (its own DPI value).
TERMDESK_API int TdScaleByDpi(int value);
