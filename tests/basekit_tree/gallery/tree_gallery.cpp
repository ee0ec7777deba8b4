// tree_gallery [screenshot.png]: a normal device tree (check boxes, groups in three
// levels, vehicles in every state, channels) and a push-to-talk tree side by side,
// filled from a small registry with the theme pictures the build draws, to look at
// under a real X server (Xvfb). With a file name it saves a picture of the screen
// after a second and exits.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/Factory.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeCtrl.h"

namespace {

// Fills a fixed-width text field. The field is zeroed and at most width - 1 bytes are copied, so
// the last byte stays 0: a field of 32 keeps 31 bytes of a longer text. The width must be at least
// 1, because width - 1 is unsigned and would wrap. The cut counts bytes, not characters.
void Text(char* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width - 1, text.size()));
}

// One row per vehicle. The status word is used only for rows marked online, since the others get
// no running state.
struct Spec {
    int id;
    const char* name;
    int group;
    bool online;
    uint32_t status1;
    int type;
    int channels;
};

// The steps build on each other: groups and vehicles are merged into the registry first, then
// running states are applied to the vehicles found there, and the talk groups come last with
// members that refer to devices by number.
void LoadRegistry() {
    CFactory* f = CFactory::GetInstance();
    std::vector<CDevGroup*> groups;
    const std::tuple<int, int, const char*, int> groupSpecs[] = {
        {1, 0, "North region", 1}, {2, 0, "South region", 1}, {11, 1, "Bus depot", 2},
        {111, 11, "Line 12", 3},   {21, 2, "Harbour", 2}};
    for (const auto& [id, parent, name, level] : groupSpecs) {
        _tagGPSDEVGroup rec{};
        rec.GroupID = id;
        rec.ParentID = parent;
        rec.Level = static_cast<int8_t>(level);
        Text(rec.GroupName, sizeof(rec.GroupName), name);
        CDevGroup* g = f->CreateGroupObject();
        g->SetGroupInfo(&rec);
        groups.push_back(g);
    }
    const Spec specs[] = {
        {1, "Bus 1201", 111, true, 1u, 1, 4},          {2, "Bus 1202", 111, true, 1u | 2u | (1u << 13), 1, 0},
        {3, "Bus 1203", 111, false, 0, 1, 0},          {4, "Truck 7", 11, true, 1u | (1u << 13), 2, 0},
        {5, "Truck 8", 11, true, 0, 2, 0},             {6, "Tug Hai", 21, true, 1u, 3, 2},
        {7, "Crane 2", 21, false, 0, 3, 0},            {8, "Patrol car", 1, true, 1u | (1u << 22), 1, 0},
    };
    std::vector<CVehicleBase*> vehicles;
    for (const Spec& s : specs) {
        _tagGPSDevInfo info{};
        info.VehiID = s.id;
        Text(info.VehiIDNO, sizeof(info.VehiIDNO), s.name);
        Text(info.VehiName, sizeof(info.VehiName), s.name);
        info.LayoutKind = 1;
        info.GroupID = s.group;
        info.ChnCount = static_cast<uint8_t>(s.channels);
        info.Byte105 = static_cast<uint8_t>(s.type);
        // Objects made by the factory go back to the factory; the vector keeps the pointers until
        // the merge is done.
        CVehicleBase* v = f->CreateVehicleObject();
        v->SetDevInfo(&info);
        _tagGPSVehiDevRelation rec{};
        rec.DevID = 100 + s.id;
        // The device number is "D" plus the vehicle's id, so vehicle 6 has D6. The running states
        // and the talk-group members below use the same text to name a device.
        Text(rec.DevIDNO, sizeof(rec.DevIDNO), "D" + std::to_string(s.id));
        // Seven bytes are copied without the terminator; the zeros of the initialised record end
        // the list.
        std::memcpy(rec.ChnList, "1,2,3,4", 7);
        rec.DevKind = 1;
        rec.MainFlag = 1;
        rec.Online = s.online;
        rec.Capability = 0xFFFF;
        CDevBase* d = f->CreateDeviceObject(1);
        d->SetDevRelationInfo(&rec);
        // The link is made in both directions: the device learns its vehicle, and the vehicle gets
        // the device.
        d->SetDevVehicleHandle(v);
        v->AddDevice(d);
        vehicles.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.data(), static_cast<int>(vehicles.size()),
                                                          groups.data(), static_cast<int>(groups.size()));
    // These objects served only as input for the merge. From here on vehicles are looked up in the
    // registry by id, never through these pointers.
    for (CVehicleBase* v : vehicles) f->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) f->DeleteGroupObject(g);
    for (const Spec& s : specs) {
        // Bus 1203 and Crane 2 are offline and are skipped here, so they show how a vehicle
        // without a running state is drawn.
        if (!s.online) continue;
        _GPSVehicleState st{};
        Text(st.DevIDNO, sizeof(st.DevIDNO), "D" + std::to_string(s.id));
        st.Gps.Time.Year = 26;
        st.Gps.Time.Month = 6;
        st.Gps.Time.Day = 15;
        // The high bit is added to each row's own bits: Bus 1202 has 0x2003 and ends up with
        // 0x80002003.
        st.Gps.Status1 = s.status1 | 0x80000000u;  // no disk information: no disk alarm
        st.Gps.Longitude = 114000000;
        st.Gps.Latitude = 22000000;
        CVehicleBaseMgr::GetInstance()->FindVehicleByID(s.id).UpdateVehiRunning(&st, 0);
    }
    _tagKVOPttGroupInfo g1{}, g2{};
    g1.nGroupID = 1;
    Text(g1.szName, sizeof(g1.szName), "Dispatch");
    g1.nType = 1;
    g2.nGroupID = 2;
    Text(g2.szName, sizeof(g2.szName), "Harbour radio");
    g2.nType = 1;
    const _tagKVOPttGroupInfo pttGroups[] = {g1, g2};
    std::vector<_tagKVOPttGroupMember> members;
    // Captures the vector by reference and appends one zero-initialised record per call.
    auto member = [&](int group, int id, const char* dev, const char* name, int type, int status) {
        _tagKVOPttGroupMember m{};
        m.nGroupID = group;
        m.nMemberID = id;
        Text(m.szDevIDNO, sizeof(m.szDevIDNO), dev);
        Text(m.szName, sizeof(m.szName), name);
        m.nTerminalType = static_cast<uint8_t>(type);
        m.nStatus = static_cast<uint8_t>(status);
        members.push_back(m);
    };
    member(1, 11, "D1", "Bus 1201", 4, 1);
    member(1, 12, "D3", "Bus 1203", 4, 0);
    // PC1 matches none of the devices created above, so this member has no vehicle behind it,
    // unlike the other three.
    member(1, 13, "PC1", "Control room", 1, 0);
    member(2, 21, "D6", "Tug Hai", 4, 1);
    // The members' address is taken only now, after the last push_back, because a growing vector
    // may move its storage.
    CDispatchBaseMgr::GetInstance()->InitGroupInfo(pttGroups, 2, members.data(), static_cast<int>(members.size()));
}

