/*
 * Sends a route chosen from the map, with its id, attributes and period, to the terminals.
 * OnPickRoute stores the points and the mark id, and OnSetRoute copies the remaining controls into
 * members before SendCommand. CheckInput turns the id text into the number that BuildParam sends
 * and asks before a route too long for one command is cut. BuildParam records how many points were
 * dropped, and DescribeParam reports them.
 */
#include "termdesk/dialogs/DlgSetupThread.h"

#include <QDateEdit>
#include <QLabel>
#include <QTimeEdit>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Text.h"
#include "platform/core/Time.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/CxLongTextButton.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/dialogs/area/AreaSetupDlg.h"
#include "termdesk/dialogs/area/DlgThreadSelect.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// The attribute boxes (the area dialogs' boxes of bits 0 and 2-5) with their texts.
const struct {
    // Pairs each box with its language text for ApplyTexts; the bit values are listed in the next
    // table.
    int id;
    int text;
} kAttrBoxes[] = {{3005, 12401}, {3008, 12402}, {3010, 12403}, {3007, 12405}, {3009, 12404}};
// The description names the set bits in the order 0, 2, 3, 4, 5.
const struct {
    uint16_t bit;
    int text;
} kAttrTexts[] = {{1, 12401}, {4, 12403}, {8, 12402}, {16, 12405}, {32, 12404}};

// Texts of the cut route (a command holds fewer points than the route).
constexpr int kTextLeftOut = 12871;   // "Points left out"
constexpr int kTextSendCut = 12872;   // "Send the route without them?"

// Places a date edit and a time edit side by side. Their two ids are later passed together to
// GetDlgPickerDateTime, which reads them as one moment.
void Picker(QWidget* dlg, int dateId, int timeId, int x, int y) {
    auto* date = new QDateEdit(QDate::currentDate(), dlg);
    auto* time = new QTimeEdit(QTime::currentTime(), dlg);
    platform::ui::SetControlId(date, dateId);
    platform::ui::SetControlId(time, timeId);
    date->setGeometry(x, y, 110, 22);
    time->setGeometry(x + 116, y, 90, 22);
}
}  // namespace

