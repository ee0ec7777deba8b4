/*
 * Reads and writes a fixed set of terminal parameters, driven by the table from ParamRows(), which
 * gives each row its check box, edit, parameter id and width. The check boxes choose what is
 * queried or set. BuildSetBody checks and packs the edits, and ParseParamReply puts an answer back
 * into them. Both directions go through RunTransparent, which takes its terminals from m_pTree;
 * OnSetToMultiple points m_pTree at a list of its own for the length of one run. Parameter 0x005D
 * differs from the rest, as it is held in two edits.
 */
#include "termdesk/dialogs/DlgParamJt808.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>

#include <climits>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Text.h"
#include "termdesk/controls/CxLongTextButton.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/DlgTree.h"

namespace {
constexpr int kSelectAll = 4377;
constexpr int kAccelEdit = 4378;
// This parameter packs two numbers: the low byte comes from the row's own edit, the next byte from
// kAccelEdit.
constexpr uint32_t kCollision = 0x005D;
const wchar_t* const kAccelError = L"碰撞加速度参数错误,范围0~79";

// The units are matched to ParamRows() by index, so a row that is added or moved there needs the
// same change here.
const wchar_t* const kUnits[kParamRowCount] = {
    L"", L"", L"", L"", L"", L"(千米每小时,km/h)", L"(秒,s)", L"(秒,s)", L"(秒,s)", L"(秒,s)", L"(秒,s)",
    L"(1/10km/h)", L"(秒,s)", L"(单位: 4ms)", L"(侧翻角度,单位1度,默认30)",
};

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
}  // namespace

CDlgParamJt808::CDlgParamJt808() : CTransparentRunDlg(kTemplateId) {
    auto* grid = new QGridLayout(this);
    const ParamRow* rows = ParamRows();
    for (int i = 0; i < kParamRowCount; ++i) {
        grid->addWidget(MakeCheckBox(rows[i].boxId, rows[i].caption), i, 0);
        grid->addWidget(MakeEdit(rows[i].editId), i, 1);
        grid->addWidget(MakeLabel(kUnits[i]), i, 2);
    }
    // The acceleration sits below the table without a check box of its own; it is sent and filled
    // in under the box of 0x005D.
    const int accelRow = kParamRowCount;
    grid->addWidget(MakeLabel(L"碰撞报警参数-碰撞加速度"), accelRow, 0);
    grid->addWidget(MakeEdit(kAccelEdit), accelRow, 1);
    grid->addWidget(MakeLabel(L"(单位0.1g,范围:0-79,默认10)"), accelRow, 2);
    auto* all = MakeCheckBox(kSelectAll, L"全选");
    grid->addWidget(all, accelRow + 1, 0);
    m_btnSet = MakeButton(3031, L"设置参数");
    auto* query = MakeButton(4212, L"获取参数");
    auto* multiple = new CCxLongTextButton(this);
    platform::ui::SetControlId(multiple, 4213);
    multiple->SetText(L"设置到多个");
    auto* next = MakeButton(3033, L"下一个");
    grid->addWidget(m_btnSet, accelRow + 2, 0);
    grid->addWidget(query, accelRow + 2, 1);
    grid->addWidget(multiple, accelRow + 3, 0);
    grid->addWidget(next, accelRow + 3, 1);
    grid->addWidget(m_btnCancel, accelRow + 3, 2);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSetParam(); });
    connect(query, &QAbstractButton::clicked, this, [this] { OnGetParam(); });
    connect(multiple, &QAbstractButton::clicked, this, [this] { OnSetToMultiple(); });
    connect(next, &QAbstractButton::clicked, this, [this] { OnNextVehicle(); });
    connect(all, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
}

bool CDlgParamJt808::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    const struct {
        int id, text;
    } texts[] = {{3031, 11017}, {4212, 11016}, {4213, 11015}, {3033, 11018}};
    for (const auto& t : texts) {
        auto* b = dynamic_cast<CCxButton*>(DlgItem(this, t.id));
        std::wstring text = Text(t.text);
        // An empty language text leaves the caption given in the constructor.
        if (b && !text.empty()) b->SetText(text.c_str());
    }
    // The long button loads the long pictures of the skin folder.
    if (auto* b = dynamic_cast<CCxButton*>(DlgItem(this, 4213))) b->SetSkin();
    if (auto* b = dynamic_cast<CCxButton*>(DlgItem(this, 4212))) b->SetSkin();
    if (auto* b = dynamic_cast<CCxButton*>(DlgItem(this, 3033))) b->SetSkin();
    const ParamRow* rows = ParamRows();
    // Ten characters are enough for 4294967295, the largest value BuildSetBody accepts.
    for (int i = 0; i < kParamRowCount; ++i) LimitDlgItemText(this, rows[i].editId, 10);
    LimitDlgItemText(this, kAccelEdit, 10);
    return true;
}

