/*
 * Holds one decoded picture and measures, draws and saves it. Both loads replace the holder before
 * reading, so a failed load also discards the earlier picture. A failed load leaves a holder with
 * a null image, which is why the methods have to cope with both a missing holder and an empty one.
 */
#include "termdesk/controls/ImgGdiPlus.h"

#include <new>

#include <QImageWriter>
#include <QPainter>

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

CImgBase* CreateImage(int type) {
    if (type != 1) return nullptr;
    // Returns null when memory runs out, as for an unknown type, so callers need one check for
    // both.
    return new (std::nothrow) CImgGdiPlus();
}

bool CImgGdiPlus::LoadFile(const wchar_t* path) {
    m_holder = std::make_unique<Holder>();
    if (path == nullptr || !platform::ui::LoadImageFile(QString::fromWCharArray(path), &m_holder->image)) {
        m_holder->failed = true;
        return false;
    }
    return true;
}

bool CImgGdiPlus::LoadMemory(const void* data, int size, int) {
    m_holder = std::make_unique<Holder>();
    if (data != nullptr && size > 0)
        platform::ui::LoadImageData(QByteArray(static_cast<const char*>(data), size), &m_holder->image);
    m_holder->failed = m_holder->image.isNull();
    // True even for data that gave no picture; IsValid tells the difference.
    return true;
}

int CImgGdiPlus::GetWidth() { return m_holder ? m_holder->image.width() : 0; }
int CImgGdiPlus::GetHeight() { return m_holder ? m_holder->image.height() : 0; }
int CImgGdiPlus::GetImageType() { return m_holder && !m_holder->image.isNull() ? 1 : 0; }

bool CImgGdiPlus::Draw(QPainter* dc, int x, int y, int w, int h, int) {
    if (!m_holder) return false;
    // Each -1 is replaced on its own, without keeping the proportions: a 64 x 32 picture drawn
    // with w = -1 and h = 16 comes out 64 x 16.
    if (w == -1) w = m_holder->image.width();
    if (h == -1) h = m_holder->image.height();
    if (dc != nullptr && !m_holder->image.isNull() && w > 0 && h > 0)
        dc->drawImage(QRect(x, y, w, h), m_holder->image);
    return true;
}

int CImgGdiPlus::DrawToRect(QPainter* dc, const platform::ui::Rect* rect, int) {
    if (!m_holder || rect == nullptr || dc == nullptr || m_holder->image.isNull() || rect->IsEmpty()) return 0;
    dc->drawImage(QRect(rect->left, rect->top, rect->Width(), rect->Height()), m_holder->image);
    return 0;
}

bool CImgGdiPlus::IsValid() { return GetWidth() != 0 && GetHeight() != 0; }

bool CImgGdiPlus::SaveAsJpeg(const wchar_t* path) {
    if (!m_holder || path == nullptr) return false;
    QByteArray format;
    if (FindEncoder(L"image/jpeg", &format) < 0) return false;
    // With the format given explicitly, the path's extension does not decide what is written.
    QImageWriter writer(QString::fromWCharArray(path), format);
    writer.setQuality(100);
    const bool ok = !m_holder->image.isNull() && writer.write(m_holder->image);
    m_holder->failed = !ok;
    return ok;
}

int CImgGdiPlus::FindEncoder(const wchar_t* mime, QByteArray* format) {
    if (mime == nullptr) return -1;
    const QByteArray wanted = QString::fromWCharArray(mime).toUtf8();
    const QList<QByteArray> mimes = QImageWriter::supportedMimeTypes();
    // The index is a position in Qt's list of writer MIME types, not a fixed id.
    for (int i = 0; i < mimes.size(); ++i) {
        if (mimes[i] != wanted) continue;
        if (format != nullptr) {
            // One MIME type can have several format names; the first is taken.
            const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimes[i]);
            *format = formats.isEmpty() ? QByteArray() : formats.first();
        }
        return i;
    }
    return -1;
}
