/*
 * Builds the search form in code, turns a press of the get button into one command and its answers
 * into list rows. OnGet copies the controls into m_values before SendCommand, and CheckInput,
 * BuildParam and DescribeParam read that copy, so a later edit of the controls does not alter
 * them. Answers pass from OnDeviceAnswer to ParseAnswer, which adds rows to the list but replaces
 * m_strAnswer, the text DescribeParam includes. The list can then be exported through its
 * right-click menu.
 */
#include "termdesk/dialogs/DlgMediaSearch.h"

#include <QLabel>
#include <QMenu>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "basekit/model/ExportData.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/ListExport.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kChannel = 4290, kType = 4271, kEvent = 4272, kList = 4299;
const LangLabel kLabels[] = {{4297, 13450, L"通道ID"},   {4298, 13451, L"多媒体类型"}, {4279, 13452, L"事件项编码"},
                             {4280, 13453, L"开始时间"}, {4029, 12409, L"结束时间"},   {4209, 13449, L"查询结果"},
                             {4300, 13454, L"查询信息"}};
// Answer list columns: title text and width.
const struct {
    int text;
    int width;
} kColumns[] = {{11010, 80}, {14000, 80}, {13450, 160}, {13451, 160}, {13452, 160}, {13431, 160}};

// The function-local static is built on first use and shared by all dialogs of this class, so a
// runner set once serves each of them.
CDlgMediaSearch::MenuRunner& Runner() {
    static CDlgMediaSearch::MenuRunner runner;
    return runner;
}
}  // namespace

// The runner stays until the next call replaces it, so whatever it captures must live that long.
void CDlgMediaSearch::SetMenuRunner(MenuRunner runner) { Runner() = std::move(runner); }

CDlgMediaSearch::CDlgMediaSearch() : CBaseDlg(kTemplateId) {
    Group(this, 4300, 8, 4, 684, 96);
    Label(this, 4297, 20, 30, 60);
    BoundsEdit(this, kChannel, 84, 28, 50);
    // This label has id 0 and no entry in kLabels, so its text is set here and not by
    // SetLangTexts.
    Label(this, 0, 138, 30, 60)->setText("(0~255)");
    Label(this, 4298, 206, 30, 84);
    DropList(this, kType, 294, 28, 130);
    Label(this, 4279, 436, 30, 84);
    DropList(this, kEvent, 524, 28, 156);
    Label(this, 4280, 20, 64, 60);
    Pickers(this, 4293, 4294, 84, 62);
    Label(this, 4029, 300, 64, 60);
    Pickers(this, 3020, 4013, 364, 62);
    m_btnQuery = Button(this, 4212, 590, 60, 90);
    Group(this, 4209, 8, 106, 684, 300);
    m_listAnswer = new CXListCtrl(this);
    platform::ui::SetControlId(m_listAnswer, kList);
    m_listAnswer->setGeometry(16, 128, 668, 270);
    // Qt emits customContextMenuRequested only under this policy; without it the export menu would
    // not open.
    m_listAnswer->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_listAnswer, &QWidget::customContextMenuRequested, this, [this] { OnListRightClick(); });
    m_btnCancel = Button(this, 3032, 600, 414, 80);
    QObject::connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnGet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgMediaSearch::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    LimitDlgItemText(this, kChannel, 3);
    SetLangTexts(this, kLabels, int(std::size(kLabels)));
    FillDlgComboCodes(this, kType, 0, 2, MediaTypeName);
    FillDlgComboCodes(this, kEvent, 0, 3, MediaEventName);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        m_listAnswer->InsertColumnEx(c, LangText(kColumns[c].text).c_str(), 2, kColumns[c].width);
    SetDlgPickerFormats(this, 4293, 4294);
    SetDlgPickerFormats(this, 3020, 4013);
    // The cast is unchecked, so control 4290 has to remain a CEditBounds.
    static_cast<CEditBounds*>(DlgItem(this, kChannel))->SetRange(0, 255);
    SetDlgItemText(this, kChannel, L"1");
    return true;
}

void CDlgMediaSearch::OnGet() {
    // The list is emptied once per press and not per answer, so the rows of several terminals can
    // gather in it.
    m_listAnswer->DeleteAllItems();
    m_values.channel = GetDlgItemText(this, kChannel);
    m_values.mediaType = uint8_t(GetDlgComboData(this, kType));
    m_values.eventCode = uint8_t(GetDlgComboData(this, kEvent));
    GetDlgPickerDateTime(this, 4293, 4294, &m_values.begin);
    GetDlgPickerDateTime(this, 3020, 4013, &m_values.end);
    m_bExpectAnswer = true;
    SendCommand(kMsgId);
}

bool CDlgMediaSearch::CheckInput() { return PassOrShowRefusal(this, CheckMediaSearch(m_values)); }

Json::Value CDlgMediaSearch::BuildParam() { return BuildMediaSearchParam(m_values); }

void CDlgMediaSearch::OnDeviceAnswer(const CommandContext*) { ParseAnswer(ReplyText().c_str(), this); }

void CDlgMediaSearch::ParseAnswer(const char* body, CDlgMediaSearch* dialog) {
    MediaSearchAnswer answer;
    ParseMediaSearchAnswer(body, &answer);
    dialog->m_strAnswer = std::move(answer.text);
    CXListCtrl* list = dialog->m_listAnswer;
    // Each answer is inserted from index 0, which pushes earlier rows down: after an answer with
    // rows A and B, a second one with row C leaves C, A, B.
    for (size_t i = 0; i < answer.rows.size(); ++i) {
        // The cells are written to the row InsertItem returns, not to the index that was asked
        // for.
        const int row = list->InsertItem(int(i), L"");
        for (size_t c = 0; c < answer.rows[i].size(); ++c) list->SetItemText(row, int(c), answer.rows[i][c]);
    }
}

std::wstring CDlgMediaSearch::DescribeParam() { return DescribeMediaSearch(m_values, m_strAnswer); }

void CDlgMediaSearch::OnListRightClick() {
    QMenu menu(this);
    QAction* exportItem = menu.addAction(QString::fromStdWString(LangText(11028)));
    exportItem->setData(ID_EXPORT);
    exportItem->setEnabled(m_listAnswer->GetItemCount() > 0);
    int command = 0;
    // A runner takes the place of the real menu. Otherwise exec blocks until the menu closes and
    // gives null when it is dismissed, so command stays 0 and nothing happens.
    if (Runner()) {
        command = Runner()(&menu);
    } else if (QAction* chosen = menu.exec(platform::ui::CursorPos())) {
        command = chosen->data().toInt();
    }
    // A runner can return ID_EXPORT although the item is disabled, so the state is tested again to
    // keep an empty list from being exported.
    if (command == ID_EXPORT && exportItem->isEnabled()) OnExport();
}

void CDlgMediaSearch::OnExport() {
    CExportData exporter;
    // The answer list has no hidden data or state columns: all six go out.
    ExportListCtrl(exporter, m_listAnswer, LangText(13454), ExportColumns::All);
}

void CDlgMediaSearch::EnableControls(bool enable) {
    // The list is not among these ids, so its rows and its menu are not switched off along with
    // the search controls.
    for (int id : {kChannel, kType, kEvent, 4293, 4294, 3020, 4013, 4212, 3032}) EnableItem(this, id, enable);
}
