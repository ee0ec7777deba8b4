// Shared fixture of the management-command tests: the command road's fixture
// (simulator, hubwire logged in, scaled clock) with hubwire's management
// commands started, a registry holding a small fleet, termdesk's language file
// with the texts the dialogs show, a recorder of message tips, and a command
// window stand-in that records what the dialogs send it and runs transparent
// requests. Host records are built here byte by byte, apart from the code.
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/frame/manage/ManageCommon.h"
#include "termdesk/frame/manage/TransparentPath.h"
#include "tests/common/SyntheticFleet.h"

// live_commands.cpp
int HubwireLiveCommands();

namespace managetest {

using Bytes = std::vector<uint8_t>;

struct Tip {
    std::wstring text;
    std::wstring caption;
};
inline std::vector<Tip>& Tips() {
    static std::vector<Tip> tips;
    return tips;
}
inline int RecordTip(const wchar_t* text, const wchar_t* caption, unsigned int) {
    Tips().push_back({text ? text : L"", caption ? caption : L""});
    return 1;
}

// The command window: records the messages its dialog sends or posts, and owns
// the transparent path.
class Window : public QWidget, public CTransparentHost {
public:
    struct Message {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
        std::string text;  // WM_CHECKPOST_ANSWERED: the text during the call
    };
    Window() { platform::ui::HandleOf(this); }
    int TransparentConfig(const char* dev, int kind, const TransparentRecord& request,
                          TransparentRecord& reply) override {
        return path.TransparentConfig(dev, kind, request, reply);
    }
    bool event(QEvent* e) override {
        if (auto* m = platform::ui::IsWindowMessage(e)) {
            Message r{m->Msg(), m->WParam(), m->LParam(), {}};
            if (r.msg == 0x3417 && r.wParam) r.text = reinterpret_cast<const char*>(r.wParam);
            messages.push_back(r);
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const auto& m : messages) ids.push_back(m.msg);
        return ids;
    }
    CTransparentPath path;
    std::vector<Message> messages;
};

// Host record writers (748 bytes, little-endian).
inline void PutText(Bytes& r, int off, const std::string& s) { std::memcpy(&r[off], s.data(), s.size()); }
inline void PutU16(Bytes& r, int off, uint16_t v) { std::memcpy(&r[off], &v, 2); }
inline void PutU32(Bytes& r, int off, uint32_t v) { std::memcpy(&r[off], &v, 4); }
inline uint32_t GpsTime(int year, int month, int day, int hour, int minute, int second) {
    return uint32_t(year - 2000) | uint32_t(month) << 6 | uint32_t(day) << 10 | uint32_t(hour) << 15 |
           uint32_t(minute) << 20 | uint32_t(second) << 26;
}
inline Bytes Records(const std::vector<Bytes>& list) {
    Bytes all;
    for (const auto& r : list) all.insert(all.end(), r.begin(), r.end());
    return all;
}

class Manage : public roadtest::Road {
protected:
    void SetUp() override {
        Road::SetUp();
        ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
        base = HubwireLiveCommands();
        SetLevel(5);
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"127.0.0.1", 6605, L"co", L"operator", L"", L"127.0.0.1");
        FillRegistry();
        WriteLanguage();
        Tips().clear();
        SetShowMsgTipCB(&RecordTip, nullptr);
    }
    void TearDown() override {
        platform::ui::SetModalHook(nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        HUBWIRE_MCStopWork();
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(nullptr, 0, nullptr, 0);
        Road::TearDown();
    }
    static void SetLevel(int level) {
        _tagGPSAppInfo info{};
        info.cSvrVersion = 1;
        info.cVersionEx = int8_t(level);
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
    // Eight vehicles in five groups ("Group 0005" among them); vehicle 7 holds
    // device "D000007", vehicle 8 "D000008".
    void FillRegistry() {
        fleet_test::SyntheticFleet fleet;
        fleet.groups = 5;
        fleet.vehicles = 8;
        fleet_test::MergeSyntheticFleet(fleet);
    }
    void WriteLanguage() {
        ASSERT_TRUE(dir.isValid());
        const std::string path = dir.filePath("termdesk.ini").toStdString();
        std::ofstream out(path);
        out << "[STRING]\n11008=Done\n12941=Content\n12943=Under 256 bytes, no |\n12944=Empty\n"
               "12945=Object kind\n12946=Object\n12947=Object id\n13008=Question\n13421=Vehicle\n"
               "15004=Source\n15005=Class\n15006=Supervise time\n15007=Part one\n15008=Part two\n"
               "15009=Part three\n15034=Type\n15035=Alarm time\n15036=Done0\n15037=Done1\n15038=Done2\n"
               "15039=Done3\n12949=Kind one\n12962=Kind three\n";
        out.close();
        TD_LoadLanguageFile(QString::fromStdString(path).toStdWString().c_str());
    }
    // Waits (pumping) until hubwire holds `base` command objects again.
    bool LiveBackToBase(int realMs = 5000) {
        return roadtest::PumpUntil([&] { return HubwireLiveCommands() == base; }, realMs);
    }
    std::vector<fleetsim::Received> Udp(int main, int sub) {
        return sim.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, main, sub));
    }
    // The payloads of distinct requests (resends of one sequence counted once).
    std::vector<fleetsim::Received> Distinct(int main, int sub) {
        std::vector<fleetsim::Received> out;
        for (auto& r : Udp(main, sub)) {
            bool seen = false;
            for (auto& o : out) seen = seen || o.head.sequence == r.head.sequence;
            if (!seen) out.push_back(r);
        }
        return out;
    }
    static std::vector<std::wstring> TipTexts() {
        std::vector<std::wstring> t;
        for (const auto& tip : Tips()) t.push_back(tip.text);
        return t;
    }

    QTemporaryDir dir;
    int base = 0;
};

}  // namespace managetest
