#include "host/gui/WindowRun.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "basekit/model/VehicleBaseMgr.h"
#include "host/gui/MainWindow.h"

namespace fleethost {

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
    window.onStarted = [&w, stop = options.stopSignal](MainWindow& win) {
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
        if (w.closeAfterSeconds > 0) {
            QTimer::singleShot(int(w.closeAfterSeconds * 1000), &win, [&w, &win] {
                // A small file: 256 colours, the strongest compression.
                if (!w.screenshot.empty() &&
                    !win.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither).save(
                        QString::fromStdString(w.screenshot), "PNG", 0))
                    std::fprintf(stderr, "fleethost: the screenshot %s could not be written\n", w.screenshot.c_str());
                win.close();
            });
        }
    };
    Options o = options;
    o.view = &window;
    o.quiet = true;  // the window shows what the command line would print
    o.liveChannel = -1;
    return Run(o, out, &s);
}

}  // namespace fleethost
