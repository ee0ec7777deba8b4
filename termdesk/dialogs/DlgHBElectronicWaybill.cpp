/*
 * Collects the input for setting or querying a regional record and turns it into one command. A
 * press of set or query first copies the controls into members, then sets m_bQuery and
 * m_bExpectAnswer, and calls SendCommand last. CheckInput, BuildParam and DescribeParam choose
 * their branch by m_bQuery and work from those copies, so a handler that sends before filling them
 * would use the values of an earlier press. The record kind decides the layout and the query that
 * is built, which lets a derived dialog reuse the query half as it is.
 */
#include "termdesk/dialogs/DlgHBElectronicWaybill.h"

#include <QLabel>
#include <QRadioButton>

#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"

using namespace cmdform;

namespace {
constexpr int kRecordId = 4360;
constexpr int kQueryIds = 4361;
// The position gives the operation number: ReadOperation returns index + 1, so 4376 at index 2
// reads as 3.
const int kOperations[] = {4374, 4375, 4376};  // add, delete, clear
// OnSet pairs these rows by index with its list of target strings, so both must keep the same
// order.
const RegionalTextField kWaybillFields[] = {
    {4362, L"工地名称"}, {4363, L"卸区名称"}, {4364, L"路线描述"}, {4365, L"核准证编号"}, {4366, L"工程名称"}};
// Must equal the number of rows above and of the targets in OnSet, since it bounds the loops over
// both.
constexpr int kWaybillFieldCount = 5;
}  // namespace

CDlgHBElectronicWaybill::CDlgHBElectronicWaybill() : CDlgHBElectronicWaybill(kTemplateId, RegionalRecordKind::Waybill) {}

CDlgHBElectronicWaybill::CDlgHBElectronicWaybill(int templateId, RegionalRecordKind kind)
    : CBaseDlg(templateId), m_kind(kind) {
    // The other kind gets neither pickers nor text fields here; its derived constructor adds its
    // own edits with MakeTextFields. Its set group is 90 lower for want of those rows.
    const bool waybill = kind == RegionalRecordKind::Waybill;
    const int setHeight = waybill ? 246 : 156;
    Group(this, 0, 8, 4, 584, setHeight)->SetText(waybill ? "电子运单设置参数" : "驾驶员身份信息设置参数");
    Label(this, 0, 20, 30, 60)->setText("ID");
    Edit(this, kRecordId, 94, 28, 120);
    const wchar_t* names[] = {L"新增", L"删除", L"清空"};
    for (int i = 0; i < 3; ++i) Radio(this, kOperations[i], 240 + 80 * i, 29, 76)->setText(QString::fromWCharArray(names[i]));
    if (waybill) {
        Label(this, 0, 20, 60, 70)->setText("开始时间");
        Pickers(this, 4377, 4378, 94, 58);
        Label(this, 0, 300, 60, 70)->setText("结束时间");
        Pickers(this, 4379, 4380, 374, 58);
        MakeTextFields(kWaybillFields, kWaybillFieldCount, 90);
    }
    m_btnSet = Button(this, 4000, 492, setHeight - 32);
    // The query part hangs below the set group: q is 258 for a waybill (246 + 12) and 168 for the
    // other kind (156 + 12).
    const int q = setHeight + 12;
    Group(this, 0, 8, q, 584, 86)->SetText(waybill ? "电子运单查询参数" : "驾驶员身份信息查询参数");
    Label(this, 0, 20, q + 26, 60)->setText("ID");
    Edit(this, kQueryIds, 94, q + 24, 380);
    Label(this, 0, 94, q + 52, 480)->setText("(ID号为空查询全部,多个ID使用分号(';')分割)");
    m_btnQuery = Button(this, 4001, 492, q + 24);
    m_btnCancel = Button(this, 3032, 492, q + 96);
    Button(this, 4213, 8, q + 96, 120)->hide();
    // OnSet is virtual and is looked up at the click, so an override in a derived dialog runs
    // although the connection is made in this constructor.
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnQuery(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

// Even indexes go to the left column and odd ones to the right, with 30 between rows. With y = 90,
// field 4 lands at x = 20, row 90 + 30 * 2 = 150, and its edit starts at x = 94.
void CDlgHBElectronicWaybill::MakeTextFields(const RegionalTextField* fields, int count, int y) {
    for (int i = 0; i < count; ++i) {
        const int x = i % 2 == 0 ? 20 : 300;
        const int row = y + 30 * (i / 2);
        Label(this, 0, x, row + 2, 72)->setText(QString::fromWCharArray(fields[i].label));
        Edit(this, fields[i].id, x + 74, row, 194);
    }
}

bool CDlgHBElectronicWaybill::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    CheckDlgButton(this, kOperations[0], true);
    // The four pickers exist in the waybill layout alone. Formats come before the times because
    // the day-start and day-end helpers look at a picker's displayed sections to decide whether
    // its date changes too.
    if (m_kind == RegionalRecordKind::Waybill) {
        SetDlgPickerFormats(this, 4377, 4378);
        SetDlgPickerFormats(this, 4379, 4380);
        SetDlgPickerDayStart(this, 4378);
        SetDlgPickerDayEnd(this, 4380);
    }
    return true;
}

int CDlgHBElectronicWaybill::ReadOperation() const {
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(this, kOperations[i])) return i + 1;
    return 1;
}

