/*
 * Collects a media id and a delete flag and sends them as one command. OnSet copies both controls
 * into m_values before SendCommand, since the check, the parameters and the description read that
 * copy.
 */
#include "termdesk/dialogs/DlgSingleMediaUpload.h"

#include <QLabel>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kMediaId = 4322, kDelete = 4277;
const LangLabel kLabels[] = {{4282, 14000, L"多媒体ID"}, {4281, 13455, L"删除标志"}};
}  // namespace

CDlgSingleMediaUpload::CDlgSingleMediaUpload() : CBaseDlg(kTemplateId) {
    Label(this, 4282, 20, 16, 80);
    Edit(this, kMediaId, 104, 14, 150, true);
    Label(this, 0, 260, 16, 120)->setText("(1~999999999)");
    Label(this, 4281, 20, 48, 80);
    DropList(this, kDelete, 104, 46, 150);
    m_btnSet = Button(this, 3031, 200, 84);
    m_btnCancel = Button(this, 3032, 292, 84);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgSingleMediaUpload::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    SetLangTexts(this, kLabels, int(std::size(kLabels)));
    // The list holds the codes 0 and 1, and OnSet reads the chosen code back through
    // GetDlgComboData.
    FillDlgComboCodes(this, kDelete, 0, 1, MediaDeleteFlagName);
    DlgItem(this, kMediaId)->setFocus();
    return false;
}

void CDlgSingleMediaUpload::OnSet() {
    // The id stays text, so the check sees what was typed. Cut to 32 bits, 4294967297 would come
    // out as 1.
    m_values.mediaId = GetDlgItemText(this, kMediaId);
    m_values.deleteFlag = uint8_t(GetDlgComboData(this, kDelete));
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

bool CDlgSingleMediaUpload::CheckInput() {
    // The input check comes before the question, so the user is not asked to confirm a deletion
    // for an id that is then refused. A declined question makes the whole check fail.
    if (!PassOrShowRefusal(this, CheckSingleMediaUpload(m_values))) return false;
    return ConfirmMediaDelete(m_values.deleteFlag);
}

Json::Value CDlgSingleMediaUpload::BuildParam() { return BuildSingleMediaUploadParam(m_values); }

std::wstring CDlgSingleMediaUpload::DescribeParam() { return DescribeSingleMediaUpload(m_values); }

void CDlgSingleMediaUpload::EnableControls(bool enable) {
    for (int id : {kMediaId, kDelete, 3031, 3032}) EnableItem(this, id, enable);
}
