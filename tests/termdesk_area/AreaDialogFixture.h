// Shared fixture of the area dialog tests: the command road's fixture
// (simulator on 127.0.0.1, the real hubwire logged in, scaled clock), the
// plug-in's own language file, a recorder of message tips that answers with a
// chosen button, the user's map lines in the map-marker store, a tree stand-in
// whose ticked devices the test sets, and helpers that click and type with real
// events on the offscreen platform and read back what reached the simulator.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "../termdesk_frame/RoadFixture.h"
#include "MapMarks.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Path.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/JsonText.h"
#include "tests/common/LocalConfig.h"

namespace areatest {

struct Tip {
    std::wstring text;
    unsigned flags = 0;
};
inline std::vector<Tip>& Tips() {
    static std::vector<Tip> tips;
    return tips;
}
// The button every question is answered with (1 OK, 2 Cancel).
inline int& TipAnswer() {
    static int answer = 1;
    return answer;
}
inline int RecordTip(const wchar_t* text, const wchar_t*, unsigned int flags) {
    Tips().push_back({text ? text : L"", flags});
    return TipAnswer();
}

struct Devices : CTargetSource {
    std::vector<std::string> devices{"D000007"};
    std::vector<std::string> GetCheckedDevices() override { return devices; }
};

// The plug-in's text of an id, read from its language file (quotes around a
// value keep its blanks).
inline std::wstring T(int id) {
    std::ifstream in(FLEET_TERMDESK_LANG);
    const std::string key = std::to_string(id) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        QString text = QString::fromStdString(line.substr(key.size())).trimmed();
        if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) text = text.mid(1, text.size() - 2);
        return text.toStdWString();
    }
    return {};
}

// The normal commands the dialog opened, in open order: (Command, DevIDNO, body).
struct Sent {
    int command = 0;
    std::string dev;
    std::string body;
};
inline std::mutex& SentMutex() {
    static std::mutex m;
    return m;
}
inline std::vector<Sent>& SentLog() {
    static std::vector<Sent> log;
    return log;
}
// Forwards to hubwire and records what was opened.
inline void InstallRecordingPort() {
    CommandPort port;
    port.open = [](CIHttpCmd** h, const char* dev, const char* query, const char* body) {
        Json::Value head;
        JsonParse(query, &head);
        {
            std::lock_guard<std::mutex> l(SentMutex());
            SentLog().push_back({head["Command"].asInt(), dev ? dev : "", body ? body : ""});
        }
        return HUBWIRE_MNOpenNormalCmd(h, dev, query, body);
    };
    SetCommandPort(port);
}

class AreaDialogs : public roadtest::Road {
protected:
    void SetUp() override {
        Road::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/Map/").toStdString()));
        fleettest::InitLocalConfig(dir);
        // Map coordinates as drawn (item 353 is on by default).
        ASSERT_EQ(CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_MapIni_GpsFix_Setup808, 0), 1)
            << QString::fromStdWString(CConfigLumaraINI::GetInstance()->ReadIniStr(CFGID_PATH_MAP_INI)).toStdString();
        const std::string lang = FLEET_TERMDESK_LANG;
        TD_LoadLanguageFile(std::wstring(lang.begin(), lang.end()).c_str());
        InstallRecordingPort();
        SentLog().clear();
        Tips().clear();
        TipAnswer() = 1;
        SetShowMsgTipCB(&RecordTip, nullptr);
        CVMgrMyMapInfomation::GetInstance()->DeleteAllMarker();
        window.resize(700, 360);
        window.show();
    }
    void TearDown() override {
        platform::ui::SetModalHook(nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        CVMgrMyMapInfomation::GetInstance()->DeleteAllMarker();
        CConfigLumaraINI::GetInstance()->UpdateIniInt(CFGID_XinJiang, 0);
        CConfigLumaraINI::GetInstance()->UpdateIniInt(CFGID_MapIni_GpsFix_Setup808, 0);
        Road::TearDown();
    }
    template <class D>
    std::unique_ptr<D> Open() {
        auto dlg = std::make_unique<D>();
        dlg->setParent(&window);
        dlg->CreateDialog();
        dlg->AttachTreeAndList(&tree, &rows);
        dlg->resize(600, 290);
        dlg->show();
        QTest::qWait(10);
        return dlg;
    }
    static QWidget* Item(QWidget* dlg, int id) { return DlgItem(dlg, id); }
    // A real click in the middle of the control.
    static void Click(QWidget* dlg, int id) {
        QWidget* w = DlgItem(dlg, id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_TRUE(w->isVisible()) << id;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(8, w->width() / 2), w->height() / 2));
    }
    // Replaces the edit's text by typing it.
    static void Type(QWidget* dlg, int id, const QString& text) {
        QWidget* w = DlgItem(dlg, id);
        ASSERT_NE(w, nullptr) << id;
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->selectAll();
        if (text.isEmpty()) QTest::keyClick(w, Qt::Key_Delete);
        else QTest::keyClicks(w, text);
    }
    // Presses the button and waits until the run has written `rowCount` rows.
    void RunAndWait(CBaseDlg* dlg, int id, size_t rowCount) {
        Click(dlg, id);
        ASSERT_TRUE(roadtest::PumpUntil([&] { return rows.rows.size() >= rowCount && !dlg->IsRunning(); }, 20000))
            << "rows " << rows.rows.size() << " tips " << Tips().size();
    }
    // The commands opened so far; each also reached the simulator.
    std::vector<Sent> SentCommands() {
        std::lock_guard<std::mutex> l(SentMutex());
        EXPECT_TRUE(roadtest::PumpUntil([&] { return Requests().size() >= SentLog().size(); }, 5000));
        return SentLog();
    }
    // The parameter column of the result row `row` (0: the newest).
    std::wstring Param(size_t row = 0) const { return row < rows.rows.size() ? rows.rows[row][4] : L""; }

    QTemporaryDir dir;
    QWidget window;
    Devices tree;
    roadtest::RowSink rows;
};

}  // namespace areatest
