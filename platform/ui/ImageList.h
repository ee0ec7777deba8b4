// An image list: pictures numbered from 0 in the order they were added, which tree
// and list controls name by index. The owner (usually the window that shows them)
// keeps the list alive while a control draws from it; a control never owns it.
//
// Add keeps a picture whole (one index per call, whatever its width); the mask
// colour's pixels become transparent. AddPlaceholder adds an empty, transparent
// picture of the list's size, so that a picture that failed to load keeps the
// indices of those after it. UI thread only (QPixmap).
#pragma once

#include <vector>

#include <QIcon>
#include <QImage>
#include <QSize>

#include "platform/ui/Export.h"

namespace platform::ui {

class PLATFORM_UI_API ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16));

    // Index of the new picture, or -1 (nothing added) when image is null.
    int Add(const QImage& image, QRgb maskColor);
    int AddPlaceholder();
    void Clear();

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const { return m_size; }
    // The picture at index (with its mask applied); null outside the list.
    QImage Image(int index) const;
    // The same as an icon; a null icon outside the list.
    QIcon Icon(int index) const;
    // True for an index whose picture is a placeholder.
    bool IsPlaceholder(int index) const;
    // Changes with every Add, AddPlaceholder and Clear (controls cache icons by it).
    unsigned Generation() const { return m_generation; }

private:
    struct Entry {
        QImage image;
        QIcon icon;
        bool placeholder = false;
    };
    QSize m_size;
    std::vector<Entry> m_images;
    unsigned m_generation = 0;
};

}  // namespace platform::ui
