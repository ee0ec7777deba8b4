// CMemDCEx: a double buffer for one paint pass. Built over the target painter with
// an area (an empty QRect: the whole paint device) it gives a painter on an
// off-screen picture of that area in the target's coordinates; its destruction
// copies the picture to the target at the area's position. Over a printer it
// buffers nothing and hands out the target itself. copyBackground starts the
// picture from the target's pixels when the target paints on a QImage (a widget's
// own background is already in the picture Qt hands to its paint event).
#pragma once

#include <memory>

#include <QImage>
#include <QRect>

#include "termdesk/controls/TermdeskExport.h"

class QPainter;

class TERMDESK_API CMemDCEx {
public:
    CMemDCEx(QPainter* target, QRect area, bool copyBackground);
    ~CMemDCEx();
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    QPainter* Painter() const;
    QPainter* operator->() const { return Painter(); }
    QRect Area() const { return m_rcArea; }
    bool IsBuffering() const { return m_bMemDC; }

private:
    QPainter* m_pTarget;
    QRect m_rcArea;
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_pMem;
    bool m_bMemDC;
};
