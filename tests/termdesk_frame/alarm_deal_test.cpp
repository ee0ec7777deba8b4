// Alarm handling through the real hubwire against the simulator: one 6/70
// request at a time, each payload compared with a buffer built here from the
// host record, the messages to the command window and the tips, the texts that
// are refused, and hubwire's command objects back to zero.
#include "ManageFixture.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Path.h"
#include "basekit/foundation/text/ErrorString.h"
#include "termdesk/frame/WindowMessages.h"
#include "termdesk/frame/DlgAlarmDeal.h"

using namespace managetest;

namespace {
struct AlarmFields {
    std::string dev, guid;
    uint32_t start, alarmTime;
    uint16_t type, value;
};
Bytes AlarmRecord(const AlarmFields& a) {
    Bytes r(748, 0);
    PutText(r, 0, a.dev);
    PutText(r, 32, a.guid);
    PutU32(r, 140, a.start);
    PutU16(r, 144, a.type);
    PutU32(r, 424, a.alarmTime);
    PutU16(r, 684, a.value);
    std::memset(&r[700], 0x5A, 48);  // bytes the payload never takes
    return r;
}
// The 464-byte payload as the server must receive it.
Bytes ExpectedPayload(const AlarmFields& a, const std::string& user, const std::string& gbk, int kind) {
    Bytes p(464, 0);
    PutText(p, 0, a.guid.substr(0, 39));
    PutText(p, 40, user);
    PutText(p, 80, gbk);
    PutU32(p, 336, uint32_t(kind));
    PutText(p, 352, a.dev.substr(0, 19));
    PutU32(p, 372, a.start);
    PutU32(p, 376, (a.alarmTime & 0x3F) ? a.alarmTime : a.start);
    PutU16(p, 380, a.type);
    PutU16(p, 382, a.value);
    return p;
}

const std::vector<AlarmFields> kAlarms = {
    {"D000007", "guid-0001", GpsTime(2026, 12, 1, 8, 30, 0), GpsTime(2026, 12, 1, 8, 31, 5), 11, 3},
    // The alarm time's year is 0: the start time stands in.
    {"D000008", "guid-0002", GpsTime(2026, 12, 2, 9, 0, 0), GpsTime(2000, 5, 6, 7, 8, 9), 428, 0xFFFF},
    // A device number of 25 characters is cut to 19, a guid of 45 to 39.
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", std::string(45, 'g'), GpsTime(2026, 1, 1, 0, 0, 1), 0, 2, 0},
};

class AlarmDeal : public Manage {
protected:
    void SetUp() override {
        Manage::SetUp();
        records = Records({AlarmRecord(kAlarms[0]), AlarmRecord(kAlarms[1]), AlarmRecord(kAlarms[2])});
    }
    CDlgAlarmDeal* Open(int count) {
        auto* dlg = new CDlgAlarmDeal(&window);
        dlg->CreateDialog();
        dlg->SetHostData(records.data(), count);
        return dlg;
    }
    QPlainTextEdit* Edit(CDlgAlarmDeal* d) {
        return static_cast<QPlainTextEdit*>(platform::ui::GetDlgItem(d, CDlgAlarmDeal::kHandleTextId));
    }
    void Confirm(CDlgAlarmDeal* d) {
        // As the host's WNDMSG_PRESS_CONFIRM does: a posted click of control 4000.
        platform::ui::PostWindowMessage(d, WM_COMMAND_MSG, CDlgAlarmDeal::kConfirmId, 0);
    }
    bool WaitIdle(CDlgAlarmDeal* d) {
        return roadtest::PumpUntil([&] { return !d->IsHandling(); }, 5000) && (roadtest::PumpTicks(100), true);
    }
    Window window;
    Bytes records;
};
}  // namespace

