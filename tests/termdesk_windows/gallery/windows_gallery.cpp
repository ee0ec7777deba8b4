// termdesk_windows_gallery [screenshot.png]: a kind-12 command window in a host
// container over a small fleet (two groups, some vehicles online), with a group
// checked and a few result rows, to look at under a real X server (Xvfb). With a
// file name it saves a picture of the whole screen after a second and exits.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/model/Factory.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/TermdeskApi.h"

namespace {
void LoadFleet() {
    CFactory* f = CFactory::GetInstance();
    std::vector<CDevGroup*> groups;
    const char* names[] = {"North depot", "South depot"};
    for (int g = 1; g <= 2; ++g) {
        CDevGroup* group = f->CreateGroupObject();
        _tagGPSDEVGroup rec{};
        rec.GroupID = g;
        rec.Level = 1;
        std::snprintf(rec.GroupName, sizeof(rec.GroupName), "%s", names[g - 1]);
        group->SetGroupInfo(&rec);
        groups.push_back(group);
    }
    std::vector<CVehicleBase*> vehicles;
    for (int i = 1; i <= 8; ++i) {
        CVehicleBase* v = f->CreateVehicleObject();
        _tagGPSDevInfo info{};
        info.VehiID = i;
        std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "FV-%05d", i);
        std::snprintf(info.VehiName, sizeof(info.VehiName), "FV-%05d", i);
        info.LayoutKind = 1;
        info.GroupID = 1 + i % 2;
        v->SetDevInfo(&info);
        _tagGPSVehiDevRelation rec{};
        rec.DevID = i;
        std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%05d", i);
        rec.DevKind = 1;
        rec.MainFlag = 1;
        rec.Protocol = 6;
        rec.Online = i % 3 != 0;
        rec.Capability = 0xFFFF;
        CDevBase* d = f->CreateDeviceObject(1);
        d->SetDevRelationInfo(&rec);
        d->SetDevVehicleHandle(v);
        v->AddDevice(d);
        vehicles.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.data(), int(vehicles.size()), groups.data(),
                                                           int(groups.size()));
    for (CVehicleBase* v : vehicles) f->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) f->DeleteGroupObject(g);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    LoadFleet();
    const QString lang = QCoreApplication::applicationDirPath() + "/plugins/termdesk/language/english";
    Dll_SetLangPath(lang.toStdWString().c_str());
    const int kind = 12;
    QWidget container;
    container.setWindowTitle("Text message");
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
