/*
 * Holds each picture both as an image and as a ready-made icon, addressed by its position in one
 * vector. Adding and clearing also advance a generation counter, which lets a cache of icons
 * notice the change. Lookups check the index and give an empty result outside the list.
 */
#include "platform/ui/ImageList.h"

#include <QPixmap>

namespace platform::ui {

ImageList::ImageList(QSize size) : m_size(size.isValid() ? size : QSize(16, 16)) {}

int ImageList::Add(const QImage& image, QRgb maskColor) {
    if (image.isNull()) return -1;
    // The loop below reads each pixel as a QRgb, which needs this 32-bit format.
    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison: a mask of 0x00FF00FF also matches a pixel of
    // 0xFFFF00FF.
    const QRgb key = maskColor & 0xFFFFFFu;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
    }
    Entry entry;
    entry.image = picture;
    entry.icon = QIcon(QPixmap::fromImage(picture));
    m_images.push_back(std::move(entry));
    ++m_generation;
    return GetImageCount() - 1;
}

int ImageList::AddPlaceholder() {
    Entry entry;
    entry.image = QImage(m_size, QImage::Format_ARGB32);
    entry.image.fill(Qt::transparent);
    entry.icon = QIcon(QPixmap::fromImage(entry.image));
    entry.placeholder = true;
    m_images.push_back(std::move(entry));
    ++m_generation;
    return GetImageCount() - 1;
}

void ImageList::Clear() {
    m_images.clear();
    // The counter is not reset, so refilling to the same length still gives a new generation.
    ++m_generation;
}

QImage ImageList::Image(int index) const {
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<size_t>(index)].image : QImage();
}

QIcon ImageList::Icon(int index) const {
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<size_t>(index)].icon : QIcon();
}

bool ImageList::IsPlaceholder(int index) const {
    return index >= 0 && index < GetImageCount() && m_images[static_cast<size_t>(index)].placeholder;
}

}  // namespace platform::ui
