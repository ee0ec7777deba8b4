/*
 * Sends and shows a single number. OnSet brings the edit into range and copies it to m_strSend,
 * from which SetParam and DescribeParam work; an answer goes to m_strAnswer instead, and
 * DescribeParam also writes it back into the edit.
 */
#include "termdesk/dialogs/recorder/DlgFeature.h"

#include <QLabel>

#include "platform/core/Text.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kLabelId = 4240, kHintId = 4243;
}  // namespace

CDlgFeature::CDlgFeature() : CRecorderPage(kTemplateId, 62, kReadWord, kRecorderSetCoefficient, false) {
    Label(this, kLabelId, kLabelX, RowY(0), kFieldX - kLabelX);
    m_editCoefficient = BoundsEdit(this, kCoefficientId, kFieldX, RowY(0) - 1, kFieldWidth);
    Label(this, kHintId, kHintX, RowY(0), kButtonX - kHintX)->setText("(0~16777215)");
    // Bound to the edit, not to the page: a focused edit also finishes its
    // editing while the dialog is being destroyed, after the page's part is gone.
    QObject::connect(m_editCoefficient, &QLineEdit::editingFinished, m_editCoefficient,
                     [edit = m_editCoefficient] { ClampEditNumber(edit, 0, kMaxCoefficient); });
}

bool CDlgFeature::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    // The largest value, 16777215, has eight digits, but so has 99999999: the length limit alone
    // does not keep the range, so the clamping is needed too.
    LimitItemText(this, kCoefficientId, 8);
    m_editCoefficient->SetRange(0, kMaxCoefficient);
    m_editCoefficient->setText("0");
    SetItemText(this, kLabelId, LangText(13425));
    SetTitle(LangText(13425));
    return true;
}

void CDlgFeature::OnSet() {
    // Set may come while the edit still has the focus and has not finished its editing. The clamp
    // must precede the copy: a typed 20000000 is then sent as 16777215.
    ClampEditNumber(m_editCoefficient, 0, kMaxCoefficient);
    m_strSend = GetItemText(this, kCoefficientId);
    SendSet();
}

Json::Value CDlgFeature::SetParam() { return RecorderFeatureSetParam(TextToInt(m_strSend)); }

void CDlgFeature::ReadAnswer(const Json::Value& answer) { m_strAnswer = ReadAnswerNumber(answer, "FEA"); }

std::wstring CDlgFeature::DescribeParam() {
    if (IsAnswerMode()) SetItemText(this, kCoefficientId, m_strAnswer);
    return platform::Format(L"%s:%s;\r\n", LangText(13425).c_str(),
                            (IsAnswerMode() ? m_strAnswer : m_strSend).c_str());
}
