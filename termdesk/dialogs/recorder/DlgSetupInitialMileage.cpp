/*
 * Sends and shows the mileage as text. OnSet copies the edit to m_strSend, and SetParam passes
 * these digits on without turning them into a number. An answer lands in m_strAnswer, which
 * DescribeParam puts into the edit.
 */
#include "termdesk/dialogs/recorder/DlgSetupInitialMileage.h"

#include "platform/core/Text.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kLabelId = 4387, kHintId = 4389;
}  // namespace

CDlgSetupInitialMileage::CDlgSetupInitialMileage()
    : CRecorderPage(kTemplateId, 62, kReadWord, kRecorderSetInitialMileage, true) {
    Label(this, kLabelId, kLabelX, RowY(0), kFieldX - kLabelX);
    Edit(this, kMileageId, kFieldX, RowY(0) - 1, kFieldWidth, true);
    Label(this, kHintId, kHintX, RowY(0), kButtonX - kHintX);
}

bool CDlgSetupInitialMileage::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    // Eight digits: the range the hint gives, 0 to 99999999.
    LimitItemText(this, kMileageId, 8);
    SetTitle(LangText(20133));
    SetItemText(this, kLabelId, LangText(20106));
    SetItemText(this, kHintId, LangText(20134));
    return true;
}

void CDlgSetupInitialMileage::OnSet() {
    // The copy keeps the request and its description the same even if the edit, which stays
    // enabled, is changed during the command.
    m_strSend = GetItemText(this, kMileageId);
    SendSet();
}

Json::Value CDlgSetupInitialMileage::SetParam() { return RecorderInitialMileageSetParam(m_strSend); }

void CDlgSetupInitialMileage::ReadAnswer(const Json::Value& answer) {
    m_strAnswer = ReadAnswerNumber(answer, "INITMILE");
}

std::wstring CDlgSetupInitialMileage::DescribeParam() {
    // The number is shown in the recorder's units, not converted: 12345 means 1234.5 km.
    if (IsAnswerMode()) SetItemText(this, kMileageId, m_strAnswer);
    return platform::Format(L"%s:%s;\r\n", LangText(20106).c_str(),
                            (IsAnswerMode() ? m_strAnswer : m_strSend).c_str());
}
