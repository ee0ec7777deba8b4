// Pictures from files. LoadImageFile gives a null image (and false) when the file is
// missing, is no picture, is damaged, or is larger than the limit (width * height
// above 64 megapixels), so a bad file never reaches the painting code.
#pragma once

#include <QImage>
#include <QString>

#include "platform/ui/Export.h"

namespace platform::ui {

PLATFORM_UI_API bool LoadImageFile(const QString& path, QImage* out);

}  // namespace platform::ui
