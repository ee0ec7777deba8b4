/*
 * Runs the form that switches a terminal to a given server or back to its default one. The kFields
 * table drives both the construction of the edits and their captions, and m_byControl holds the
 * radio choice. OnSend copies everything into m_values, from which the check, the body and the
 * description are made. Input rejected by a text edit comes back as a window message and is shown
 * as a balloon on that edit.
 */
#include "termdesk/dialogs/DlgSetupConSer.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/ui/Message.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/EditCheck.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// The constructor passes on the address of this array, so it must have static lifetime. The
// authentication code (4149) and the dial password (4128) are not in it.
const int kRemembered[] = {4126, 4127, 4129, 4130, 4131, 4135};
// The rows of kFields that are not numbers. A new text field has to be added here too, or its
// rejected input raises no balloon.
const int kTextEdits[] = {4149, 4126, 4127, 4128, 4129};

// The fields in their grid cells: edit, label control, label text, default
// caption, the most characters, a number field, a unit caption.
const struct Field {
    int edit;
    int label;
    int text;
    const wchar_t* caption;
    int limit;
    bool number;
    const wchar_t* unit;
    int row;
    int column;
} kFields[] = {
    {4149, 4150, 13154, L"鉴权码", 16, false, nullptr, 0, 0},
    {4126, 4137, 12901, L"拨号点名称", 30, false, nullptr, 0, 1},
    {4127, 4138, 12902, L"拨号用户名", 20, false, nullptr, 1, 0},
    {4128, 4139, 12903, L"拨号密码", 20, false, nullptr, 1, 1},
    {4129, 4140, 12904, L"地址", 50, false, nullptr, 2, 0},
    {4130, 4141, 12905, L"TCP端口", 5, true, L"(0~65535)", 3, 0},
    {4131, 4142, 12906, L"UDP端口", 5, true, L"(0~65535)", 3, 1},
    {4135, 4146, 12910, L"时限", 5, true, L"(0~65535)min", 4, 0},
};

// Falls back to the built-in caption when the language text is empty, so a label is not left
// blank.
void SetLabel(QWidget* dlg, int id, int text, const wchar_t* caption) {
    const std::wstring t = LangText(text);
    SetItemText(dlg, id, t.empty() ? caption : t);
}
}  // namespace

CDlgSetupConSer::CDlgSetupConSer() : CBaseDlg(kTemplateId) {
    Group(this, 4147, 8, 4, 580, 58);
    QRadioButton* given = Radio(this, 4148, 24, 28, 270);
    QRadioButton* back = Radio(this, 4154, 304, 28, 270);
    given->setText(QString::fromStdWString(L"切换到指定监控平台服务器"));
    back->setText(QString::fromStdWString(L"切换回原来缺省监控平台服务器"));
    // Toggled, not clicked: arrow keys move the choice too.
    connect(given, &QAbstractButton::toggled, this, [this](bool on) {
        // Toggled also fires for the button being switched off; without this test one change would
        // run both handlers.
        if (on) OnSwitchToGiven();
    });
    connect(back, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) OnSwitchBack();
    });

    Group(this, 4151, 8, 70, 580, 186);
    // Two columns of label (126), edit and unit; everything ends 10 pixels
    // inside the group's frame.
    for (const Field& f : kFields) {
        // Turns the grid cell into pixels: the UDP port in row 3, column 1 lands at x = 20 + 282 =
        // 302 and y = 96 + 90 = 186.
        const int x = 20 + f.column * 282, y = 96 + f.row * 30;
        Label(this, f.label, x, y + 1, 126);
        QLineEdit* edit = nullptr;
        if (f.number) {
            edit = BoundsEdit(this, f.edit, x + 130, y, 56);
            Label(this, 0, x + 190, y + 1, 90)->setText(QString::fromStdWString(f.unit));
        } else {
            auto* check = new CEditCheck(this);
            platform::ui::SetControlId(check, f.edit);
            // The address has its row to itself, so its edit spans both columns: 150 + 426 = 576,
            // the same right edge as a text edit in column 1 (432 + 144).
            check->setGeometry(x + 130, y, f.edit == 4129 ? 426 : 144, 22);
            edit = check;
        }
        edit->setMaxLength(f.limit);
        if (f.edit == 4128) edit->setEchoMode(QLineEdit::Password);
    }
    m_btnSet = Button(this, 3031, 416, 266);
    m_btnCancel = Button(this, 3032, 508, 266);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    m_pCtrlIds = kRemembered;
    m_nCtrlIdCount = int(std::size(kRemembered));
}

