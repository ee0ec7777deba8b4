// termdesk_area_gallery [screenshot.png]: the circle, rectangle and polygon
// area dialogs, the three map-mark pickers over a few sample marks and the
// vertex editor, each in a window of its own, with the plug-in's English texts
// and a theme made on the spot, to look at under a real X server (Xvfb). With
// a file name it saves a picture of the whole screen after a second and exits;
// with --regional first, items 168 and 640 are on, so the transport-ban and
// area-type groups show.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgSetupCircle.h"
#include "termdesk/dialogs/DlgSetupEdge.h"
#include "termdesk/dialogs/DlgSetupPoligon.h"
#include "termdesk/dialogs/area/DlgAreaCenter.h"
#include "termdesk/dialogs/area/DlgAreaPoligon.h"
#include "termdesk/dialogs/area/DlgAreaRect.h"
#include "termdesk/dialogs/area/DlgPoligonInfo.h"
#include "tests/common/DialogGallery.h"
#include "tests/common/ScreenshotExit.h"
#include "MapMarks.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (argc > 1 && QString(argv[1]) == "--regional") {
        QDir().mkpath(dir.path() + "/app/Map");
        CMgrConfig::GetInstance()->InitBeforeLogin((dir.path() + "/app/").toStdWString(),
                                                   (dir.path() + "/data").toStdWString());
        CConfigLumaraINI::GetInstance()->Init();
        CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_ChuanStandard, 1);
        CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_Scrapyard_Enable, 1);
        --argc;
        ++argv;
    }
    const QString theme = dir.path() + "/Theme/Default/";
    QDir().mkpath(theme);
    fleettest::SaveButtonTheme(theme, "btn_bk", 75);
    fleettest::SaveButtonTheme(theme, "btn_long_bk", 200);
    TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
    TD_LoadLanguageFile(QString(FLEET_TERMDESK_LANG).toStdWString().c_str());
    areatest::AddMark(1, 10, "Depot", "-22.5", "113.25");
    areatest::AddMark(2, 10, "North gate", "23.1", "114.2");
    areatest::AddMark(3, 2, "Harbour", "22.1,22.3", "113.1,113.4");
    areatest::AddMark(4, 2, "Market", "22.6,22.7", "113.5,113.6");
    areatest::AddMark(5, 3, "Old town", "22.5,22.6,22.7", "113.1,113.2,113.3");

    fleettest::ShowDialogWindow<CDlgSetupCircle>("Circle", 0, 0);
    fleettest::ShowDialogWindow<CDlgSetupEdge>("Rectangle", 650, 0);
    fleettest::ShowDialogWindow<CDlgSetupPoligon>("Polygon", 1300, 0);
    auto* centre = new CDlgAreaCenter;
    centre->Result().push_back({1, L"-22.5", L"113.25"});
    fleettest::ShowPopup(centre, 0, 560);
    fleettest::ShowPopup(new CDlgAreaRect, 470, 560);
    fleettest::ShowPopup(new CDlgAreaPoligon, 1120, 560);
    MarkPoints points;
    points.name = L"Old town";
    points.points = {{L"22.5", L"113.1"}, {L"22.6", L"113.2"}, {L"22.7", L"113.3"}};
    points.count = 3;
    auto* editor = new CDlgPoligonInfo;
    editor->SetPoints(points);
    fleettest::ShowPopup(editor, 1550, 560);
    SaveScreenAndQuit(argc, argv);
    return app.exec();
}