TEST_F(AlarmDeal, ThreeRecordsGoOneAfterAnotherAndTheWindowCloses) {
    CDlgAlarmDeal* dlg = Open(3);
    const std::wstring text = L"已处理 ok";
    dlg->SetHandleText(text);
    Confirm(dlg);
    // Confirming again while the run goes on changes nothing.
    Confirm(dlg);
    ASSERT_TRUE(roadtest::PumpUntil([&] { return dlg->IsHandling(); }, 2000));
    ASSERT_TRUE(WaitIdle(dlg));

    auto sent = Distinct(6, 70);
    ASSERT_EQ(sent.size(), 3u);
    const std::string gbk = "\xD2\xD1\xB4\xA6\xC0\xED ok";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Bytes(sent[i].payload(), sent[i].payload() + sent[i].payloadSize()),
                  ExpectedPayload(kAlarms[i], "operator", gbk, 1));
    }
    // Each request only after the answer to the one before: the next one
    // arrives at least the 10 ms pause later.
    EXPECT_GE(sent[1].tick, sent[0].tick + 10);
    EXPECT_GE(sent[2].tick, sent[1].tick + 10);
    EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{L"Done"}));
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].msg, WM_ALARM_HANDLED);
    EXPECT_EQ(window.messages[0].lParam, 2);
    EXPECT_EQ(window.messages[1].msg, CBaseDlg::WM_CLOSE_COMMAND_WINDOW);
    delete dlg;
    EXPECT_TRUE(LiveBackToBase());
}

TEST_F(AlarmDeal, OutcomesByKindAndResult) {
    struct Case {
        const char* name;
        bool keepOpen;
        bool variant12;  // the kind row shows; the second kind is chosen
        int failing;     // which request (0-based) the server refuses with code 3; -1 none
        std::vector<uint32_t> messages;
        intptr_t handledParam;
        bool errorTip;
    } cases[] = {
        {"kind 101 stays open", true, false, -1, {WM_ALARM_HANDLED}, 2, false},
        {"kind 101 reports a failure", true, false, 0, {WM_ALARM_HANDLED}, 0, false},
        {"handling kind 3", false, true, -1, {WM_ALARM_HANDLED, CBaseDlg::WM_CLOSE_COMMAND_WINDOW}, 4, false},
        // The first of two fails: the run is not reported as a success.
        {"kind 100, first fails", false, false, 0, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.messages.clear();
        Tips().clear();
        sim.Log().Clear();
        CVersionsMgr::GetInstance()->SetVersionValue(c.variant12 ? (1 << 12) : 0);
        fleetsim::MngScript fail;
        fail.result = 3;
        sim.SetMng(c.failing == 0 ? fail : fleetsim::MngScript{}, 70);
        CDlgAlarmDeal* dlg = Open(2);
        dlg->m_bKeepOpen = c.keepOpen;
        auto* kind = static_cast<QComboBox*>(platform::ui::GetDlgItem(dlg, CDlgAlarmDeal::kHandleKindId));
        EXPECT_EQ(kind->isVisibleTo(dlg), c.variant12);
        if (c.variant12) kind->setCurrentIndex(1);
        dlg->SetHandleText(L"checked");
        Confirm(dlg);
        // The first request has its answer (the second may already have had its own).
        ASSERT_TRUE(roadtest::PumpUntil([&] { return !Distinct(6, 70).empty(); }, 3000));
        sim.SetMng(fleetsim::MngScript{}, 70);
        ASSERT_TRUE(WaitIdle(dlg));
        auto sent = Distinct(6, 70);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].payload()[336], c.variant12 ? 3 : 1);
        EXPECT_EQ(window.Ids(), c.messages);
        if (!c.messages.empty()) EXPECT_EQ(window.messages[0].lParam, c.handledParam);
        if (c.errorTip) EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{IDIRErrorString(3)}));
        else if (c.keepOpen) EXPECT_TRUE(Tips().empty());
        EXPECT_TRUE(Edit(dlg)->isEnabled());
        delete dlg;
        EXPECT_TRUE(LiveBackToBase());
    }
    CVersionsMgr::GetInstance()->SetVersionValue(0);
}