bool CDlgSetupConSer::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    SetLabel(this, 4147, 13150, L"连接控制");
    SetLabel(this, 4148, 13151, L"切换到指定监控平台服务器");
    SetLabel(this, 4154, 13152, L"切换回原来缺省监控平台服务器");
    SetLabel(this, 4151, 13153, L"信息");
    for (const Field& f : kFields) {
        SetLabel(this, f.label, f.text, f.caption);
        // The cast picks out the number fields; for the other edits it gives null and no range is
        // set.
        if (auto* bounds = dynamic_cast<CEditBounds*>(DlgItem(this, f.edit))) bounds->SetRange(0, 65535);
    }
    for (int id : kTextEdits)
        if (auto* check = dynamic_cast<CEditCheck*>(DlgItem(this, id))) check->SetNotify(this, WM_EDIT_CHECK_REJECTED);
    CheckDlgButton(this, 4148, true);
    // Qt emits toggled only on a change, so when the button was already checked no handler runs;
    // the assignment makes the start value 0 either way.
    m_byControl = 0;
    return true;
}

// The ports and the time limit are taken as text; judging them is left to CheckServerConnect,
// which CheckInput calls on these values.
void CDlgSetupConSer::OnSend() {
    m_values.control = m_byControl;
    m_values.authCode = GetItemText(this, 4149);
    m_values.apn = GetItemText(this, 4126);
    m_values.dialUser = GetItemText(this, 4127);
    m_values.dialPassword = GetItemText(this, 4128);
    m_values.address = GetItemText(this, 4129);
    m_values.tcpPort = GetItemText(this, 4130);
    m_values.udpPort = GetItemText(this, 4131);
    m_values.timeLimit = GetItemText(this, 4135);
    SendCommand(kMessageId);
}

bool CDlgSetupConSer::CheckInput() {
    return PassOrShowRefusal(this, CheckServerConnect(m_values));
}

Json::Value CDlgSetupConSer::BuildParam() { return BuildServerConnectParam(m_values); }

std::wstring CDlgSetupConSer::DescribeParam() { return DescribeServerConnect(m_values); }

void CDlgSetupConSer::EnableControls(bool enable) {
    for (int id : {4148, 4154, 4149, 4126, 4127, 4128, 4129, 4130, 4131, 4135, 3032, 3031}) EnableItem(this, id, enable);
}

intptr_t CDlgSetupConSer::OnEditCheckRejected(intptr_t edit) {
    auto* field = dynamic_cast<CEditCheck*>(platform::ui::WidgetOf(platform::ui::WindowHandle(edit)));
    // The handle comes from a message parameter, so anything that is not a CEditCheck inside this
    // dialog is ignored.
    if (!field || !isAncestorOf(field)) return 0;
    // Each edit keeps one balloon: it is made at the first rejection, found again among the direct
    // children later, and deleted with the edit that is its parent.
    auto* balloon = field->findChild<CEditBalloon*>(QString(), Qt::FindDirectChildrenOnly);
    if (!balloon) balloon = new CEditBalloon(field);
    balloon->ShowError(QString::fromStdWString(LangText(12701)), QString::fromStdWString(LangText(12709)));
    return 0;
}

// Takes just the rejection notice, whose lParam carries the edit's handle, and marks it handled;
// other messages must go on to CBaseDlg.
intptr_t CDlgSetupConSer::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == WM_EDIT_CHECK_REJECTED) {
        *handled = true;
        return OnEditCheckRejected(lParam);
    }
    return CBaseDlg::OnWindowMessage(msg, wParam, lParam, handled);
}
