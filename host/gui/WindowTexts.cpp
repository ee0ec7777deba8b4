#include "host/gui/WindowTexts.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace fleethost {

QString CountOf(qint64 n, const char* one, const char* many) {
    return QString("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A run of digits without its leading zeros compares by length, then digit by
// digit: the value, however long the run.
int CompareNumbers(QStringView a, QStringView b) {
    auto strip = [](QStringView s) {
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i] == u'0') ++i;
        return s.mid(i);
    };
    const QStringView x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

}  // namespace

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = IsDigit(a[i]), digitB = IsDigit(b[j]);
        if (digitA && digitB) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            if (const int c = CompareNumbers(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j)))
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i == a.size();  // the shorter first
    return a < b;  // "depot 01" and "Depot 1" differ only here
}

void FitOnScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The frame is known once the window system made the window; before that
    // the window's own rectangle stands for it.
    QMargins frame;
    if (QWindow* handle = window->windowHandle()) frame = handle->frameMargins();
    const QSize most(std::max(1, room.width() - frame.left() - frame.right()),
                     std::max(1, room.height() - frame.top() - frame.bottom()));
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));
    const QRect outer = QRect(window->pos(), window->size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    const int x = std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width()));
    const int y = std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height()));
    if (x != outer.left() || y != outer.top()) window->move(x, y);
}

}  // namespace fleethost