void CDlgHBElectronicWaybill::OnSet() {
    m_values.recordId = GetDlgItemText(this, kRecordId);
    m_values.operation = ReadOperation();
    GetDlgPickerDateTime(this, 4377, 4378, &m_values.start);
    GetDlgPickerDateTime(this, 4379, 4380, &m_values.end);
    // Targets in the order of kWaybillFields: 4362 fills siteName and 4366 fills project.
    std::wstring* texts[] = {&m_values.siteName, &m_values.unloadingArea, &m_values.route, &m_values.certificate,
                             &m_values.project};
    for (int i = 0; i < kWaybillFieldCount; ++i) *texts[i] = GetDlgItemText(this, kWaybillFields[i].id);
    m_bQuery = false;
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

void CDlgHBElectronicWaybill::OnQuery() {
    // The ids are kept as typed; BuildParam splits them into numbers, while DescribeParam shows
    // this text.
    m_strQueryIds = GetDlgItemText(this, kQueryIds);
    m_bQuery = true;
    m_bExpectAnswer = true;
    SendCommand(kMsgId);
}

// Stops at the first refusal, so one tip appears at a time and it names the field concerned. An
// empty record id passes; "2147483648" is one above the limit and is refused.
bool CDlgHBElectronicWaybill::CheckRecordAndTexts(const std::wstring& recordId, const RegionalTextField* fields, int count) {
    if (!recordId.empty() && !IsDecimalInRange(recordId, 0, 2147483647))
        return PassOrShowRefusal(this, InputRefusal{L"ID" + BodyText(12702) + L"0~2147483647", kRecordId});
    for (int i = 0; i < count; ++i) {
        if (!FitsGbk(GetDlgItemText(this, fields[i].id)))
            return PassOrShowRefusal(this, InputRefusal{fields[i].label + BodyText(12703), fields[i].id});
    }
    return true;
}

bool CDlgHBElectronicWaybill::CheckInput() {
    if (m_bQuery) return true;
    // The short circuit keeps the second check from showing another tip after the first has
    // refused.
    return PassOrShowRefusal(this, CheckWaybillSet(m_values)) &&
           CheckRecordAndTexts(m_values.recordId, kWaybillFields, kWaybillFieldCount);
}

Json::Value CDlgHBElectronicWaybill::BuildParam() {
    if (!m_bQuery) return BuildWaybillSetParam(m_values);
    std::vector<int> ids;
    SplitTextToInts(m_strQueryIds.c_str(), L';', &ids);
    return BuildRegionalQueryParam(m_kind, ids);
}

std::wstring CDlgHBElectronicWaybill::DescribeParam() {
    return m_bQuery ? DescribeRegionalQuery(m_strQueryIds) : DescribeWaybillSet(m_values);
}

void CDlgHBElectronicWaybill::EnableControls(bool enable) {
    for (int id : {4000, 3032, 4001, 4374, 4375, 4376}) EnableItem(this, id, enable);
    // This range also covers the query edit 4361, so both halves of the dialog are switched
    // together.
    for (int id = 4360; id <= 4366; ++id) EnableItem(this, id, enable);
    for (int id = 4377; id <= 4380; ++id) EnableItem(this, id, enable);
}
