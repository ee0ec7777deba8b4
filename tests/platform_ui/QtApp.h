// One Qt application for a test program, made on first use (offscreen platform).
#pragma once

#include <QApplication>

namespace uitest {

inline QApplication* EnsureApp() {
    static int argc = 1;
    static char name[] = "fleet_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return &app;
}

}  // namespace uitest
