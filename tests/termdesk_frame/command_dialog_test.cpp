// The command dialog on the offscreen platform: the remembered control texts go
// into the local database when a run starts and come back in the next dialog of
// the same template.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "platform/core/Path.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/BaseDlg.h"

namespace {

// The ids whose texts the dialog keeps between openings. They are what EditDlg gives its line edit
// and combo box; 3003 is on the list with no control behind it.
const int kRemembered[] = {3001, 3002, 3003};

// The smallest dialog that can run a command: two controls with text to remember, one fixed target
// so that a run starts, and a null parameter.
class EditDlg : public CBaseDlg {
public:
    EditDlg() : CBaseDlg(4100) {
        edit = new QLineEdit(this);
        platform::ui::SetControlId(edit, 3001);
        combo = new QComboBox(this);
        combo->setEditable(true);
        platform::ui::SetControlId(combo, 3002);
        m_btnSet = new CCxTextButton(this);
        // The id list, its count and both controls are in place before CreateDialog. The test
        // reads the restored texts straight after construction, so nothing may be filled in later.
        m_pCtrlIds = kRemembered;  // 3003 has no control: skipped
        m_nCtrlIdCount = 3;
        CreateDialog();
    }
    // Records the state instead of disabling anything, which lets the test see that the run
    // started.
    void EnableControls(bool enable) override { enabled = enable; }
    Json::Value BuildParam() override { return Json::Value(); }
    void CollectTargets(std::vector<std::string>* out) override { out->push_back("D1"); }
    QLineEdit* edit;
    QComboBox* combo;
    bool enabled = true;
};

}  // namespace

TEST(CommandDialog, RememberedTextsComeBackInTheNextDialog) {
    QTemporaryDir dir;
    std::wstring app = dir.filePath("app/").toStdWString();
    std::wstring data = dir.filePath("data").toStdWString();
    ASSERT_TRUE(platform::CreateFolderTree(dir.filePath("app/").toStdString()));
    // The folders are set first, then stage 0, then the login data, and stage 1 comes last, once
    // server and user are known.
    CMgrConfig::GetInstance()->InitBeforeLogin(app, data);
    CConfigLumaraINI::GetInstance()->Init();
    CMgrConfig::GetInstance()->Init(0);
    CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.0.0.5", 6605, L"", L"u", L"pw", L"10.0.0.5");
    CMgrConfig::GetInstance()->Init(1);
    {
        EditDlg first;
        EXPECT_EQ(first.edit->text(), "");
        first.edit->setText(QString::fromStdWString(L"速度 100"));
        // The tab checks that a control character inside a text survives the round trip.
        first.combo->setEditText("line\ttwo");
        first.SendCommand(0x8300);  // the texts are kept as the run starts
        EXPECT_FALSE(first.enabled);
    }
    // Reads the stored value directly under application, template and control id, so the text is
    // shown to be in the database and not just in a dialog.
    EXPECT_EQ(CLocalDatabaseMgr::GetInstance()->US_GetWndCtrlData(L"termdesk", 4100, 3001), L"速度 100");
    EditDlg second;
    EXPECT_EQ(second.edit->text().toStdWString(), L"速度 100");
    EXPECT_EQ(second.combo->currentText(), "line\ttwo");
}
