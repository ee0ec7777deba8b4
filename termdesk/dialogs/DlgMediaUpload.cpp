/*
 * Collects a media selection and a delete flag and sends them as one upload command. OnSet copies
 * the controls into m_values and then calls SendCommand; CheckInput, BuildParam and DescribeParam
 * work from that copy, so the values checked, sent and described are the same.
 */
#include "termdesk/dialogs/DlgMediaUpload.h"

#include <QLabel>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kChannel = 4247, kType = 4271, kEvent = 4272, kDelete = 4277;
const LangLabel kLabels[] = {{4246, 13450, L"通道ID"},   {4278, 13451, L"多媒体类型"}, {4279, 13452, L"事件编码"},
                             {4280, 13453, L"开始时间"}, {4029, 12409, L"结束时间"},   {4281, 13455, L"删除标志"}};
}  // namespace

CDlgMediaUpload::CDlgMediaUpload() : CBaseDlg(kTemplateId) {
    Label(this, 4246, 20, 16, 70);
    BoundsEdit(this, kChannel, 94, 14, 50);
    // The range hint has id 0 and is not in kLabels, so it keeps this fixed text.
    Label(this, 0, 148, 16, 60)->setText("(0~255)");
    Label(this, 4278, 300, 16, 80);
    DropList(this, kType, 384, 14, 190);
    Label(this, 4279, 20, 48, 70);
    DropList(this, kEvent, 94, 46, 190);
    Label(this, 4281, 300, 48, 80);
    DropList(this, kDelete, 384, 46, 190);
    Label(this, 4280, 20, 80, 70);
    Pickers(this, 4273, 4274, 94, 78);
    Label(this, 4029, 20, 112, 70);
    Pickers(this, 4275, 4276, 94, 110);
    m_btnSet = Button(this, 3031, 400, 148);
    m_btnCancel = Button(this, 3032, 492, 148);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgMediaUpload::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    LimitDlgItemText(this, kChannel, 3);
    SetLangTexts(this, kLabels, int(std::size(kLabels)));
    FillDlgComboCodes(this, kType, 0, 2, MediaTypeName);
    FillDlgComboCodes(this, kEvent, 0, 3, MediaEventName);
    FillDlgComboCodes(this, kDelete, 0, 1, MediaDeleteFlagName);
    SetDlgPickerFormats(this, 4273, 4274);
    SetDlgPickerFormats(this, 4275, 4276);
    // The time halves are set to the two ends of the day because a span must begin before it ends;
    // two equal times would be refused.
    SetDlgPickerDayStart(this, 4274);
    SetDlgPickerDayEnd(this, 4276);
    // The cast is unchecked and relies on control 4247 being a CEditBounds.
    static_cast<CEditBounds*>(DlgItem(this, kChannel))->SetRange(0, 255);
    SetDlgItemText(this, kChannel, L"1");
    return true;
}

void CDlgMediaUpload::OnSet() {
    m_values.span.channel = GetDlgItemText(this, kChannel);
    m_values.span.mediaType = uint8_t(GetDlgComboData(this, kType));
    m_values.span.eventCode = uint8_t(GetDlgComboData(this, kEvent));
    m_values.deleteFlag = uint8_t(GetDlgComboData(this, kDelete));
    GetDlgPickerDateTime(this, 4273, 4274, &m_values.span.begin);
    GetDlgPickerDateTime(this, 4275, 4276, &m_values.span.end);
    // The flag is set before SendCommand, so that the command starts with it.
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

bool CDlgMediaUpload::CheckInput() {
    // The values are checked before the user is asked, so nobody confirms a deletion for a command
    // that is then refused.
    if (!PassOrShowRefusal(this, CheckMediaUpload(m_values))) return false;
    // The outcome of the question is the result of the check, so a false here stops the command
    // just as a refused value does.
    return ConfirmMediaDelete(m_values.deleteFlag);
}

Json::Value CDlgMediaUpload::BuildParam() { return BuildMediaUploadParam(m_values); }

std::wstring CDlgMediaUpload::DescribeParam() { return DescribeMediaUpload(m_values); }

void CDlgMediaUpload::EnableControls(bool enable) {
    for (int id : {kChannel, kType, kEvent, kDelete, 4273, 4274, 4275, 4276, 3031, 3032}) EnableItem(this, id, enable);
}