CDlgSetupThread::CDlgSetupThread() : CBaseDlg(kTemplateId) {
    Group(this, 4001, 8, 4, 580, 106);
    Check(this, 3005, 20, 26, 270);
    Check(this, 3010, 20, 52, 270);
    Check(this, 3008, 300, 52, 270);
    Check(this, 3007, 20, 78, 270);
    Check(this, 3009, 300, 78, 270);
    Group(this, 3029, 8, 116, 580, 124);
    Label(this, 4002, 20, 140, 80);
    Edit(this, 4003, 105, 138, 120, true);
    Label(this, 4028, 230, 140, 60)->hide();  // "(0~255)" stays hidden
    Label(this, 4004, 240, 140, 110);
    m_btnPick = new CCxLongTextButton(this);
    platform::ui::SetControlId(m_btnPick, 4000);
    m_btnPick->setGeometry(355, 136, 220, 26);
    Label(this, 3026, 20, 176, 80);
    Picker(this, 3019, 4012, 105, 174);
    Label(this, 4029, 20, 208, 80);
    Picker(this, 3020, 4013, 105, 206);
    m_btnSet = Button(this, 3031, 400, 248);
    m_btnCancel = Button(this, 3032, 492, 248);
    QObject::connect(m_btnPick, &QAbstractButton::clicked, this, [this] { OnPickRoute(); });
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSetRoute(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgSetupThread::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    SetDlgItemText(this, 4003, m_strRouteId);
    // Ten characters hold the largest id, 4294967295, but also larger numbers such as 9999999999,
    // which CheckInput refuses.
    LimitDlgItemText(this, 4003, 10);
    ApplyTexts();
    m_btnPick->SetSkin();
    // A count of zero stands for no route chosen; CheckInput refuses to send until OnPickRoute has
    // brought points.
    m_points.count = 0;
    SetDlgPickersToday(this, 3019, 4012, 3020, 4013);
    return true;
}

void CDlgSetupThread::ApplyTexts() {
    SetItemText(this, 4001, LangText(12400));
    for (const auto& b : kAttrBoxes) SetItemText(this, b.id, LangText(b.text));
    SetItemText(this, 3029, LangText(12406));
    SetItemText(this, 4002, LangText(12000));
    SetItemText(this, 4004, LangText(12407));
    SetItemText(this, 4028, L"(0~255)");
    // This prompt stays on the button until OnPickRoute replaces it with the name of the chosen
    // mark.
    m_btnPick->SetText(LangText(12407).c_str());
    SetItemText(this, 3026, LangText(12408));
    SetItemText(this, 4029, LangText(12409));
}

void CDlgSetupThread::EnableControls(bool enable) {
    for (int id : {3005, 3010, 3008, 3007, 3009, 4000, 3032, 3031}) EnableItem(this, id, enable);
}

uint16_t CDlgSetupThread::ComputeRouteAttr() const { return uint16_t(CheckedAttrBits(this)); }

void CDlgSetupThread::OnPickRoute() {
    CDlgThreadSelect picker;
    // The picker opens with the current route; the members change only after IDOK, so a cancelled
    // pick keeps it.
    picker.SetResult(m_points, m_nMarkId);
    if (picker.DoModal() != IDOK) return;
    m_points = picker.GetResult();
    m_nMarkId = picker.ChosenMarkId();
    // Mark id 0 stands for no mark, in which case the button keeps its text.
    if (m_nMarkId != 0) m_btnPick->SetText(CVMgrMyMapInfomation::GetInstance()->GetMarkerName(m_nMarkId).c_str());
}

void CDlgSetupThread::OnSetRoute() {
    // All controls are read before SendCommand, because the check, the body and the description
    // use the members.
    m_strRouteId = GetDlgItemText(this, 4003);
    m_nAttr = ComputeRouteAttr();
    GetDlgPickerDateTime(this, 3019, 4012, &m_tmBegin);
    GetDlgPickerDateTime(this, 3020, 4013, &m_tmEnd);
    SendCommand(kMessageId);
}

bool CDlgSetupThread::CheckInput() {
    const WtoiResult id = ParseWtoi(m_strRouteId);
    // Route ids are 32-bit unsigned on the wire: a longer number is refused
    // rather than sent cut.
    if (m_strRouteId.empty() || id.value > 4294967295LL) {
        ShowFieldTip(LangText(12001));
        return false;
    }
    if (m_points.count == 0) {
        ShowMsgTipEx(LangText(12704).c_str(), L"", 0);
        return false;
    }
    // Only -1, the begin earlier than the end, passes; equal times are refused too.
    if (CompareSystemTime(&m_tmBegin, &m_tmEnd) != -1) {
        ShowMsgTipEx(LangText(12411).c_str(), L"", 0);
        return false;
    }
    // The limit depends on the same region flag that BuildParam hands to BuildRouteBody, so the
    // question and the cut follow one setting.
    const int limit = RoutePointLimit(CurrentAreaRegionFlags().xinJiang);
    const int total = int(m_points.points.size());
    if (total > limit) {
        // The question names the surplus first: with a limit of 100 and 130 points it shows 30
        // (130 > 100).
        const std::wstring ask = platform::Format(L"%s: %d (%d > %d)\r\n%s", LangText(kTextLeftOut).c_str(),
                                                  total - limit, total, limit, LangText(kTextSendCut).c_str());
        // Any reply other than 1 stops the sending and leaves the route as it is.
        if (ShowMsgTipEx(ask.c_str(), L"", 1) != 1) return false;
    }
    // Stored only after all checks have passed. The signed member holds the 32 bits of the id, so
    // 4294967295 is kept as -1.
    m_nRouteId = int(uint32_t(id.value));
    return true;
}

Json::Value CDlgSetupThread::BuildParam() {
    // Reset for each body, so that a count from an earlier route cannot reach the description.
    // DescribeParam relies on BuildParam having run first.
    m_nDropped = 0;
    return BuildRouteBody(m_nRouteId, m_nAttr, m_tmBegin, m_tmEnd, m_points, CurrentAreaRegionFlags().xinJiang,
                          &m_nDropped);
}

std::wstring CDlgSetupThread::DescribeParam() {
    std::wstring attr;
    // The table's order sets the order of the names: an attribute of 5 (bits 1 and 4) gives text
    // 12401, then 12403.
    for (const auto& t : kAttrTexts)
        if (m_nAttr & t.bit) AddStringStatus(attr, LangText(t.text), L",");
    std::wstring text = platform::Format(
        L"%s:%s;\r\n%s:%d;\r\n%s:%s;\r\n%s:%s;\r\n%s:%s;\r\n", LangText(12400).c_str(), attr.c_str(),
        LangText(12001).c_str(), m_nRouteId, LangText(12509).c_str(),
        CVMgrMyMapInfomation::GetInstance()->GetMarkerName(m_nMarkId).c_str(), LangText(12408).c_str(),
        FormatSystemTime(m_tmBegin).c_str(), LangText(12409).c_str(), FormatSystemTime(m_tmEnd).c_str());
    // The line about points left out appears only if the last body was cut.
    if (m_nDropped > 0) text += platform::Format(L"%s:%d;\r\n", LangText(kTextLeftOut).c_str(), m_nDropped);
    return text;
}
