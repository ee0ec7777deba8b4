#include "platform/ui/Image.h"

#include <QImageReader>

namespace platform::ui {

bool LoadImageFile(const QString& path, QImage* out) {
    if (out) *out = QImage();
    if (path.isEmpty()) return false;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > 64LL * 1024 * 1024) return false;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    if (out) *out = image;
    return true;
}

}  // namespace platform::ui