TEST_F(AlarmDeal, RefusedTextsSendNothing) {
    struct Case {
        const char* name;
        std::wstring text;
        int records;
        std::wstring tip;
        bool handled0;  // WM_ALARM_HANDLED (0, 0) to the window
    } cases[] = {
        {"a bar", L"left|right", 3, L"Under 256 bytes, no |", true},
        // U+4E85's GBK form is 0x81 0x7C: a '|' byte in what the server would get.
        {"a bar byte in GBK", L"\x4E85", 3, L"Under 256 bytes, no |", true},
        {"more than 255 GBK bytes", std::wstring(128, L'中'), 3, L"Under 256 bytes, no |", true},
        {"empty", L"", 3, L"Empty", false},
        {"no host records", L"fine", 0, L"ERR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.messages.clear();
        Tips().clear();
        CDlgAlarmDeal* dlg = Open(c.records);
        dlg->SetHandleText(c.text);
        Confirm(dlg);
        roadtest::PumpTicks(300);
        EXPECT_EQ(TipTexts(), (std::vector<std::wstring>{c.tip}));
        if (c.handled0) {
            ASSERT_EQ(window.messages.size(), 1u);
            EXPECT_EQ(window.messages[0].msg, WM_ALARM_HANDLED);
            EXPECT_EQ(window.messages[0].lParam, 0);
        } else {
            EXPECT_TRUE(window.messages.empty());
        }
        EXPECT_TRUE(Edit(dlg)->isEnabled());
        delete dlg;
    }
    EXPECT_EQ(Udp(6, 70).size(), 0u);
}

TEST_F(AlarmDeal, DestroyedWhileACommandIsPendingLeavesNothingBehind) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent, 70);
    CDlgAlarmDeal* dlg = Open(1);
    dlg->SetHandleText(L"late");
    Confirm(dlg);
    ASSERT_TRUE(roadtest::PumpUntil([&] { return Distinct(6, 70).size() == 1; }, 3000));
    EXPECT_FALSE(Edit(dlg)->isEnabled());
    delete dlg;
    // The answer comes after the dialog is gone: nobody is called, nothing leaks.
    sim.AnswerMng(Distinct(6, 70)[0], 0, {});
    EXPECT_TRUE(LiveBackToBase());
    roadtest::PumpTicks(200);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(AlarmDeal, PresetTextsAndTheRememberedText) {
    // The preset texts live in the local settings of a login.
    const std::wstring app = dir.filePath("app/").toStdWString(), data = dir.filePath("data").toStdWString();
    ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/").toStdString()));
    CMgrConfig::GetInstance()->InitBeforeLogin(app, data);
    CConfigLumaraINI::GetInstance()->Init();
    CMgrConfig::GetInstance()->Init(0);
    CMgrConfig::GetInstance()->Init(1);
    CConfigLumaraINI::GetInstance()->WriteIniStrEx(413, 3, L"line one\\r\\nline two");
    CDlgAlarmDeal* dlg = Open(1);
    platform::ui::SendWindowMessage(dlg, WM_COMMAND_MSG, CDlgAlarmDeal::kFirstPresetCommand + 3, 0);
    EXPECT_EQ(Edit(dlg)->toPlainText(), QString("line one\nline two"));
    Confirm(dlg);
    ASSERT_TRUE(roadtest::PumpUntil([&] { return Distinct(6, 70).size() == 1; }, 3000));
    ASSERT_TRUE(WaitIdle(dlg));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Distinct(6, 70)[0].payload() + 80)), "line one\r\nline two");
    delete dlg;
    EXPECT_TRUE(LiveBackToBase());
    // The text is remembered for the next dialog.
    CDlgAlarmDeal* next = Open(1);
    EXPECT_EQ(Edit(next)->toPlainText(), QString("line one\nline two"));
    delete next;
}