// Mode 1 gives the normal tree and mode 2 the push-to-talk tree. Mode 2 also turns check boxes
// off, in keeping with the control in main that never has them enabled.
_tagFillTreeParamEx_S Param(platform::ui::TreeCtrl* tree, int mode) {
    _tagFillTreeParamEx_S p{};
    p.pTreeCtrl = tree;
    std::wcsncpy(p.szRootName, mode == 2 ? L"Talk groups" : L"All vehicles", 63);
    p.nShowVehicle = 1;
    p.nShowChannel = 1;
    p.nFilterOnline = p.nFilterKind = p.nFilterStatus = -1;
    p.nMode = mode;
    p.nNoCheckBox = mode == 2;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object has to come first: applicationDirPath below needs it, and no widget
    // can be created without it.
    QApplication app(argc, argv);
    // The configuration and language file of the program's folder (the theme's
    // CommImg.ini gives the number of device types).
    const std::wstring folder = QCoreApplication::applicationDirPath().toStdWString() + L"/";
    CConfigLumaraINI::GetInstance()->CheckQlvClientIni(folder, folder);
    CConfigLumaraINI::GetInstance()->Init();
    // Set after Init, so that it overrides the initialised configuration, and before the trees are
    // filled, so that the names in them follow it.
    CConfigLumaraINI::GetInstance()->UpdateIniInt(140, 0);  // names without the plate colour
    CLanguage::GetInstance()->LoadLangFile(folder + L"lang/english");
    LoadRegistry();
    // The tree controls keep pointers to these lists. Declared before the window, the lists are
    // destroyed after it and its child controls.
    platform::ui::ImageList states, dispatch;
    CMgrDevImg::GetInstance()->InitDevStateImgList(states, 0);
    CMgrDevImg::GetInstance()->InitDispatchImgList(dispatch);

    QWidget window;
    window.setWindowTitle("Device trees");
    auto* layout = new QHBoxLayout(&window);
    // The window is the parent and deletes both controls, so there is no delete for them here.
    auto* normal = new platform::ui::TreeCtrl(&window);
    normal->SetCheckBoxes(true);
    normal->SetImageList(&states);
    auto* ptt = new platform::ui::TreeCtrl(&window);
    ptt->SetImageList(&dispatch);
    layout->addWidget(normal);
    layout->addWidget(ptt);
    _tagFillTreeParamEx_S p1 = Param(normal, 1), p2 = Param(ptt, 2);
    FillCtrlVehicleInfo(&p1);
    FillCtrlVehicleInfo(&p2);
    // The root item exists only after the fill, so it can be checked no earlier.
    normal->SetCheck(normal->GetRootItem(), true);
    window.resize(640, 420);
    window.move(10, 10);
    window.show();
    if (argc > 1) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        // The timer fires only once app.exec() runs, which gives the window a second of event
        // handling to get painted. The file name is captured by value because the local variable
        // is gone by then. The program quits whether or not the picture could be saved.
        QTimer::singleShot(1000, [&app, file] {
            if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file)) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            app.quit();
        });
    }
    return app.exec();
}
