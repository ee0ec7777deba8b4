// fleethost_window_gallery FILE.png [KIND [pick]]: the host's window against
// the built-in simulator (12 vehicles), to look at under a real X server
// (Xvfb). With a window kind, the first vehicle is checked and the command
// window of that kind opened from the window; with "pick" its pick button (the
// area and route windows' button 4000) is pressed as well, so that the picker
// shows. After three seconds the whole screen is saved to FILE.png and the
// program ends. Not a test.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "host/HostApp.h"
#include "host/gui/CommandWindows.h"
#include "host/gui/MainWindow.h"
#include "platform/ui/Message.h"
#include "platform/ui/TreeCtrl.h"
#include "termdesk/controls/DialogBase.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgMain.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fleethost_window_gallery FILE.png [KIND [pick]]\n");
        return 64;
    }
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int kind = argc > 2 ? std::atoi(argv[2]) : -1;
    const bool pick = argc > 3 && std::strcmp(argv[3], "pick") == 0;
    fleethost::MainWindow window;
    window.onStarted = [&](fleethost::MainWindow& w) {
        if (kind >= 0) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByIDNO("FV-00001");
            if (v.IsValid()) w.Tree()->SetCheck(CTreeRootMgr::GetInstance()->FindVehicleItem(w.Tree(), v.GetID()), true);
            QWidget* container = w.OpenCommandWindow(kind);
            auto* main = container ? static_cast<CDlgMain*>(w.Commands().WindowOf(container)) : nullptr;
            QWidget* button = main && main->GetCommandDialog()
                                  ? platform::ui::GetDlgItem(main->GetCommandDialog(), 4000)
                                  : nullptr;
            if (pick && button)
                QTimer::singleShot(300, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        }
        QTimer::singleShot(3000, &w, [&w, file] {
            if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file))
                std::fprintf(stderr, "fleethost_window_gallery: %s could not be written\n", qPrintable(file));
            if (auto* modal = dynamic_cast<CDialogBase*>(QApplication::activeModalWidget())) modal->EndDialog(IDCANCEL);
            QTimer::singleShot(0, &w, [&w] { w.close(); });
        });
    };
    const QTemporaryDir data;  // the run's own application-data folder
    fleethost::Options o;
    o.dataDir = data.path().toStdString();
    o.vehicles = 12;
    o.password = "gallery";
    o.quiet = true;
    o.view = &window;
    o.liveChannel = -1;
    fleethost::Summary s;
    const int code = fleethost::Run(o, stdout, &s);
    if (code != 0) std::fprintf(stderr, "fleethost_window_gallery: %s\n", s.error.c_str());
    return code;
}