// The body is built in full and thrown away, so this check applies the same rules and shows the
// same messages as the sending step.
bool CDlgParamJt808::CheckInput() {
    std::vector<uint8_t> body;
    return BuildSetBody(&body);
}

// Only the ids of ticked rows go in, and the edits are not read, so they may be empty or wrong.
// With nothing ticked an empty id list is passed on, whereas BuildSetBody refuses that case.
std::vector<uint8_t> CDlgParamJt808::BuildQueryBody() const {
    std::vector<uint32_t> ids;
    const ParamRow* rows = ParamRows();
    for (int i = 0; i < kParamRowCount; ++i)
        if (IsDlgButtonChecked(this, rows[i].boxId)) ids.push_back(rows[i].paramId);
    return ::BuildParamQueryBody(ids);
}

// Stops at the first bad value, and *body is written only once every ticked row has passed, so a
// refusal leaves the caller's vector as it was.
bool CDlgParamJt808::BuildSetBody(std::vector<uint8_t>* body) {
    std::vector<ParamSetItem> items;
    const ParamRow* rows = ParamRows();
    // Shows the message, moves the focus to the edit at fault and returns false, so that callers
    // can return its result directly.
    auto refuse = [this](int editId, const std::wstring& text) {
        ShowMsgTipEx(text.c_str(), L"", 0);
        if (QWidget* e = DlgItem(this, editId)) e->setFocus();
        return false;
    };
    for (int i = 0; i < kParamRowCount; ++i) {
        const ParamRow& row = rows[i];
        if (!IsDlgButtonChecked(this, row.boxId)) continue;
        int64_t value = 0;
        if (row.paramId == kCollision) {
            int64_t accel = 0, time = 0;
            if (!ParseIntInRange(GetDlgItemText(this, kAccelEdit), 0, 79, &accel)) return refuse(kAccelEdit, kAccelError);
            if (!ParseIntInRange(GetDlgItemText(this, row.editId), 0, 255, &time))
                return refuse(row.editId, platform::Format(L"%s参数错误,范围0~255", row.caption));
            // Acceleration 10 and time 20 give 10 << 8 | 20 = 2580. The limits 79 and 255 keep
            // each number within its own byte.
            value = accel << 8 | time;
        } else if (row.width == 4) {
            // The range spans both signed and unsigned 32-bit numbers, so -1 and 4294967295 are
            // both accepted, and the cast below turns both into 0xFFFFFFFF.
            if (!ParseIntInRange(GetDlgItemText(this, row.editId), INT_MIN, UINT32_MAX, &value))
                return refuse(row.editId, platform::Format(L"%s参数错误,范围%d~%u", row.caption, INT_MIN, UINT32_MAX));
        } else if (!ParseIntInRange(GetDlgItemText(this, row.editId), -32768, 65535, &value)) {
            // Any width other than 4 ends up here and is held to the signed and unsigned 16-bit
            // ranges together.
            return refuse(row.editId, platform::Format(L"%s参数错误,范围-32768~65535", row.caption));
        }
        items.push_back({row.paramId, row.width, uint32_t(value)});
    }
    if (items.empty()) {
        ShowMsgTipEx(Text(11019).c_str(), L"", 0);
        return false;
    }
    *body = BuildParamSetBody(items);
    return true;
}

// Items whose id is not in the table are skipped. The edits are shared by all terminals, so when
// several answer, a later answer overwrites the values of an earlier one.
void CDlgParamJt808::ParseParamReply(const uint8_t* data, int length) {
    const ParamRow* rows = ParamRows();
    // The leading :: is needed, since the member of the same name would otherwise hide the free
    // function.
    for (const ParamReplyItem& item : ::ParseParamReply(data, length)) {
        const std::wstring text = ParamValueToText(item.value.data(), 0, int(item.value.size()));
        for (int i = 0; i < kParamRowCount; ++i) {
            if (rows[i].paramId != item.paramId) continue;
            if (item.paramId == kCollision) {
                // The two collision edits are filled only while their box is ticked; other rows
                // are filled whatever their box says. The break leaves only the search for this
                // item, and the next item is still handled.
                if (!IsDlgButtonChecked(this, rows[i].boxId)) break;
                const uint32_t v = uint32_t(ParseWtoi(text).clamped);
                // Undoes the packing of BuildSetBody: 2580 gives 2580 & 0xFF = 20 for the time and
                // 2580 >> 8 = 10 for the acceleration.
                SetDlgItemText(this, rows[i].editId, std::to_wstring(v & 0xFF));
                SetDlgItemText(this, kAccelEdit, std::to_wstring((v >> 8) & 0xFF));
            } else {
                SetDlgItemText(this, rows[i].editId, text);
            }
            break;
        }
    }
}

