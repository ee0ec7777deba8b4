// CXGroupBox: the plug-in's group box: a frame with its caption in the upper-left
// corner, in the theme's group colours (m_dwRGBGroupText, m_dwRGBGroupBK,
// m_dwRGBBorder; m_dwBroderStyle 0 turns the etched look off). The inside of the
// frame shows the parent's background: the box paints only its caption band, the
// frame and the caption. UI thread only.
// Geometry: caption band height H = caption height + 1; the frame's top is at H / 2;
// the caption block runs from x = margin (8) to margin + caption width + 6 and cuts
// the frame there; the caption is drawn from margin + 3. The caption size is
// measured at the first paint with a caption and kept (measured again while empty).
// From the second paint on, a 5-pixel band in the background colour is drawn just
// inside the frame of the previous paint.
#pragma once

#include <QWidget>

#include "platform/ui/Paint.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CXGroupBox : public QWidget {
public:
    static constexpr COLORREF kNoBorder = 0xFFFFFFFF;

    explicit CXGroupBox(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_strText; }
    void SetBorderColor(COLORREF color);
    void SetColors(COLORREF text, COLORREF background);
    void SetEtched(bool etched);
    void SetGreyWhenDisabled(bool grey);
    void SetCaptionMargin(int margin);

    // The caption size as measured (0 x 0 until measured).
    int TextWidth() const { return m_nTextWidth; }
    int TextHeight() const { return m_nTextHeight; }
    // The frame rectangle of the last paint.
    platform::ui::Rect FrameRectangle() const { return m_rcPrevFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFrame(QPainter* p, const platform::ui::Rect& frame);
    void DrawRectFrame(QPainter* p, platform::ui::Rect frame, COLORREF color);

    QString m_strText;
    COLORREF m_crText;
    COLORREF m_crBack;
    COLORREF m_crBorder;
    int m_nMargin = 8;
    int m_nDrop = 0;
    int m_nHalfCaption = 0;
    int m_nGap = 8;
    platform::ui::Rect m_rcPrevFrame{};
    int m_nTextWidth = 0;
    int m_nTextHeight = 0;
    bool m_bUseTheme = true;
    bool m_bGreyDisabled = true;
    bool m_bEtched = true;
};
