// termdesk_route_gallery [screenshot.png]: the route setting, area deletion and
// area query dialogs, the route picker and the segment editor, each in a window
// of its own with sample map lines and answer rows, over a theme made on the
// spot, to look at under a real X server (Xvfb). With a file name it saves a
// picture of the whole screen after a second and exits.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>

#include "basekit/model/VMgrMyMapInfomation.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgDeleteArea.h"
#include "termdesk/dialogs/DlgQueryAreaInfo.h"
#include "termdesk/dialogs/DlgSetupThread.h"
#include "termdesk/dialogs/area/DlgThreadInfo.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/dialogs/area/RoutePoints.h"
#include "tests/common/DialogGallery.h"

namespace {
void AddLine(int id, const char* name, int points, double lat, double lng) {
    auto line = std::make_unique<_tagGPSMapLine>();
    std::memset(line.get(), 0, sizeof(*line));
    line->Marker.MarkerID = uint32_t(id);
    line->Marker.MarkerType = 4;
    std::strncpy(line->Marker.Name, name, sizeof(line->Marker.Name) - 1);
    std::string lats, lngs;
    for (int i = 0; i < points; ++i) {
        lats += (i ? "," : "") + std::to_string(lat + i * 0.01);
        lngs += (i ? "," : "") + std::to_string(lng + i * 0.01);
    }
    std::strcpy(line->Latitude, lats.c_str());
    std::strcpy(line->Longitude, lngs.c_str());
    CVMgrMyMapInfomation::GetInstance()->AddMapLine(*line);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    fleettest::UseGalleryFolder(dir);
    fleettest::SaveButtonTheme(dir.path() + "/Theme/Default/", "btn_long_bk", 220);
    TD_LoadLanguageFile(QString(FLEET_TERMDESK_LANG).toStdWString().c_str());
    AddLine(1, "Ring road", 40, 22.5, 113.25);
    AddLine(2, "Harbour", 6, -33.85, 151.2);
    AddLine(3, "Airport", 3, 22.3, 113.9);

    fleettest::ShowDialogWindow<CDlgSetupThread>("Route", 10, 10);
    fleettest::ShowDialogWindow<CDlgDeleteArea>("Delete areas", 10, 320)->SetAreaKind(7);
    auto* query = fleettest::ShowDialogWindow<CDlgQueryAreaInfo>("Area query", 640, 10);
    const int kinds[] = {1, 3, 9, 4, 2};
    for (int i = 0; i < 5; ++i) query->AddAreaRow(kinds[i], uint32_t(10 + i), "D000007");

    auto* picker = new CDlgThreadSelect;
    picker->SetResult({}, 1);
    picker->CreateDialog();
    picker->move(640, 300);
    picker->show();
    auto* editor = new CDlgThreadInfo;
    editor->SetPoints(DefaultRoutePoints({{L"-33.85", L"151.2"}, {L"-33.86", L"151.21"}, {L"-33.87", L"151.25"}}));
    editor->SetRouteName(L"Harbour");
    editor->CreateDialog();
    editor->move(140, 580);
    editor->show();
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(1000, [out, &app]() {
            QGuiApplication::primaryScreen()->grabWindow(0).save(out);
            app.quit();
        });
    }
    return app.exec();
}