// The body is rebuilt from the controls for each terminal, so a step sends what the dialog holds
// at that moment.
bool CDlgParamJt808::SetParamsOnTarget(const std::string& dev) {
    std::vector<uint8_t> body;
    // A refused input ends the step without a row (the message was shown).
    if (!BuildSetBody(&body)) return false;
    int result = CallTransparent(dev, kKindSet, body);
    AddRowFor(dev, result == 0 ? 0 : 22);
    return result == 0;
}

bool CDlgParamJt808::QueryParamsOfTarget(const std::string& dev) {
    int result = CallTransparent(dev, kKindQuery, BuildQueryBody());
    // The reply is read only after a call that returned 0; after a failure the edits keep their
    // values.
    if (result == 0) ParseParamReply(LastReply().data, LastReply().nLength);
    AddRowFor(dev, result == 0 ? 0 : 22);
    return result == 0;
}

void CDlgParamJt808::OnSetParam() {
    if (!m_pTree) return;
    // The input is checked once before the run, so a refusal is shown once.
    if (!CheckInput()) return;
    m_bExpectAnswer = false;
    // The step's result is dropped here, so a failed terminal gets its row but does not report
    // back to the run.
    RunTransparent([this](const std::string& dev) { SetParamsOnTarget(dev); });
}

void CDlgParamJt808::OnGetParam() {
    if (!m_pTree) return;
    m_bExpectAnswer = true;
    RunTransparent([this](const std::string& dev) { QueryParamsOfTarget(dev); });
}

void CDlgParamJt808::OnSetToMultiple() {
    // The input is checked before the device choice, so the user does not pick terminals for
    // values that are then refused.
    if (!CheckInput()) return;
    std::vector<std::string> chosen;
    if (!SelectMultiDevices(&chosen)) return;
    if (chosen.empty()) {
        ShowMsgTipEx(Text(12812).c_str(), L"", 0);
        return;
    }
    m_bExpectAnswer = false;
    struct ChosenTargets : CTargetSource {
        std::vector<std::string> devices;
        std::vector<std::string> GetCheckedDevices() override { return devices; }
    } source;
    source.devices = chosen;
    CTargetSource* tree = m_pTree;
    // RunTransparent takes its terminals from m_pTree, so the chosen ones are offered through it.
    // The source lives on this stack frame, so the old pointer has to be back before the method
    // returns.
    m_pTree = &source;
    // The dialog may be destroyed during the run. QPointer then turns null, and the restore is
    // skipped instead of writing to a deleted object.
    QPointer<CDlgParamJt808> self(this);
    RunTransparent([this](const std::string& dev) { SetParamsOnTarget(dev); });
    if (self) m_pTree = tree;
}

void CDlgParamJt808::OnNextVehicle() {
    // The cast gives null when m_pTree is null or is not a CDlgTree, as with the source
    // OnSetToMultiple puts there, and the method then does nothing.
    auto* tree = dynamic_cast<CDlgTree*>(m_pTree);
    if (!tree || !tree->GetTreeCtrl()) return;
    platform::ui::TreeItem current = tree->RememberedItem();
    if (!current) return;
    platform::ui::TreeItem next = tree->FindNextVehicleItem(current);
    // Past the last vehicle the search starts again at the top.
    platform::ui::TreeItem top = tree->GetTreeCtrl()->GetRootItem();
    if (!next && top) next = tree->FindNextVehicleItem(top);
    // If the second search finds no vehicle either, the selection stays as it is.
    if (next) tree->SelectSingleItem(next);
}

// Copies the state of 4377 to every row, so clearing it unticks them all. Setting with all rows
// ticked needs a valid number in each edit.
void CDlgParamJt808::OnSelectAll() {
    const bool on = IsDlgButtonChecked(this, kSelectAll);
    const ParamRow* rows = ParamRows();
    for (int i = 0; i < kParamRowCount; ++i) CheckDlgButton(this, rows[i].boxId, on);
}
