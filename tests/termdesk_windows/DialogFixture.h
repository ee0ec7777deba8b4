// Shared fixture of the command-dialog tests through the exports: the simulator
// window fixture with the local configuration (config.ini, user.db) in a
// temporary folder, an administrator and the small fleet, and the user's hands:
// typing (key events for printable ASCII, an input method's commit for other
// text; a multi-line edit takes its text at once), clicks with the mouse, and
// what the simulator received (command word and body of each request).
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "WindowsFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "platform/core/Path.h"
#include "termdesk/controls/XListCtrl.h"
#include "tests/common/LocalConfig.h"

namespace wintest {

// The plug-in's text of an id as the plug-in reads it (quotes around a value
// keep its blanks).
inline std::wstring T(int id) {
    std::wstring text = TdText(id);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    return text;
}

class DialogWindowTest : public SimWindowTest {
protected:
    void SetUp() override {
        SimWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/").toStdString()));
        fleettest::InitLocalConfig(dir);
        CUserPrivilegeManger::GetInstance()->SetUserPrivilege(0, "");  // an administrator
        SmallFleet();
    }

public:
    // Opens a window of the kind with vehicle S-A checked.
    CDlgMain* OpenFor(int kind) {
        CDlgMain* w = Open(kind);
        if (!w) return nullptr;
        TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
        Click(tree, ItemByText(tree, L"S-A"), true);
        return w;
    }
    static QWidget* Item(CDlgMain* w, int id) { return platform::ui::GetDlgItem(w->GetCommandDialog(), id); }
    // A single-line edit is cleared and typed into; a multi-line edit takes the
    // text at once.
    static void Type(CDlgMain* w, int id, const QString& text) {
        QWidget* item = Item(w, id);
        ASSERT_NE(item, nullptr) << id;
        if (auto* p = qobject_cast<QPlainTextEdit*>(item)) {
            p->setPlainText(text);
            return;
        }
        auto* e = qobject_cast<QLineEdit*>(item);
        ASSERT_NE(e, nullptr) << id;
        e->clear();
        e->setFocus();
        QString ascii;
        auto flush = [&] {
            if (!ascii.isEmpty()) QTest::keyClicks(e, ascii);
            ascii.clear();
        };
        for (QChar ch : text) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
                ascii += ch;
                continue;
            }
            flush();
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(e, &commit);
        }
        flush();
    }
    static void ClickItem(CDlgMain* w, int id) {
        QWidget* item = Item(w, id);
        ASSERT_NE(item, nullptr) << id;
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }
    static void Choose(CDlgMain* w, int id, int index) { static_cast<QComboBox*>(Item(w, id))->setCurrentIndex(index); }

    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const auto& r : sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http))) out.push_back(r.text());
        return out;
    }
    // Clicks the button and waits until the run wrote its rows.
    void SendAndWait(CDlgMain* w, int rows = 1, int button = 3031) {
        ClickItem(w, button);
        ASSERT_TRUE(PumpUntil([&] {
            return w->GetResultList()->GetItemCount() == rows && !w->GetCommandDialog()->IsRunning();
        })) << "rows " << w->GetResultList()->GetItemCount() << " tips " << TipLog().texts.size()
            << (TipLog().texts.empty() ? std::string() : QString::fromStdWString(TipLog().texts.back()).toStdString())
            << " checked " << w->GetTree()->GetCheckedDevices().size();
    }
    static std::string Body(const std::string& request) {
        const size_t at = request.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : request.substr(at + 4);
    }
    static std::string Command(const std::string& request) {
        const std::string head = "POST /2/74?{\"Command\":";
        if (request.rfind(head, 0) != 0) return {};
        return request.substr(head.size(), request.find(',', head.size()) - head.size());
    }
    static std::wstring Param(CDlgMain* w, int row = 0) { return w->GetResultList()->GetItemText(row, 4); }

protected:
    QTemporaryDir dir;
};

}  // namespace wintest
