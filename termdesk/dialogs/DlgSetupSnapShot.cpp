/*
 * Collects the settings of an immediate picture or video command and sends them to the terminals.
 * OnSet copies the controls into m_values and starts the command; CheckInput, BuildParam and
 * DescribeParam then work from that copy. The configuration flag read in OnInitDialog adds a third
 * save flag, whose choice switches the channel and the resolution off.
 */
#include "termdesk/dialogs/DlgSetupSnapShot.h"

#include <QLabel>
#include <QComboBox>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/theme/DrawHelpers.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kChannel = 4247, kSaveFlag = 4256, kResolution = 4258;
// The edits in value order: id, bounds, characters, initial text.
const struct {
    // Row order is binding: OnSet pairs row i with entry i of its own list of value fields, so a
    // row added or moved here must be matched there.
    int id;
    int minimum, maximum, chars;
    const wchar_t* initial;
} kEdits[] = {{4247, 1, 255, 3, L"1"},   {4249, 0, 65535, 5, L"0"}, {4251, 0, 65535, 5, L"0"}, {4260, 1, 10, 2, L"1"},
              {4263, 0, 255, 3, L"0"},   {4265, 0, 127, 3, L"0"},   {4271, 0, 127, 3, L"0"},   {4274, 0, 255, 3, L"0"}};
const LangLabel kLabels[] = {
    {4254, 11004, L"设置"},       {4246, 13450, L"通道"},
    {4398, 13477, L"(1~255)"},    {4248, 13465, L"拍摄命令"},
    {4252, 13466, L"(0~65535,0表示停止拍摄，65535表示录像，其他表示拍摄张数)"},
    {4250, 13467, L"拍摄间隔"},   {4253, 13468, L"(0~65535秒)"},
    {4268, 13475, L"属性"},       {4255, 13443, L"保存标志"},
    {4257, 13469, L"分辨率"},     {4259, 13470, L"图像质量"},
    {4261, 13476, L"(1~10,1表示质量损失最小，10表示压缩比最大)"},
    {4262, 13471, L"亮度"},       {4264, 13472, L"对比度"},
    {4270, 13473, L"饱和度"},     {4273, 13474, L"色度"}};
}  // namespace

// Places the controls from small tables; the language labels and the list entries follow in
// OnInitDialog.
CDlgSetupSnapShot::CDlgSetupSnapShot() : CBaseDlg(kTemplateId) {
    Group(this, 4254, 8, 4, 664, 106);
    const struct {
        int label, edit, hint, y;
    } settings[] = {{4246, 4247, 4398, 28}, {4248, 4249, 4252, 54}, {4250, 4251, 4253, 80}};
    for (const auto& s : settings) {
        Label(this, s.label, 20, s.y + 2, 100);
        BoundsEdit(this, s.edit, 124, s.y, 60);
        Label(this, s.hint, 190, s.y + 2, 476);
    }
    Group(this, 4268, 8, 116, 664, 148);
    Label(this, 4255, 20, 142, 100);
    DropList(this, kSaveFlag, 124, 140, 150);
    Label(this, 4257, 340, 142, 100);
    DropList(this, kResolution, 444, 140, 150);
    Label(this, 4259, 20, 172, 100);
    BoundsEdit(this, 4260, 124, 170, 60);
    Label(this, 4261, 190, 172, 476);
    const struct {
        int label, edit, hint, x, y;
        const char* range;
    } pairs[] = {{4262, 4263, 4266, 20, 202, "(0~255）"},  {4264, 4265, 4267, 340, 202, "(0~127）"},
                 {4270, 4271, 4272, 20, 232, "(0~127）"},  {4273, 4274, 4275, 340, 232, "(0~255）"}};
    // Edit and hint stand at fixed offsets from the label: for x = 340 the edit lands at 444, in
    // line with the resolution list above it.
    for (const auto& p : pairs) {
        Label(this, p.label, p.x, p.y + 2, 100);
        BoundsEdit(this, p.edit, p.x + 104, p.y, 60);
        Label(this, p.hint, p.x + 170, p.y + 2, 120)->setText(p.range);
    }
    m_btnSet = Button(this, 3031, 480, 274);
    m_btnCancel = Button(this, 3032, 572, 274);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    QObject::connect(qobject_cast<QComboBox*>(DlgItem(this, kSaveFlag)), &QComboBox::currentIndexChanged, this,
                     [this] { OnSaveFlagChange(); });
}

