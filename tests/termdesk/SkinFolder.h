// A private application folder with a theme of solid-colour skin pictures, made for
// one test and handed to termdesk (TD_SetAppFolder); the default theme comes back
// when it goes.
#pragma once

#include <string>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "../platform_ui/QtApp.h"
#include "platform/ui/Color.h"
#include "termdesk/controls/ControlsLibrary.h"

namespace tdtest {

class SkinFolder {
public:
    SkinFolder() {
        uitest::EnsureApp();
        QDir(m_dir.path()).mkpath(QStringLiteral("Theme/Default"));
        Apply();
    }
    ~SkinFolder() { TD_SetAppFolder(QDir::tempPath().append("/fleet-no-theme/").toStdWString().c_str()); }

    QString App() const { return m_dir.path() + QLatin1Char('/'); }
    QString Theme() const { return App() + QStringLiteral("Theme/Default/"); }
    std::wstring ThemeW() const { return Theme().toStdWString(); }
    std::wstring PathW(const QString& name) const { return (Theme() + name).toStdWString(); }

    // A solid picture; the format follows the name (JPEG at quality 100).
    void Picture(const QString& name, int w, int h, const QColor& color) const {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        image.save(Theme() + name, nullptr, 100);
    }
    void Bytes(const QString& name, const QByteArray& bytes) const {
        QFile f(Theme() + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Reads the theme again (after color_config.ini or UIStyle.ini changed).
    void Apply() const { TD_SetAppFolder(App().toStdWString().c_str()); }

private:
    QTemporaryDir m_dir;
};

// Colour at a point of a grabbed picture, as a platform colour value.
inline platform::ui::ColorRef At(const QImage& image, int x, int y) {
    return platform::ui::FromQColor(image.pixelColor(x, y));
}

// JPEG keeps solid colours within a step or two.
inline bool Near(platform::ui::ColorRef a, platform::ui::ColorRef b, int tolerance = 4) {
    using namespace platform::ui;
    return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

inline QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace tdtest
