// Pictures from files or bytes. LoadImageFile / LoadImageData give a null image (and
// false) when the file is missing, is no picture, is damaged, or is larger than the
// limit (width * height above kMaxImagePixels), so a bad file never reaches the
// painting code.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/ui/Export.h"

namespace platform::ui {

constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

PLATFORM_UI_API bool LoadImageFile(const QString& path, QImage* out);
PLATFORM_UI_API bool LoadImageData(const QByteArray& data, QImage* out);

}  // namespace platform::ui
