/*
 * Collects the drawing of one paint pass in an image and puts it on the target in the destructor.
 * The target painter must therefore still be active when this object goes.
 */
#include "termdesk/controls/MemDCEx.h"

#include <QPaintDevice>
#include <QPainter>

CMemDCEx::CMemDCEx(QPainter* target, QRect area, bool copyBackground) : m_pTarget(target), m_bMemDC(false) {
    // Without a usable device, Painter() hands back the target as it was given.
    if (target == nullptr || target->device() == nullptr || target->device()->devType() == QInternal::Printer) return;
    QPaintDevice* device = target->device();
    if (area.isEmpty()) {
        area = target->hasClipping() ? target->clipBoundingRect().toAlignedRect()
                                     : QRect(0, 0, device->width(), device->height());
    }
    if (area.isEmpty()) return;
    m_rcArea = area;
    m_bitmap = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    if (copyBackground && device->devType() == QInternal::Image) {
        const QImage* source = static_cast<const QImage*>(device);
        m_bitmap = source->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_pMem = std::make_unique<QPainter>(&m_bitmap);
    // With the area at (40, 10), drawing at (45, 12) lands on pixel (5, 2) of the picture.
    m_pMem->translate(-area.topLeft());
    m_bMemDC = true;
}

CMemDCEx::~CMemDCEx() {
    if (!m_bMemDC) return;
    // Painting on the picture ends before it is read.
    m_pMem->end();
    m_pTarget->drawImage(m_rcArea.topLeft(), m_bitmap);
}

QPainter* CMemDCEx::Painter() const { return m_bMemDC ? m_pMem.get() : m_pTarget; }
