/*
 * Builds the upgrade form from one table in which an entry's index fixes its edit id, label id and
 * text number, and in OnSend the value it fills. A press of 3031 copies the edits into m_values
 * and then calls SendCommand. CheckInput, BuildParam and DescribeParam read that copy, not the
 * controls, so the copying has to come first.
 */
#include "termdesk/dialogs/DlgSetupUpGrade.h"

#include <QLabel>
#include <QLineEdit>

#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// 4128 must stay out of this list: it is the password edit, entry 3 of kFields (4125 + 3).
const int kRemembered[] = {4125, 4126, 4127, 4129, 4130, 4131, 4132, 4133, 4134, 4135};

// Edits 4125-4135 with labels 4136-4146 (texts 12900-12910), in table order.
const struct Field {
    const wchar_t* caption;
    int limit;  // 0: none
    bool number;
    int row;
    int column;
} kFields[] = {
    {L"URL地址", 300, false, 0, 0},   {L"拨号点名称", 20, false, 1, 0}, {L"拨号用户名", 20, false, 1, 1},
    {L"拨号密码", 0, false, 2, 0},    {L"地址", 300, false, 2, 1},      {L"TCP端口", 5, true, 3, 0},
    {L"UDP端口", 5, true, 3, 1},      {L"制造商ID", 10, false, 4, 0},   {L"硬件版本", 20, false, 4, 1},
    {L"软件版本", 30, false, 5, 0},   {L"时限", 5, true, 5, 1},
};
// Ids and text numbers run in step with the table. Entry 5, the TCP port, gets edit 4130, label
// 4141 and text 12905, so an entry inserted in the middle shifts the ids of those after it.
constexpr int kFirstEdit = 4125;
constexpr int kFirstLabel = 4136;
constexpr int kFirstText = 12900;
}  // namespace

CDlgSetupUpGrade::CDlgSetupUpGrade() : CBaseDlg(kTemplateId) {
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const auto& f = kFields[i];
        const int x = 12 + f.column * 290, y = 10 + f.row * 30;
        Label(this, kFirstLabel + i, x, y + 1, 120);
        QLineEdit* edit = f.number ? BoundsEdit(this, kFirstEdit + i, x + 124, y, 60)
                                   : Edit(this, kFirstEdit + i, x + 124, y, i == 0 ? 446 : 150);
        // A limit of 0 leaves the edit's own maximum in place, because setMaxLength(0) would let
        // nothing be typed.
        if (f.limit > 0) edit->setMaxLength(f.limit);
        if (f.number) Label(this, 0, x + 190, y + 1, 90)->setText(i == 10 ? "(0~65535)min" : "(0~65535)");
        if (kFirstEdit + i == 4128) edit->setEchoMode(QLineEdit::Password);
    }
    m_btnSet = Button(this, 3031, 416, 196);
    m_btnCancel = Button(this, 3032, 508, 196);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    // The base class gets a bare pointer, which stays valid because kRemembered has static
    // storage.
    m_pCtrlIds = kRemembered;
    m_nCtrlIdCount = int(std::size(kRemembered));
}

bool CDlgSetupUpGrade::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const std::wstring text = LangText(kFirstText + i);
        // The caption in the table stands in when the language text is empty.
        SetItemText(this, kFirstLabel + i, text.empty() ? kFields[i].caption : text);
        // The cast picks out the number edits by type; for an edit of another type it gives null
        // and no range is set.
        if (auto* bounds = dynamic_cast<CEditBounds*>(DlgItem(this, kFirstEdit + i))) bounds->SetRange(0, 65535);
    }
    return true;
}

void CDlgSetupUpGrade::OnSend() {
    // Must list the values in the order of kFields. All are wstring, so a swapped pair would
    // compile and send one field's text as another's.
    std::wstring* fields[] = {&m_values.url,         &m_values.apn,     &m_values.dialUser,
                              &m_values.dialPassword, &m_values.address, &m_values.tcpPort,
                              &m_values.udpPort,     &m_values.makerId, &m_values.hardwareVersion,
                              &m_values.firmwareVersion, &m_values.timeLimit};
    for (int i = 0; i < int(std::size(fields)); ++i) *fields[i] = GetItemText(this, kFirstEdit + i);
    SendCommand(kMessageId);
}

bool CDlgSetupUpGrade::CheckInput() {
    return PassOrShowRefusal(this, CheckWirelessUpgrade(m_values));
}

Json::Value CDlgSetupUpGrade::BuildParam() { return BuildWirelessUpgradeParam(m_values); }

std::wstring CDlgSetupUpGrade::DescribeParam() { return DescribeWirelessUpgrade(m_values); }

void CDlgSetupUpGrade::EnableControls(bool enable) {
    EnableItem(this, 3032, enable);
    EnableItem(this, 3031, enable);
    // Runs over the whole id range, so it covers the password edit that kRemembered leaves out.
    for (int id = 4125; id <= 4135; ++id) EnableItem(this, id, enable);
}
