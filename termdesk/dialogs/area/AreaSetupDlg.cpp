/*
 * Lays out a form for sending areas and turns its fields into one command body per picked item.
 * The constructor builds the controls, and OnInitDialog later fills in texts, limits and start
 * values and fits the layout to the region flags. OnPickItems lets the derived dialog collect
 * items, then OnSetArea copies the fields into members and starts the send. CheckInput, BuildParam
 * and DescribeParam work mainly from that copy, so edits made after Set do not alter the packets
 * or their description. Each packet's attribute word is kept in m_vecSentAttr, and OnReplyPacket
 * notes which item the next description is about.
 */
#include "termdesk/dialogs/area/AreaSetupDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

#include <cwchar>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Text.h"
#include "platform/core/Time.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/CxLongTextButton.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// Setting-kind radios in value order with their texts.
const struct {
    int id;
    int text;
    const wchar_t* caption;
} kKinds[] = {{3002, 12501, L"更新区域"}, {3003, 12502, L"追加区域"}, {3004, 12503, L"修改区域"}};
// Attribute boxes (bits 0-7) with their texts and captions.
const struct {
    int text;
    const wchar_t* caption;
} kBits[8] = {{12401, L"根据时间"},           {12309, L"限速"},
              {12506, L"进区域报警给驾驶员"}, {12505, L"进区域报警给平台"},
              {12508, L"出区域报警给驾驶员"}, {12507, L"出区域报警给平台"},
              {12515, L"南纬"},               {12616, L"西经"}};
// The two variant groups' controls.
constexpr int kBanGroup[] = {3013, 3035, 3037, 3024, 4352, 4354, 4356, 4355, 4353, 4014};
// Both lists name the frame, captions and inputs of a group together, since
// ShowAreaVariantControls shows or hides each control by itself. A control added to a group must
// be listed here too, or it stays visible when its group is hidden.
constexpr int kTypeGroup[] = {3036, 3038, 4373, 3039, 4374};

constexpr int kWidth = 640;
// Where a bit's box stands: bits 0, 1, 6 and 7 in the first row, the four
// alarms in two rows of two (their captions are long).
const struct {
    int column, row;
} kBitPlace[8] = {{0, 0}, {1, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}, {2, 0}, {3, 0}};
constexpr int kRow = 28;

// Leaves the caption set in MakeControls in place when the language table has no text for the
// number.
void SetTextIfAny(QWidget* dlg, int control, int text) {
    std::wstring t = LangText(text);
    if (!t.empty()) SetItemText(dlg, control, t);
}

QDateEdit* DatePicker(QWidget* dlg, int id, int x, int y) {
    auto* picker = new QDateEdit(dlg);
    picker->setCalendarPopup(true);
    platform::ui::SetControlId(picker, id);
    picker->setGeometry(x, y, 110, 22);
    return picker;
}

QTimeEdit* TimePicker(QWidget* dlg, int id, int x, int y) {
    auto* picker = new QTimeEdit(dlg);
    platform::ui::SetControlId(picker, id);
    picker->setGeometry(x, y, 84, 22);
    return picker;
}

QLabel* Caption(QWidget* dlg, int id, int x, int y, int w, const wchar_t* text) {
    QLabel* label = Label(dlg, id, x, y + 2, w);
    label->setText(QString::fromWCharArray(text));
    return label;
}

std::wstring TimeText(const SYSTEMTIME& t) { return FormatSystemTime(t); }
}  // namespace

// Box b of kBitBoxes gives bit b: with only 3005 (bit 0) and 3010 (bit 2) ticked the result is 1 +
// 4 = 5.
int CheckedAttrBits(const QWidget* dialog) {
    int bits = 0;
    for (int b = 0; b < 8; ++b)
        if (IsDlgButtonChecked(dialog, CAreaSetupDlg::kBitBoxes[b])) bits |= 1 << b;
    return bits;
}

// Texts from the language table wait for OnInitDialog, because ApplyTexts is virtual and a call
// from here would not reach a derived override. m_bWithSetupKind must be set before MakeControls,
// which lays out the form by it.
CAreaSetupDlg::CAreaSetupDlg(int templateId, int msgId, bool withSetupKind, bool withRadius,
                             const wchar_t* pickCaption)
    : CBaseDlg(templateId), m_nCommand(msgId), m_bWithSetupKind(withSetupKind) {
    m_bPerPacket = true;
    MakeControls(withRadius, pickCaption);
}

