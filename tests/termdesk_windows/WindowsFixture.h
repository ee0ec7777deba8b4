// Shared fixture of the command-window tests: the registry fixture (fixed clock,
// caller's lists), a fleet builder with JT/T 808 devices, the plug-in's own
// language file, a recording host container on the offscreen platform, the
// host-state and message-tip callbacks, and helpers that click tree items with
// real mouse events.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RegistryFixture.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/TreeRootMgr.h"
#include "platform/ui/Message.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TreeCtrl.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/TermdeskApi.h"
#include "termdesk/frame/WindowMessages.h"

namespace wintest {

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;

// The host's container: records the window messages it receives.
class Container : public QWidget {
public:
    Container() { resize(1000, 800); }
    struct Msg {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Msg> messages;

protected:
    bool event(QEvent* e) override {
        if (auto* m = platform::ui::IsWindowMessage(e)) {
            messages.push_back({m->Msg(), m->WParam(), m->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
};

// Records the window messages a widget receives, letting them through.
class MessageSpy : public QObject {
public:
    explicit MessageSpy(QObject* target) { target->installEventFilter(this); }
    std::vector<uint32_t> messages;
    std::vector<intptr_t> lParams;
    int Count(uint32_t msg) const { return int(std::count(messages.begin(), messages.end(), msg)); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = platform::ui::IsWindowMessage(e)) {
            messages.push_back(m->Msg());
            lParams.push_back(m->LParam());
        }
        return false;
    }
};

struct Dev {
    int id;
    std::string idno;
    int protocol = 6;  // 6: JT/T 808
    uint32_t capability = 0xFFFF;
    bool online = true;
};

// Vehicles of the caller's side of a merge, with devices of a chosen protocol.
inline CVehicleBase* AddVehicle(regtest::Lists& lists, int id, const std::string& name, int group,
                                const std::vector<Dev>& devs) {
    CVehicleBase* v = lists.Vehicle(id, name, group);
    for (const Dev& d : devs) {
        _tagGPSVehiDevRelation rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.DevID = d.id;
        regtest::SetText(rec.DevIDNO, sizeof(rec.DevIDNO), d.idno);
        rec.DevKind = 1;
        rec.Capability = d.capability;
        rec.Protocol = static_cast<int8_t>(d.protocol);
        rec.MainFlag = 1;
        rec.Online = d.online ? 1 : 0;
        CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(1);
        dev->SetDevRelationInfo(&rec);
        dev->SetDevVehicleHandle(v);
        v->AddDevice(dev);
    }
    return v;
}

struct HostState {
    std::vector<int> states;
};
inline void OnHostState(void* user, int* state) { static_cast<HostState*>(user)->states.push_back(*state); }

struct Tips {
    std::vector<std::wstring> texts;
};
inline Tips& TipLog() {
    static Tips tips;
    return tips;
}
inline int RecordTip(const wchar_t* text, const wchar_t*, unsigned) {
    TipLog().texts.emplace_back(text ? text : L"");
    return 1;
}
inline int RecordTipId(int, const wchar_t* text, unsigned) { return RecordTip(text, nullptr, 0); }

// The plug-in's own text of an id, read from its language file.
inline std::wstring TdText(int id) {
    std::ifstream in(FLEET_TERMDESK_LANG);
    const std::string key = std::to_string(id) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return QString::fromStdString(line.substr(key.size())).trimmed().toStdWString();
    }
    return {};
}

inline void Pump(int ms = 20) {
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents();
}

class WindowTest : public regtest::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        modelsettings::SetServer(false, false);  // groups stand as they are sent
        platform::ui::SetScreenDpiOverride(96);
        Dll_SetLangPath(LangPath().c_str());
        SetShowMsgTipCB(&RecordTip, &RecordTipId);
        TipLog().texts.clear();
        CP808_Msg(CP808_SET_HOST_CALLBACK, reinterpret_cast<uintptr_t>(&host), reinterpret_cast<intptr_t>(&OnHostState));
        container = new Container();
        container->show();
    }
    void TearDown() override {
        for (CDlgMain* w : windows) Dll_DestroyWindow(w);
        windows.clear();
        delete container.data();
        CP808_Msg(CP808_SET_HOST_CALLBACK, 0, 0);
        SetShowMsgTipCB(nullptr, nullptr);
        platform::ui::SetScreenDpiOverride(0);
        CDlgMain::SetMenuRunner({});
        RegistryTest::TearDown();
    }
    static std::wstring LangPath() {
        const std::string p = FLEET_TERMDESK_LANG;
        return std::wstring(p.begin(), p.end());
    }

