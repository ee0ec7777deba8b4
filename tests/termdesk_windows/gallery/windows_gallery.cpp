// termdesk_windows_gallery [screenshot.png [kind]]: a command window (kind 12,
// the text message, unless another kind is named) in a host container of the
// size the kind asks for, over a small fleet (two groups, most vehicles
// online), with a few result rows, to look at under a real X server (Xvfb).
// With a file name it saves a picture of the whole screen after a second and
// exits.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "termdesk/controls/XListCtrl.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/TermdeskApi.h"
#include "tests/common/SyntheticFleet.h"


int main(int argc, char** argv) {
    QApplication app(argc, argv);
    fleet_test::SyntheticFleet fleet;
    fleet.groups = fleet.topGroups = 2;
    fleet.vehicles = 8;
    fleet.prefix = "FV-";
    fleet.online = [](int vehicle) { return vehicle % 3 != 0; };
    fleet_test::MergeSyntheticFleet(fleet);
    const QString lang = QCoreApplication::applicationDirPath() + "/plugins/termdesk/language/english";
    Dll_SetLangPath(lang.toStdWString().c_str());
    const int kind = argc > 2 ? std::atoi(argv[2]) : 12;
    QWidget container;
    container.setWindowTitle(QString("Command window of kind %1").arg(kind));
    container.resize(Dll_GetWindowWidth(&kind), Dll_GetWindowHeight(&kind));
    container.move(20, 20);
    container.show();
    CDlgMain* window = nullptr;
    if (Dll_CreateWindow(&container, &window, kind) != 0) return 1;
    Dll_MoveWindow(window);
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(window), 0);
    QCoreApplication::sendPostedEvents();
    CXListCtrl* list = window->GetResultList();
    const wchar_t* states[] = {L"Online", L"Warning", L"Online"};
    for (int i = 0; i < 3; ++i) {
        list->InsertItem(0, std::to_wstring(i + 1));
        list->SetItemText(0, 1, L"FV-0000" + std::to_wstring(i + 1));
        list->SetItemText(0, 2, L"2026-12-27 22:0" + std::to_wstring(i));
        list->SetItemText(0, 3, i == 1 ? L"[Set]No reply" : L"Sent");
        list->SetItemText(0, 4, L"Hello driver");
        list->SetItemText(0, list->GetStateColumn(), states[i]);
    }
    if (argc > 1) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(1000, [&app, window, file] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
            Dll_DestroyWindow(window);
            app.quit();
        });
    }
    return app.exec();
}
