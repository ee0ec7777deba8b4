// termdesk_route_gallery [screenshot.png]: the route setting, area deletion and
// area query dialogs, the route picker and the segment editor, each in a window
// of its own with sample map lines and answer rows, over a theme made on the
// spot, to look at under a real X server (Xvfb). With a file name it saves a
// picture of the whole screen after a second and exits.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "basekit/model/VMgrMyMapInfomation.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgDeleteArea.h"
#include "termdesk/dialogs/DlgQueryAreaInfo.h"
#include "termdesk/dialogs/DlgSetupThread.h"
#include "termdesk/dialogs/area/DlgThreadInfo.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/dialogs/area/RoutePoints.h"
#include "tests/common/DialogGallery.h"
#include "tests/common/ScreenshotExit.h"
#include "MapMarks.h"

namespace {
// A route of `points` points from (lat, lng) north-east in steps of 0.01.
void AddLine(int id, const char* name, int points, double lat, double lng) {
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i < points; ++i) line.emplace_back(lat + i * 0.01, lng + i * 0.01);
    areatest::AddLine(id, name, line);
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
    fleettest::ShowPopup(picker, 640, 300);
    auto* editor = new CDlgThreadInfo;
    editor->SetPoints(DefaultRoutePoints({{L"-33.85", L"151.2"}, {L"-33.86", L"151.21"}, {L"-33.87", L"151.25"}}));
    editor->SetRouteName(L"Harbour");
    fleettest::ShowPopup(editor, 140, 580);
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