CAreaSetupDlg::~CAreaSetupDlg() = default;

// Stacks the blocks from top to bottom with y as the running position, so a change in one block's
// height moves all that follows.
void CAreaSetupDlg::MakeControls(bool withRadius, const wchar_t* pickCaption) {
    int y = 4;
    if (m_bWithSetupKind) {
        Group(this, 3033, 8, y, kWidth - 16, 50);
        SetItemText(this, 3033, L"设置属性");
        for (int k = 0; k < 3; ++k) {
            QRadioButton* radio = Radio(this, kKinds[k].id, 24 + 150 * k, y + 22, 140);
            radio->setText(QString::fromWCharArray(kKinds[k].caption));
            // k is captured by value, since the loop variable is gone by the time of a click. The
            // stored 0 to 2 is also the index into kKinds that DescribeParam uses.
            QObject::connect(radio, &QAbstractButton::clicked, this, [this, k] { m_bySetupKind = uint8_t(k); });
        }
        y += 56;
    }
    // Attributes: two rows of four boxes, then the ban and overspeed-control boxes.
    Group(this, 3030, 8, y, kWidth - 16, 22 + 4 * kRow);
    SetItemText(this, 3030, L"区域属性");
    for (int b = 0; b < 8; ++b) {
        const int column = kBitPlace[b].column, row = kBitPlace[b].row;
        // The first row holds four boxes at a pitch of 150, the alarm rows two double-width ones.
        // Bit 3 stands at x 24 + 150 * 2 = 324 and ends at 620, inside the frame's right edge at
        // 632.
        const int width = row == 0 ? 146 : 296;
        CGuiCheckBox* box = Check(this, kBitBoxes[b], 24 + 150 * column, y + 22 + kRow * row, width);
        box->setText(QString::fromWCharArray(kBits[b].caption));
    }
    // This box and the overspeed-control box share the fourth row and both start hidden; the
    // region flags decide during OnInitDialog which of them appears.
    CGuiCheckBox* ban = Check(this, kTransportBanId, 24, y + 22 + 3 * kRow, 240);
    ban->setText(QStringLiteral("禁运(山区公路禁行)"));
    ban->hide();
    QObject::connect(ban, &QAbstractButton::clicked, this, [this] { OnTransportBan(); });
    CGuiCheckBox* control = Check(this, kOverspeedControlId, 324, y + 22 + 3 * kRow, 240);
    control->setText(QStringLiteral("超速管制开启"));
    control->hide();
    // The frame is 22 + 4 * 28 = 134 high, so advancing by 140 leaves a gap of 6 pixels.
    y += 28 + 4 * kRow;

    // The area item.
    const int itemTop = y;
    int row = y + 22;
    Caption(this, 3021, 20, row, 104, L"区域ID");
    BoundsEdit(this, kAreaIdId, 126, row, 100);
    Caption(this, 3022, 236, row, 56, L"区域中心");
    m_btnPick = new CCxLongTextButton(this);
    platform::ui::SetControlId(m_btnPick, kPickId);
    m_btnPick->setGeometry(292, row - 1, 200, 24);
    m_btnPick->SetText(pickCaption);
    QObject::connect(m_btnPick, &QAbstractButton::clicked, this, [this] { OnPickItems(); });
    m_pProgress = Label(this, kProgressId, 500, row + 2, kWidth - 16 - 500);
    m_pProgress->setAlignment(Qt::AlignCenter);
    row += kRow + 2;
    if (withRadius) {
        // Only reserves the row and remembers its y; the derived form reads it through RadiusRow
        // and places its own controls there.
        m_nRadiusRow = row;
        row += kRow + 2;
    }
    Caption(this, 3026, 20, row, 104, L"开始时间");
    DatePicker(this, 3019, 126, row);
    TimePicker(this, 4012, 240, row);
    // The right half ends 10 pixels inside the group's frame.
    Caption(this, 4010, 334, row, 86, L"结束时间");
    DatePicker(this, 3020, 424, row);
    TimePicker(this, 4013, 538, row);
    row += kRow + 2;
    Caption(this, 3027, 20, row, 104, L"最高速度");
    BoundsEdit(this, kMaxSpeedId, 126, row, 100);
    Caption(this, 4008, 230, row, 60, L"(km/h)");
    Caption(this, 3028, 334, row, 86, L"持续时间");
    BoundsEdit(this, kOverspeedId, 424, row, 100);
    Caption(this, 4011, 528, row, 60, L"(秒)");
    row += kRow + 2;
    // The frame comes after its contents because its height depends on the rows used: 116 without
    // the radius row (22 + 3 * 30 + 4) and 146 with it.
    Group(this, 3029, 8, itemTop, kWidth - 16, row - itemTop + 4);
    SetItemText(this, 3029, L"区域项");
    y = row + 10;

    // The regional groups, side by side.
    const int half = (kWidth - 24) / 2;
    Group(this, 3035, 8, y, half, 84);
    SetItemText(this, 3035, L"山区公路禁行信息");
    Caption(this, 3037, 20, y + 22, 80, L"行车速度");
    Edit(this, kDrivingSpeedId, 102, y + 22, 80, true);
    Caption(this, 4352, 186, y + 22, 50, L"(km/h)");
    Caption(this, 4354, 238, y + 22, 70, L"");
    Caption(this, 4356, 20, y + 50, 80, L"行车时间");
    Edit(this, kDrivingTimeId, 102, y + 50, 80, true);
    Caption(this, 4353, 186, y + 50, 50, L"(秒)");
    Caption(this, 4014, 238, y + 50, 70, L"");
    const int right = 16 + half;
    Group(this, 3036, right, y, half, 84);
    SetItemText(this, 3036, L"区域类型和卸载类型");
    Caption(this, 3038, right + 12, y + 22, 80, L"区域类型");
    QComboBox* type = DropList(this, kAreaTypeId, right + 94, y + 22, half - 106);
    // Entries are added in code order without item data, because ReadAttrInputs takes the combo
    // index itself as the code. Sorting or inserting entries would change the attribute word.
    for (int k = 0; k <= 6; ++k) type->addItem(QString::fromStdWString(AreaKindName(k)));
    Caption(this, 3039, right + 12, y + 50, 80, L"卸载类型");
    QComboBox* unload = DropList(this, kUnloadTypeId, right + 94, y + 50, half - 106);
    for (int k = 0; k <= 3; ++k) unload->addItem(QString::fromStdWString(UnloadKindName(k)));
    // PlaceButtons measures from this value, so it must be stored before the call below.
    m_nGroupsTop = y;

    m_btnSet = Button(this, 3031, kWidth - 200, y);
    m_btnCancel = Button(this, 3032, kWidth - 108, y);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSetArea(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    PlaceButtons(true);
}

// The variant controls are settled after the texts and start values, and the overspeed-control box
// is moved last.
bool CAreaSetupDlg::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    m_btnPick->SetSkin();
    ApplyTexts();
    if (m_bWithSetupKind) CheckDlgButton(this, kKinds[0].id, true);
    // Set together with the first radio so that the stored kind and the visible choice start in
    // step.
    m_bySetupKind = 0;
    for (int id : {kAreaIdId, kOverspeedId, kMaxSpeedId})
        if (auto* edit = dynamic_cast<CEditBounds*>(DlgItem(this, id))) edit->SetRange(0, 255);
    LimitDlgItemText(this, kAreaIdId, 10);
    LimitDlgItemText(this, kMaxSpeedId, 3);
    LimitDlgItemText(this, kOverspeedId, 3);
    // These members begin as "0", so a new form opens with zeros and the empty-text refusals in
    // CheckInput apply once a field has been cleared.
    SetDlgItemText(this, kAreaIdId, m_strAreaId);
    SetDlgItemText(this, kMaxSpeedId, m_strMaxSpeed);
    SetDlgItemText(this, kOverspeedId, m_strOverspeed);
    SetDlgPickersToday(this, 3019, 4012, 3020, 4013);
    for (int id : {kAreaTypeId, kUnloadTypeId})
        if (auto* combo = qobject_cast<QComboBox*>(DlgItem(this, id))) combo->setCurrentIndex(0);
    ShowAreaVariantControls();
    if (CurrentAreaRegionFlags().xinJiang) {
        // The overspeed-control box takes the transport-ban box's place.
        int dx = 0, dy = 0;
        // Both boxes were laid out in the same row, at x 324 and x 24, so the shift is 300 pixels
        // to the left and none vertically.
        GetDlgItemOffset(this, kOverspeedControlId, kTransportBanId, &dx, &dy);
        MoveControls(this, &kOverspeedControlId, 1, dx, dy);
        DlgItem(this, kOverspeedControlId)->show();
        DlgItem(this, kTransportBanId)->hide();
    }
    return true;
}

