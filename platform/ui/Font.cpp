/*
 * Builds a QFont from a face, height and weight, asking the font database only when a GUI
 * application exists and replacing unusable numbers instead of failing.
 */
#include "platform/ui/Font.h"

#include <cstdlib>

#include <QFontDatabase>

#include "platform/ui/Screen.h"

namespace platform::ui {

bool FaceAvailable(const QString& face) {
    if (!HasGuiApplication() || face.isEmpty()) return false;
    return QFontDatabase::hasFamily(face);
}

QFont MakeFont(const QString& face, int pixelHeight, int weight) {
    QFont font;
    QString family = face;
    if (HasGuiApplication() && !FaceAvailable(face))
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!family.isEmpty()) font.setFamily(family);
    // Heights of -13 and 13 both give 13 pixels; 0 becomes 11, because setPixelSize ignores sizes
    // below 1.
    int px = std::abs(pixelHeight);
    if (px == 0) px = 11;
    font.setPixelSize(px);
    if (weight < 1) weight = 400;
    if (weight > 1000) weight = 1000;
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace platform::ui
