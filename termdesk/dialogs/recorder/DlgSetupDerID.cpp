/*
 * Sends and shows a driver code and a licence number as a pair. OnSet copies both edits into
 * members, and CheckInput, SetParam and DescribeParam then work on these copies, not on the edits.
 * Answers have their own two members, so reading from the recorder does not overwrite what was
 * last taken for a Set.
 */
#include "termdesk/dialogs/recorder/DlgSetupDerID.h"

#include <QLabel>

#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kDriverLabel = 4223, kDriverHint = 4243, kLicenceLabel = 4225, kLicenceHint = 4244;
}  // namespace

CDlgSetupDerID::CDlgSetupDerID() : CRecorderPage(kTemplateId, 92, kReadWord, kRecorderSetDriver, false) {
    Label(this, kDriverLabel, kLabelX, RowY(0), kFieldX - kLabelX);
    m_editDriver = BoundsEdit(this, kDriverId, kFieldX, RowY(0) - 1, kFieldWidth);
    Label(this, kDriverHint, kHintX, RowY(0), kButtonX - kHintX)->setText("(0~16777215)");
    Label(this, kLicenceLabel, kLabelX, RowY(1), kFieldX - kLabelX);
    Edit(this, kLicenceId, kFieldX, RowY(1) - 1, kFieldWidth);
    Label(this, kLicenceHint, kHintX, RowY(1), kButtonX - kHintX);
    // Bound to the edit, not to the page: a focused edit also finishes its
    // editing while the dialog is being destroyed, after the page's part is gone.
    QObject::connect(m_editDriver, &QLineEdit::editingFinished, m_editDriver,
                     [edit = m_editDriver] { ClampEditNumber(edit, 0, kMaxDriverCode); });
}

bool CDlgSetupDerID::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    // The name of the driver word; the fixed caption without a language text.
    const std::wstring title = LangText(13301);
    SetTitle(title.empty() ? L"设置驾驶员代码、驾驶证号码" : title);
    // Eight digits are enough for 16777215 but also let 99999999 through, so the range is still
    // enforced by clamping.
    LimitItemText(this, kDriverId, 8);
    m_editDriver->SetRange(0, kMaxDriverCode);
    m_editDriver->setText("0");
    LimitItemText(this, kLicenceId, kLicenceLength);
    SetItemText(this, kDriverLabel, LangText(13426));
    SetItemText(this, kLicenceLabel, LangText(13427));
    SetItemText(this, kLicenceHint, LangText(13428));
    return true;
}

void CDlgSetupDerID::OnSet() {
    // An empty edit skips the clamp, so that the copy below stays empty and CheckInput can refuse
    // it.
    if (!m_editDriver->text().isEmpty()) ClampEditNumber(m_editDriver, 0, kMaxDriverCode);
    m_strDriver = GetItemText(this, kDriverId);
    m_strLicence = GetItemText(this, kLicenceId);
    SendSet();
}

bool CDlgSetupDerID::CheckInput() {
    // The check concerns only the texts of a Set; an answer may leave either field empty.
    if (IsAnswerMode()) return true;
    // The table refers to the member texts without copying them and is used only within this call.
    const struct {
        const std::wstring& text;
        int label;
        int edit;
    } fields[] = {{m_strDriver, 13426, kDriverId}, {m_strLicence, 13427, kLicenceId}};
    // Stops at the first empty field in table order. With both empty, the tip names the driver
    // code and the focus goes to its edit; the licence number comes up only at the next try.
    for (const auto& f : fields) {
        if (!f.text.empty()) continue;
        ShowFieldTip(LangText(f.label));
        if (QWidget* edit = platform::ui::GetDlgItem(this, f.edit)) edit->setFocus();
        return false;
    }
    return true;
}

Json::Value CDlgSetupDerID::SetParam() { return RecorderDriverSetParam(TextToInt(m_strDriver), m_strLicence); }

// Both texts go together, so that a new answer is never shown beside half of an old one.
void CDlgSetupDerID::ClearAnswer() {
    m_strDriverAnswer.clear();
    m_strLicenceAnswer.clear();
}

void CDlgSetupDerID::ReadAnswer(const Json::Value& answer) {
    m_strDriverAnswer = ReadAnswerNumber(answer, "GDI");
    m_strLicenceAnswer = JsonGetCString(answer, "GCP");
}

std::wstring CDlgSetupDerID::DescribeParam() {
    // Describing an answer also shows it: the edits take the answered values, replacing what was
    // typed.
    if (IsAnswerMode()) {
        SetItemText(this, kDriverId, m_strDriverAnswer);
        SetItemText(this, kLicenceId, m_strLicenceAnswer);
    }
    // One flag picks the source for both values, so a line never mixes a sent code with an
    // answered licence number.
    const bool answered = IsAnswerMode();
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13426).c_str(),
                            (answered ? m_strDriverAnswer : m_strDriver).c_str(), LangText(13427).c_str(),
                            (answered ? m_strLicenceAnswer : m_strLicence).c_str());
}