void CAreaSetupDlg::ApplyTexts() {
    if (m_bWithSetupKind) {
        SetTextIfAny(this, 3033, 12500);
        for (const auto& k : kKinds) SetTextIfAny(this, k.id, k.text);
    }
    SetTextIfAny(this, 3030, 12504);
    for (int b = 0; b < 8; ++b) SetTextIfAny(this, kBitBoxes[b], kBits[b].text);
    // This caption is fixed and does not come from the language table.
    SetItemText(this, kOverspeedControlId, L"超速管制开启");
    SetTextIfAny(this, 3029, 12406);
    SetTextIfAny(this, 3021, 12001);
    SetTextIfAny(this, 3022, 12509);
    SetTextIfAny(this, 3026, 12408);
    SetTextIfAny(this, 4010, 12409);
    SetTextIfAny(this, 3027, 12512);
    SetTextIfAny(this, 3028, 12307);
    SetTextIfAny(this, 4011, 12513);
    const std::wstring pick = LangText(12514);
    // Replaces the caption given to the constructor. OnPickItems later overwrites it with the
    // picker's summary, so calling ApplyTexts again would drop that summary.
    if (!pick.empty()) m_btnPick->SetText(pick.c_str());
}

// The xinJiang flag overrides the other two and hides both groups. Otherwise scrapyard and chuan
// count independently, so one group, both or none may show, and the buttons stay below as soon as
// either does.
void CAreaSetupDlg::ShowAreaVariantControls() {
    const AreaRegionFlags flags = CurrentAreaRegionFlags();
    const bool type = !flags.xinJiang && flags.scrapyard;
    const bool ban = !flags.xinJiang && flags.chuan;
    for (int id : kTypeGroup)
        if (QWidget* w = DlgItem(this, id)) w->setVisible(type);
    for (int id : kBanGroup)
        if (QWidget* w = DlgItem(this, id)) w->setVisible(ban);
    PlaceButtons(type || ban);
}

