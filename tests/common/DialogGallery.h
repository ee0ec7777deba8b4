// Dialog galleries: a termdesk dialog shown in a window of its own (created
// from its template, the window sized to it), and the plug-in's folder with a
// theme of button pictures made on the spot. UI thread only; the windows live
// until the program ends.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "termdesk/controls/ControlsLibrary.h"
#include "tests/common/GalleryTheme.h"

namespace fleettest {

template <class D>
D* ShowDialogWindow(const QString& title, int x, int y) {
    auto* window = new QWidget;
    window->setWindowTitle(title);
    auto* dlg = new D;
    dlg->setParent(window);
    dlg->CreateDialog();
    dlg->adjustSize();
    window->resize(dlg->size());
    window->move(x, y);
    dlg->move(0, 0);
    window->show();
    dlg->show();
    return dlg;
}

// A popup (a picker or an editor, its input already set) created from its
// template and shown at x, y.
template <class P>
P* ShowPopup(P* popup, int x, int y) {
    popup->CreateDialog();
    popup->move(x, y);
    popup->show();
    return popup;
}

// The plug-in's folder in dir, with the standard button pictures.
inline void UseGalleryFolder(const QTemporaryDir& dir) {
    const QString theme = dir.path() + "/Theme/Default/";
    QDir().mkpath(theme);
    SaveButtonTheme(theme, "btn_bk", 90);
    TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
}

}  // namespace fleettest