    // Two groups of three JT/T 808 vehicles and one vehicle without one.
    void SmallFleet() {
        lists.Group(1, 0, "North");
        lists.Group(2, 0, "South");
        AddVehicle(lists, 11, "N-A", 1, {{101, "DN-A"}});
        AddVehicle(lists, 12, "N-B", 1, {{102, "DN-B"}});
        AddVehicle(lists, 13, "N-C", 1, {{103, "DN-C", 6, 0xFFFF, false}});
        AddVehicle(lists, 21, "S-A", 2, {{201, "DS-A"}});
        AddVehicle(lists, 22, "S-B", 2, {{202, "DS-B"}});
        AddVehicle(lists, 23, "S-C", 2, {{203, "DS-C"}});
        AddVehicle(lists, 31, "Plain", 1, {{301, "DPLAIN", 1}});
        regtest::MergeNormal(lists);
    }

    CDlgMain* Open(int kind, bool show = true) {
        CDlgMain* w = nullptr;
        if (Dll_CreateWindow(container, &w, kind) != 0) return nullptr;
        windows.push_back(w);
        Dll_MoveWindow(w);
        if (show) {
            CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(w), 0);
            Pump();
        }
        return w;
    }
    void Close(CDlgMain* w) {
        windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
        Dll_DestroyWindow(w);
    }

    // The tree item whose text is text, or null.
    static TreeItem ItemByText(TreeCtrl* tree, const std::wstring& text) {
        std::vector<TreeItem> stack;
        for (TreeItem i = tree->GetChildItem(platform::ui::kTreeRoot); i; i = tree->GetNextSiblingItem(i))
            stack.push_back(i);
        while (!stack.empty()) {
            TreeItem i = stack.back();
            stack.pop_back();
            if (tree->GetItemText(i).rfind(text, 0) == 0) return i;
            for (TreeItem c = tree->GetChildItem(i); c; c = tree->GetNextSiblingItem(c)) stack.push_back(c);
        }
        return nullptr;
    }
    // A real left click on the item's label (or its check box).
    static void Click(TreeCtrl* tree, TreeItem item, bool onBox = false) {
        ASSERT_NE(item, nullptr);
        tree->EnsureVisible(item);
        QRect r = onBox ? tree->StateIconRect(item) : tree->visualItemRect(item);
        if (!onBox) r.setLeft(tree->IconRect(item).right() + 4);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onBox ? r.center() : QPoint(r.left() + 2, r.center().y()));
    }
    static std::vector<std::wstring> Checked(TreeCtrl* tree) {
        std::vector<std::wstring> out;
        std::vector<TreeItem> order;
        std::function<void(TreeItem)> walk = [&](TreeItem p) {
            for (TreeItem c = tree->GetChildItem(p); c; c = tree->GetNextSiblingItem(c)) {
                if (tree->GetCheck(c)) out.push_back(tree->GetItemText(c));
                walk(c);
            }
        };
        walk(platform::ui::kTreeRoot);
        return out;
    }

    regtest::Lists lists;
    HostState host;
    QPointer<Container> container;
    std::vector<CDlgMain*> windows;
};

// Pumps the UI thread's events until cond holds or realMs pass.
inline bool PumpUntil(const std::function<bool()>& cond, int realMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void CountLogins(int message, void* user) {
    if (message == 0) static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

// The window fixture with the platform simulator on 127.0.0.1 and the real
// hubwire logged in to it, on a test clock ten times real time.
class SimWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        platform::testclock::SetScale(10.0);
        ASSERT_TRUE(sim.Start());
        BeforeLogin();
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&loggedIn, &CountLogins);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "password", 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return loggedIn.load() > 0; }, 5000));
    }
    void TearDown() override {
        for (CDlgMain* w : windows) Dll_DestroyWindow(w);
        windows.clear();
        HUBWIRE_UnInitialize();
        sim.Stop();
        platform::testclock::Reset();
        WindowTest::TearDown();
    }
    // Runs once the simulator listens, before hubwire logs in to it.
    virtual void BeforeLogin() {}
    fleetsim::PlatformServer sim;
    std::atomic<int> loggedIn{0};
};

}  // namespace wintest