// Moves the buttons by the difference from where Set stands now, so repeated calls with the same
// argument change nothing. The 92 is a group's height of 84 plus a gap of 8. Cancel can take the
// same shift because both buttons were created at one y, and the form's height follows them.
void CAreaSetupDlg::PlaceButtons(bool belowGroups) {
    // Without a regional group the buttons close up under the area item.
    const int y = m_nGroupsTop + (belowGroups ? 92 : 0);
    const int buttons[] = {3031, 3032};
    MoveControls(this, buttons, 2, 0, y - m_btnSet->y());
    resize(kWidth, y + 34);
}

AreaAttrInputs CAreaSetupDlg::ReadAttrInputs() const {
    AreaAttrInputs in;
    in.checkedBits = CheckedAttrBits(this);
    in.fenceLevel = m_nFenceLevel;
    in.overspeedControl = IsDlgButtonChecked(this, kOverspeedControlId);
    in.transportBan = IsDlgButtonChecked(this, kTransportBanId);
    // A combo without a selection has index -1, which is counted as code 0.
    if (auto* combo = qobject_cast<QComboBox*>(DlgItem(this, kAreaTypeId))) in.areaType = std::max(0, combo->currentIndex());
    if (auto* combo = qobject_cast<QComboBox*>(DlgItem(this, kUnloadTypeId)))
        in.unloadType = std::max(0, combo->currentIndex());
    return in;
}

// The leading :: is required: inside the class the member of the same name hides the free function
// that does the work.
uint16_t CAreaSetupDlg::ComputeAreaAttr() const { return ::ComputeAreaAttr(ReadAttrInputs(), CurrentAreaRegionFlags()); }

// The area and unload types are locked while the ban is ticked. Their selections are kept, and
// ReadAttrInputs still passes them on beside the ban flag.
void CAreaSetupDlg::OnTransportBan() {
    const bool ticked = IsDlgButtonChecked(this, kTransportBanId);
    EnableItem(this, kAreaTypeId, !ticked);
    EnableItem(this, kUnloadTypeId, !ticked);
}

