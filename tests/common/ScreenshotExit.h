// Galleries: with a file name, a picture of the whole screen is saved once the
// windows have drawn (after delayMs) and the program quits; without one it runs
// until closed.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTimer>

inline void SaveScreenAndQuit(int argc, char** argv, int delayMs = 1000) {
    if (argc < 2) return;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(delayMs, [out]() {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out);
        QCoreApplication::exit(0);  // quit() would wait for open popups to close
    });
}
