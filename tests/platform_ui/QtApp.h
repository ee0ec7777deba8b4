// One Qt application for a test program, made on first use (offscreen platform),
// unless the program's main already made one.
#pragma once

#include <QApplication>

namespace uitest {

inline QApplication* EnsureApp() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    static int argc = 1;
    static char name[] = "fleet_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return &app;
}

}  // namespace uitest