void CAreaSetupDlg::OnPickItems() {
    std::wstring latitude, longitude, summary;
    // A cancelled picker leaves the boxes, progress and button text as they were.
    if (!RunPicker(&latitude, &longitude, &summary)) return;
    if (ItemCount() > 0) {
        if (!latitude.empty() || !longitude.empty()) {
            // Negative latitude means south and negative longitude west: "-33.5" ticks the south
            // box and "151.2" clears the west box. An empty text parses as 0 and clears its box.
            CheckDlgButton(this, kSouthId, std::wcstod(latitude.c_str(), nullptr) < 0.0);
            CheckDlgButton(this, kWestId, std::wcstod(longitude.c_str(), nullptr) < 0.0);
        }
        m_pProgress->setText(QString::fromStdWString(platform::Format(L"%d / %d", 0, ItemCount())));
    }
    m_btnPick->SetText(summary.c_str());
}

// Freezes the form's state for the whole run of packets. SendCommand must stay last, because the
// checks and packet bodies read the members filled here.
void CAreaSetupDlg::OnSetArea() {
    m_nPacketIndex = 0;
    m_nPacketCount = ItemCount();
    m_strAreaId = GetDlgItemText(this, kAreaIdId);
    m_strMaxSpeed = GetDlgItemText(this, kMaxSpeedId);
    m_strOverspeed = GetDlgItemText(this, kOverspeedId);
    ReadRadius();
    m_flags = CurrentAreaRegionFlags();
    m_wAttr = ComputeAreaAttr();
    m_bTransportBan = IsDlgButtonChecked(this, kTransportBanId);
    GetDlgPickerDateTime(this, 3019, 4012, &m_tmBegin);
    GetDlgPickerDateTime(this, 3020, 4013, &m_tmEnd);
    m_strDrivingSpeed = GetDlgItemText(this, kDrivingSpeedId);
    m_strDrivingTime = GetDlgItemText(this, kDrivingTimeId);
    // Starts every item with the form's own word until BuildParam stores the one actually built.
    // The clamp to 0 keeps a negative count from turning into a huge size_t.
    m_vecSentAttr.assign(size_t(std::max(0, ItemCount())), m_wAttr);
    SendCommand(m_nCommand);
}

void CAreaSetupDlg::RefuseMark(int markId) { ShowFieldTip(CVMgrMyMapInfomation::GetInstance()->GetMarkerName(markId)); }

// Stops at the first failure, so the user sees one message at a time. The ID check looks at the
// last item's ID, which is the entered ID plus the item count less one: ID 10 with three items
// reaches 12.
bool CAreaSetupDlg::CheckInput() {
    auto refuse = [](int label) {
        ShowFieldTip(LangText(label));
        return false;
    };
    if (m_strAreaId.empty()) return refuse(12001);
    // The IDs of all packets must be numbers the terminal can take.
    if (ParseWtoi(m_strAreaId).value + std::max(0, ItemCount() - 1) > 0x7FFFFFFF) return refuse(12001);
    if (ItemCount() == 0) {
        ShowMsgTipEx(LangText(12704).c_str(), L"", 0);
        return false;
    }
    if (!CheckRadius()) return false;
    if (m_strMaxSpeed.empty()) return refuse(12512);
    if (m_strOverspeed.empty()) return refuse(12307);
    SYSTEMTIME begin{}, end{};
    // The window is read from the pickers again, into locals, and leaves the begin and end times
    // stored by OnSetArea untouched.
    GetDlgPickerDateTime(this, 3019, 4012, &begin);
    GetDlgPickerDateTime(this, 3020, 4013, &end);
    // A window whose start equals its end is refused as well.
    if (CompareSystemTime(&begin, &end) >= 0) {
        ShowMsgTipEx(LangText(12411).c_str(), L"", 0);
        return false;
    }
    return CheckItems();
}

