/*
 * Offers a recording time and three coded lists, and sends them as one recording command. The
 * constructor makes the controls, OnInitDialog gives them texts, codes and limits, and OnSet
 * copies them into m_values before SendCommand. CheckInput, BuildParam and DescribeParam then work
 * on that copy.
 */
#include "termdesk/dialogs/DlgSound.h"

#include <QLabel>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kSeconds = 4282, kCommand = 4283, kSaveFlag = 4256, kRate = 4285;
const LangLabel kLabels[] = {{4286, 13440, L"录音时间"}, {4287, 13441, L"(0~65535秒，0表示一直录音)"},
                             {4288, 13442, L"录音命令"}, {4255, 13443, L"保存标志"},
                             {4289, 13444, L"音频采样率"}};
}  // namespace

CDlgSound::CDlgSound() : CBaseDlg(kTemplateId) {
    Label(this, 4286, 20, 18, 130);
    // Has to be made by BoundsEdit: OnInitDialog casts this control to CEditBounds without a
    // check.
    BoundsEdit(this, kSeconds, 154, 16, 70);
    Label(this, 4287, 230, 18, 300);
    // Pairs of label id and list id, placed 32 units apart, which puts the lists at y 48, 80 and
    // 112.
    const int rows[][2] = {{4288, kCommand}, {4255, kSaveFlag}, {4289, kRate}};
    for (int i = 0; i < 3; ++i) {
        Label(this, rows[i][0], 20, 50 + 32 * i, 130);
        DropList(this, rows[i][1], 154, 48 + 32 * i, 150);
    }
    m_btnSet = Button(this, 3031, 360, 150);
    m_btnCancel = Button(this, 3032, 452, 150);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgSound::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // Five characters are enough for 65535 but also let 99999 through, so the length limit does
    // not replace the range.
    LimitDlgItemText(this, kSeconds, 5);
    SetLangTexts(this, kLabels, int(std::size(kLabels)));
    FillDlgComboCodes(this, kCommand, 0, 1, SoundCommandName);
    FillDlgComboCodes(this, kSaveFlag, 0, 1, SoundSaveFlagName);
    FillDlgComboCodes(this, kRate, 0, 3, SoundSampleRateName);
    static_cast<CEditBounds*>(DlgItem(this, kSeconds))->SetRange(0, 65535);
    // Gives the field a value at the start, since an empty time is refused. By the label beside
    // it, 0 means recording without an end.
    SetDlgItemText(this, kSeconds, L"0");
    return true;
}

void CDlgSound::OnSet() {
    m_values.seconds = GetDlgItemText(this, kSeconds);
    m_values.command = uint8_t(GetDlgComboData(this, kCommand));
    m_values.saveFlag = uint8_t(GetDlgComboData(this, kSaveFlag));
    m_values.sampleRate = uint8_t(GetDlgComboData(this, kRate));
    // Set before SendCommand, so that the run starts with the flag already in place.
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

bool CDlgSound::CheckInput() { return PassOrShowRefusal(this, CheckSound(m_values)); }

Json::Value CDlgSound::BuildParam() { return BuildSoundParam(m_values); }

std::wstring CDlgSound::DescribeParam() { return DescribeSound(m_values); }

void CDlgSound::EnableControls(bool enable) {
    for (int id : {kSeconds, kCommand, kSaveFlag, kRate, 3031, 3032}) EnableItem(this, id, enable);
}