bool CDlgSetupSnapShot::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // Must be read before the save-flag list is filled, since it decides between two and three
    // entries.
    m_bXinJiang = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_XinJiang) != 0;
    for (const auto& e : kEdits) LimitDlgItemText(this, e.id, e.chars);
    SetLangTexts(this, kLabels, int(std::size(kLabels)));
    auto* save = qobject_cast<QComboBox*>(DlgItem(this, kSaveFlag));
    {
        // The first item added to an empty combo box changes its current index, which would run
        // OnSaveFlagChange in the middle of the setup. The block ends with this scope.
        QSignalBlocker quiet(save);
        for (int flag = 0; flag < (m_bXinJiang ? 3 : 2); ++flag) ComboInsertItem(save, SnapSaveFlagName(flag), flag);
        save->setCurrentIndex(0);
    }
    auto* resolution = qobject_cast<QComboBox*>(DlgItem(this, kResolution));
    // The codes start at 1, so list index 0 stands for code 1; OnSet therefore reads the item data
    // and not the index.
    for (int code = 1; code <= 8; ++code) ComboInsertItem(resolution, SnapResolutionName(code), code);
    resolution->setCurrentIndex(0);
    for (const auto& e : kEdits) {
        // The cast is unchecked: each id in kEdits needs a CEditBounds control made by the
        // constructor.
        static_cast<CEditBounds*>(DlgItem(this, e.id))->SetRange(e.minimum, e.maximum);
        SetDlgItemText(this, e.id, e.initial);
    }
    return true;
}

// Without the configuration flag the list has no third entry, so there is nothing to switch.
void CDlgSetupSnapShot::OnSaveFlagChange() {
    if (!m_bXinJiang) return;
    auto* save = qobject_cast<QComboBox*>(DlgItem(this, kSaveFlag));
    // The entries were inserted in flag order from 0, so index 2 is flag 2, face capture.
    const bool face = save && save->currentIndex() == 2;
    // Any other choice switches both controls on again. OnSet reads them even while they are off.
    EnableItem(this, kChannel, !face);
    EnableItem(this, kResolution, !face);
}

void CDlgSetupSnapShot::OnSet() {
    std::wstring* texts[] = {&m_values.channel,    &m_values.command,    &m_values.interval,   &m_values.quality,
                             &m_values.brightness, &m_values.contrast,   &m_values.saturation, &m_values.chroma};
    // Copies each edit into the value field at the same position, so row 3, edit 4260, goes to
    // quality.
    for (size_t i = 0; i < std::size(kEdits); ++i) *texts[i] = GetDlgItemText(this, kEdits[i].id);
    m_values.saveFlag = uint8_t(GetDlgComboData(this, kSaveFlag));
    m_values.resolution = uint8_t(GetDlgComboData(this, kResolution));
    // Set before SendCommand, so that the command starts with no answer expected.
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

// Judges the copy in m_values and not the controls, so OnSet has to fill it first.
bool CDlgSetupSnapShot::CheckInput() { return PassOrShowRefusal(this, CheckSnapShot(m_values, m_bXinJiang)); }

Json::Value CDlgSetupSnapShot::BuildParam() { return BuildSnapShotParam(m_values); }

std::wstring CDlgSetupSnapShot::DescribeParam() { return DescribeSnapShot(m_values); }

void CDlgSetupSnapShot::EnableControls(bool enable) {
    // Everything is switched first and the face-capture rule is applied last; in the other order
    // these loops would switch the channel and the resolution back on.
    for (const auto& e : kEdits) EnableItem(this, e.id, enable);
    for (int id : {kSaveFlag, kResolution, 3031, 3032}) EnableItem(this, id, enable);
    // Face capture keeps the channel and the resolution off.
    if (enable) OnSaveFlagChange();
}
