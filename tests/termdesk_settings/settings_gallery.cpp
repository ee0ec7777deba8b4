// termdesk_settings_gallery [screenshot.png] [kind...]: command windows of the
// JSON setting dialogs (by default the server connection 9, wireless upgrade 8,
// RSA key 21, firmware push 102, night driving 36 and driving ban 37) in host
// containers over a small fleet, side by side, to look at under a real X
// server (Xvfb). With a file name it saves a picture of the whole screen after
// a second and exits.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <memory>
#include <vector>

#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/TermdeskApi.h"
#include "tests/common/SyntheticFleet.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    fleet_test::SyntheticFleet fleet;
    fleet.groups = fleet.topGroups = 2;
    fleet.vehicles = 6;
    fleet.prefix = "FV-";
    fleet_test::MergeSyntheticFleet(fleet);
    const QString lang = QCoreApplication::applicationDirPath() + "/plugins/termdesk/language/english";
    Dll_SetLangPath(lang.toStdWString().c_str());
    std::vector<int> kinds;
    for (int i = 2; i < argc; ++i) kinds.push_back(std::atoi(argv[i]));
    if (kinds.empty()) kinds = {9, 8, 21, 102, 36, 37};
    std::vector<std::unique_ptr<QWidget>> containers;
    std::vector<CDlgMain*> windows;
    int x = 10, y = 10, rowHeight = 0;
    for (int kind : kinds) {
        const int width = Dll_GetWindowWidth(&kind), height = Dll_GetWindowHeight(&kind);
        if (x + width > 2540) x = 10, y += rowHeight + 40, rowHeight = 0;
        auto container = std::make_unique<QWidget>();
        container->setWindowTitle(QString("kind %1").arg(kind));
        container->resize(width, height);
        container->move(x, y);
        container->show();
        CDlgMain* window = nullptr;
        if (Dll_CreateWindow(container.get(), &window, kind) != 0) return 1;
        Dll_MoveWindow(window);
        CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(window), 0);
        windows.push_back(window);
        containers.push_back(std::move(container));
        x += width + 20;
        rowHeight = std::max(rowHeight, height);
    }
    QCoreApplication::sendPostedEvents();
    if (argc > 1) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(1000, [&app, &windows, file] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
            for (CDlgMain* w : windows) Dll_DestroyWindow(w);
            app.quit();
        });
    }
    return app.exec();
}
