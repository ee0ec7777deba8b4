#include "host/gui/WindowRun.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include "basekit/model/VehicleBaseMgr.h"
#include "host/gui/MainWindow.h"

namespace fleethost {

namespace {

// A PNG of the window with the dialogs over it (a message box), in 256
// colours at the strongest compression: a small file.
void SavePicture(MainWindow& window, const std::string& path) {
    if (path.empty()) return;
    QImage picture = window.grab().toImage();
    {
        QPainter p(&picture);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window && top->isVisible() && top->parentWidget() == &window)
                p.drawPixmap(top->geometry().topLeft() - window.geometry().topLeft(), top->grab());
    }
    if (!picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
             .save(QString::fromStdString(path), "PNG", 0))
        std::fprintf(stderr, "fleethost: the screenshot %s could not be written\n", path.c_str());
}

}  // namespace

std::string DisplayProblem() {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName && *platformName) return {};  // a platform was chosen (offscreen, xcb, ...)
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wayland && *wayland)) return {};
    return "--gui needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it under a desktop or Xvfb, or "
           "set QT_QPA_PLATFORM=offscreen)";
}

int RunWindow(const Options& options, const WindowOptions& w, int argc, char** argv, std::FILE* out,
              Summary* summary) {
    Summary local;
    Summary& s = summary ? *summary : local;
    if (const std::string why = DisplayProblem(); !why.empty()) {
        s = Summary{};
        s.error = why;
        return 1;
    }
    QApplication app(argc, argv);
    MainWindow window;
    return RunInWindow(window, options, w, out, s);
}

int RunInWindow(MainWindow& window, const Options& options, const WindowOptions& w, std::FILE* out, Summary& s) {
    // The window opens at once and shows the start-up until the login is through.
    if (options.simulate)
        window.ShowProgress("starting the built-in simulator");
    else
        window.ShowConnecting(QString("%1:%2").arg(QString::fromStdString(options.server)).arg(options.port));
    window.show();
    QCoreApplication::processEvents();
    const int closeAfterMs = w.closeAfterSeconds > 0 ? int(w.closeAfterSeconds * 1000) : 0;
    const std::atomic<int>* stop = options.stopSignal;
    window.onStarted = [&w, closeAfterMs, stop, started = window.onStarted](MainWindow& win) {
        // The vehicle number (or a device number) of the registry names the device.
        for (const auto& [vehicle, channel] : w.live) {
            CVehicleBaseMgr* registry = CVehicleBaseMgr::GetInstance();
            CVehicleFunc v = registry->FindVehicleByIDNO(vehicle.c_str());
            if (!v.IsValid()) v = registry->FindVehicleFromDev(vehicle.c_str());
            if (v.IsValid()) win.OpenChannel(v.GetID(), channel);
        }
        // A stop signal closes the window as the user would.
        if (stop) {
            auto* poll = new QTimer(&win);
            QObject::connect(poll, &QTimer::timeout, &win, [stop, &win] {
                if (stop->load()) win.close();
            });
            poll->start(50);
        }
        if (closeAfterMs > 0) {
            QTimer::singleShot(closeAfterMs, &win, [&w, &win] {
                SavePicture(win, w.screenshot);
                win.close();
            });
        }
        if (started) started(win);
    };
    Options o = options;
    o.view = &window;
    o.quiet = true;  // the window shows what the command line would print
    o.liveChannel = -1;
    const int code = Run(o, out, &s);
    // A run stopped by a signal ends at once; another failure is shown.
    if (code != 0 && !s.error.empty() && s.stopSignal == 0) {
        // The same text the command line prints, in the window; --duration
        // closes it too (after the picture of the window with the box), and so
        // does a stop signal.
        QTimer poll;
        if (stop) {
            QObject::connect(&poll, &QTimer::timeout, &window, [stop, &window] {
                if (stop->load() && window.FailureBox()) window.FailureBox()->done(QMessageBox::Ok);
            });
            poll.start(50);
        }
        if (closeAfterMs > 0)
            QTimer::singleShot(closeAfterMs, &window, [&w, &window] {
                if (window.FailureBox()) SavePicture(window, w.screenshot);
            });
        window.ShowFailure(QString::fromStdString(s.error), closeAfterMs > 0 ? closeAfterMs + 100 : 0);
    }
    return code;
}

}  // namespace fleethost