// Gathers what is the same for all items. The area ID is that of the first item; the index passed
// to BuildItemBody beside it tells the items apart.
AreaItemCommon CAreaSetupDlg::Common() const {
    AreaItemCommon c;
    c.setupKind = m_bySetupKind;
    c.areaId = TextToInt(m_strAreaId);
    c.attr = m_wAttr;
    c.begin = m_tmBegin;
    c.end = m_tmEnd;
    c.maxSpeed = TextToInt(m_strMaxSpeed);
    c.overspeedSeconds = TextToInt(m_strOverspeed);
    // The tick counts only under the region flags that show the box, taken as they were when Set
    // was pressed.
    c.withTransportBan = !m_flags.xinJiang && m_flags.chuan && m_bTransportBan;
    c.drivingSpeed = TextToInt(m_strDrivingSpeed);
    c.drivingTime = TextToInt(m_strDrivingTime);
    return c;
}

// An index outside the items yields an empty object instead of a body.
Json::Value CAreaSetupDlg::BuildParam() {
    const int index = m_nPacketIndex;
    if (index < 0 || index >= ItemCount()) return Json::Value(Json::objectValue);
    std::optional<Json::Value> body = BuildItemBody(Common(), index);
    if (!body) return Json::Value(Json::objectValue);  // refused by CheckInput already
    // A body either wraps its item as the first element of an "Item" array or is the item itself.
    // The reference points into body and copies nothing.
    const Json::Value& item = body->isMember("Item") ? (*body)["Item"][0] : *body;
    // The built word can differ from the form's in bits 6 and 7, which follow the item's
    // coordinates: a form word of 1 becomes 1 + 64 = 65 for an item in the south.
    if (size_t(index) < m_vecSentAttr.size()) m_vecSentAttr[size_t(index)] = uint16_t(item["ATTR"].asInt());
    return *body;
}

void CAreaSetupDlg::UpdateSendProgress() {
    // With a single item or none there is no progress worth showing, so the label is blanked.
    if (ItemCount() <= 1) m_pProgress->clear();
    else m_pProgress->setText(QString::fromStdWString(platform::Format(L"%d / %d", m_nPacketIndex, ItemCount())));
}

// Remembers the answered item for DescribeParam. An index out of range is ignored and the previous
// item stays; context is read at once and must not be null.
void CAreaSetupDlg::OnReplyPacket(const CommandContext* context) {
    const int index = context->packetIndex;
    if (index < 0 || index >= ItemCount()) return;
    m_nAnsweredIndex = index;
    m_nAnsweredMark = ItemMarkId(index);
}

// Describes the answered item from the values stored at Set, not from the controls, which may have
// changed since.
std::wstring CAreaSetupDlg::DescribeParam() {
    auto line = [](int label, const std::wstring& value) {
        return platform::Format(L"%s:%s;\r\n", LangText(label).c_str(), value.c_str());
    };
    // Prefers the word recorded for this item and falls back to the form's word when the index has
    // no entry.
    const uint16_t attr =
        size_t(m_nAnsweredIndex) < m_vecSentAttr.size() ? m_vecSentAttr[size_t(m_nAnsweredIndex)] : m_wAttr;
    std::wstring text;
    // The remainder keeps the index inside the three-entry table.
    if (m_bWithSetupKind) text += line(12500, LangText(kKinds[m_bySetupKind % 3].text));
    text += line(12504, AreaAttrToText(attr, m_nFenceLevel, m_strDrivingSpeed, m_strDrivingTime, m_flags));
    // Rebuilds the item's own ID: first ID 10 and answered index 2 give 12.
    text += line(12001, std::to_wstring(TextToInt(m_strAreaId) + m_nAnsweredIndex));
    text += line(12509, CVMgrMyMapInfomation::GetInstance()->GetMarkerName(m_nAnsweredMark));
    text += RadiusLine();
    text += line(12408, TimeText(m_tmBegin));
    text += line(12409, TimeText(m_tmEnd));
    text += line(12512, m_strMaxSpeed);
    text += line(12307, m_strOverspeed);
    return text;
}

void CAreaSetupDlg::EnableControls(bool enable) {
    std::vector<int> ids = {3005, 3006, 3007, 3008, 3009, 3010, 3011, 3012, 3013, 3015, kAreaIdId, kOverspeedId,
                            kMaxSpeedId, kDrivingSpeedId, kDrivingTimeId, kAreaTypeId, kUnloadTypeId, kPickId,
                            3031, 3032, 3019, 4012, 3020, 4013, 3018};
    // The radios exist only on forms built with a setting kind.
    if (m_bWithSetupKind) ids.insert(ids.end(), {3002, 3003, 3004});
    for (int id : ids) EnableItem(this, id, enable);
}
