// Fonts by face, pixel height and weight, with a fallback when the face is missing.
//   MakeFont(face, pixelHeight, weight)  a QFont of that pixel height (a negative
//       height is taken by its magnitude, as character heights are given) and weight
//       (the 100..900 scale; 400 normal, 700 bold). When a GUI application exists and
//       the font database lacks the face, the application's general font family is
//       used instead; without an application the face is kept and Qt's own matching
//       picks a substitute when the font is first drawn.
//   FaceAvailable(face)  whether the font database holds the face (false without
//       a GUI application).
#pragma once

#include <QFont>
#include <QString>

#include "platform/ui/Export.h"

namespace platform::ui {

PLATFORM_UI_API bool FaceAvailable(const QString& face);
PLATFORM_UI_API QFont MakeFont(const QString& face, int pixelHeight, int weight);

}  // namespace platform::ui
