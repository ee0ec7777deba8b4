/*
 * Decodes a picture from a file or a byte array through one shared check, after clearing the
 * caller's image so that a failure leaves it null.
 */
#include "platform/ui/Image.h"

#include <QBuffer>
#include <QImageReader>

namespace platform::ui {

namespace {

bool ReadChecked(QImageReader& reader, QImage* out) {
    // The size is asked for before any pixels are decoded. 8192 x 8192 is exactly the limit and
    // still passes.
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxImagePixels) return false;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    if (out) *out = image;
    return true;
}

}  // namespace

bool LoadImageFile(const QString& path, QImage* out) {
    if (out) *out = QImage();
    if (path.isEmpty()) return false;
    QImageReader reader(path);
    return ReadChecked(reader, out);
}

bool LoadImageData(const QByteArray& data, QImage* out) {
    if (out) *out = QImage();
    if (data.isEmpty()) return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return ReadChecked(reader, out);
}

}  // namespace platform::ui
