// Button pictures for the dialog galleries' theme made on the spot: a light
// gradient with a grey border, in the three states a skinned button loads
// (normal, hovered, disabled). Called on the gallery's UI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace fleettest {

// One button picture, width x 26 pixels, saved as a JPEG at path.
inline void SaveButtonPicture(const QString& path, QColor top, QColor bottom, int width) {
    QImage image(width, 26, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 26);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    p.setPen(QColor(150, 160, 175));
    p.drawRect(0, 0, width - 1, 25);
    p.end();
    image.save(path, nullptr, 95);
}

// <theme><name>.jpg, <name>_over.jpg and <name>_unenable.jpg.
inline void SaveButtonTheme(const QString& theme, const QString& name, int width) {
    SaveButtonPicture(theme + name + ".jpg", QColor(252, 252, 252), QColor(218, 222, 228), width);
    SaveButtonPicture(theme + name + "_over.jpg", QColor(235, 244, 255), QColor(188, 214, 245), width);
    SaveButtonPicture(theme + name + "_unenable.jpg", QColor(240, 240, 240), QColor(240, 240, 240), width);
}

}  // namespace fleettest
