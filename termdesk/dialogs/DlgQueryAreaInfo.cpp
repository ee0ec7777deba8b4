/*
 * Lists the areas and routes a terminal reports and deletes them, either the selected rows or all.
 * A deletion runs as a series of packets: its handler fills m_vecDelete or m_vecDeleteAll and sets
 * the packet count, BuildParam then picks the command and body for m_nPacketIndex, and
 * OnReplyPacket words the packet that was answered. m_bExpectAnswer tells a query, whose answer
 * OnDeviceAnswer turns into rows, from a deletion, so the handlers set it before SendCommand.
 */
#include "termdesk/dialogs/DlgQueryAreaInfo.h"

#include <algorithm>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/area/AreaDeletion.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kKindColumn = 3;    // hidden: the kind as an integer
constexpr int kStateColumn = 4;   // hidden state column
constexpr int kDeviceColumn = 5;  // hidden: the terminal that listed the row
// Selected rows listed by more than one terminal.
constexpr int kTextMixedTerminals = 12876;
}  // namespace

CDlgQueryAreaInfo::CDlgQueryAreaInfo() : CBaseDlg(kTemplateId) {
    m_bExpectAnswer = true;
    m_list = new CXListCtrl(this);
    platform::ui::SetControlId(m_list, kListId);
    m_list->setGeometry(8, 8, 400, 230);
    m_btnQuery = Button(this, 4000, 420, 8);
    Button(this, 4001, 420, 42);
    Button(this, 4002, 420, 76);
    m_btnCancel = Button(this, 3032, 420, 212);
    Button(this, 4213, 420, 110)->hide();
    QObject::connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnQuery(); });
    QObject::connect(static_cast<CCxTextButton*>(DlgItem(this, 4001)), &QAbstractButton::clicked, this,
                     [this] { OnDeleteSelected(); });
    QObject::connect(static_cast<CCxTextButton*>(DlgItem(this, 4002)), &QAbstractButton::clicked, this,
                     [this] { OnDeleteAll(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgQueryAreaInfo::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    for (int id : {4001, 4002}) {
        auto* b = static_cast<CCxTextButton*>(DlgItem(this, id));
        b->SetSkin();
    }
    SetItemText(this, 4001, L"删除");
    SetItemText(this, 4002, L"删除所有");
    SetItemText(this, 4213, L"设置到多个设备");
    // Added just while the list has no columns, so a repeated initialisation does not double them.
    // The zero width is what hides the last three.
    if (m_list->GetColumnCount() == 0) {
        m_list->InsertColumnEx(0, L"编号", 0, TdScaleByDpi(65));
        m_list->InsertColumnEx(1, L"围栏 ID", 0, TdScaleByDpi(120));
        m_list->InsertColumnEx(2, L"围栏类型", 0, TdScaleByDpi(150));
        m_list->InsertColumnEx(kKindColumn, L"", 0, 0);
        m_list->InsertColumnEx(kStateColumn, L"", 0, 0);
        m_list->InsertColumnEx(kDeviceColumn, L"", 0, 0);
        m_list->SetDataColumns(kKindColumn, kStateColumn);
    }
    return true;
}

void CDlgQueryAreaInfo::EnableControls(bool enable) {
    for (int id : {4000, 3032, 4001, 4002}) EnableItem(this, id, enable);
}

void CDlgQueryAreaInfo::OnQuery() {
    m_list->DeleteAllItems();
    m_bExpectAnswer = true;
    // A deletion leaves this flag true, so a query has to put it back.
    m_bPerPacket = false;
    SendCommand(kQueryMessage);
}

// Appends a row whose number is the count before insertion plus one: with two rows present the new
// one shows 3. The kind is stored as an integer beside its text because OnDeleteSelected reads it
// back to choose the command.
void CDlgQueryAreaInfo::AddAreaRow(int kind, uint32_t areaId, const std::string& device) {
    const int row = m_list->InsertItem(m_list->GetItemCount(), platform::Format(L"%d", m_list->GetItemCount() + 1));
    if (row < 0) return;
    m_list->SetItemText(row, 1, platform::Format(L"%u", areaId));
    m_list->SetItemText(row, 2, AreaKindText(kind));
    m_list->SetItemInt(row, kind);
    m_list->SetItemText(row, kDeviceColumn, platform::AnsiToWide(device));
}

void CDlgQueryAreaInfo::OnDeviceAnswer(const CommandContext* context) {
    m_strAnswer.clear();
    const std::vector<AreaAnswerItem> items = ParseAreaQueryAnswer(ReplyText());
    const std::string device = context ? std::string(context->devIdno) : std::string();
    // Only the low byte of the kind counts: 0x0102 is listed as kind 2. Rows are appended, so
    // answers of several terminals stand together, each row tagged with its own device; without a
    // context the tag is empty.
    for (const AreaAnswerItem& item : items) AddAreaRow(item.kind & 0xFF, uint32_t(item.id), device);
    m_strAnswer = AreaQueryAnswerText(items);
}

void CDlgQueryAreaInfo::OnDeleteSelected() {
    for (auto& list : m_vecDelete) list.clear();
    // Must be empty here: BuildParam and OnReplyPacket take the delete-all branch whenever this
    // list holds anything.
    m_vecDeleteAll.clear();
    int counted = 0;
    std::wstring device;
    bool mixed = false;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (!m_list->IsRowSelected(row)) continue;
        const int kind = m_list->GetItemInt(row);
        // m_vecDelete has four slots indexed by kind - 1, so rows of other kinds are passed over.
        // If nothing else is selected, counted stays 0 and the select-first message appears.
        if (kind < 1 || kind > 4) continue;
        const std::wstring from = m_list->GetItemText(row, kDeviceColumn);
        // The first counted row just sets device; each later one is compared with the row before
        // it, which is enough to notice a second terminal anywhere in the selection.
        if (counted > 0 && from != device) mixed = true;
        device = from;
        m_vecDelete[kind - 1].push_back(uint32_t(ParseWtoi(m_list->GetItemText(row, 1)).value));
        ++counted;
    }
    if (counted == 0) {
        ShowMsgTipEx(L"请先选择需要删除的区域!", L"", 0);
        return;
    }
    if (mixed) {
        ShowMsgTipEx(LangText(kTextMixedTerminals).c_str(), L"", 0);
        for (auto& list : m_vecDelete) list.clear();
        return;
    }
    std::wstring ask = platform::Format(L"是否删除选中的 %d 个区域?", counted);
    for (int k = 0; k < 4; ++k)
        if (!m_vecDelete[k].empty())
            ask += platform::Format(L"\r\n  %s: %d个", AreaKindText(k + 1).c_str(), int(m_vecDelete[k].size()));
    if (ShowMsgTipEx(ask.c_str(), L"", 1) != 1) {
        for (auto& list : m_vecDelete) list.clear();
        return;
    }
    m_bExpectAnswer = false;
    m_nPacketIndex = 0;
    m_bPerPacket = true;
    m_nPacketCount = 0;
    // One command carries one kind, so each kind is rounded up to whole packets by itself: at 100
    // ids a packet, 250 ids of kind 1 and 30 of kind 3 make 3 + 1 = 4 packets, not 3.
    for (const auto& list : m_vecDelete) m_nPacketCount += int((list.size() + kAreaIdsPerPacket - 1) / kAreaIdsPerPacket);
    // The rows name the terminal that listed them: the deletion goes there
    // alone, not to whatever the tree has ticked by now.
    m_strDeleteTarget = platform::WideToAnsi(device);
    // The tree is detached just while SendCommand runs, leaving the target to CollectTargets. It
    // has to be back afterwards, because queries and delete-all go to the ticked terminal.
    CTargetSource* tree = m_pTree;
    m_pTree = nullptr;
    SendCommand(m_nMsgId);
    m_pTree = tree;
}

void CDlgQueryAreaInfo::CollectTargets(std::vector<std::string>* targets) {
    if (!m_strDeleteTarget.empty()) targets->push_back(m_strDeleteTarget);
}

void CDlgQueryAreaInfo::OnDeleteAll() {
    for (auto& list : m_vecDelete) list.clear();
    if (ShowMsgTipEx(L"是否删除所有的区域?", L"", 1) != 1) return;
    // The commands of kinds 1 to 4 in that order. BuildParam indexes this list by packet and
    // OnReplyPacket names kind p + 1, so the order and the packet count of 4 must stay in step.
    m_vecDeleteAll = {0x8601, 0x8603, 0x8605, 0x8607};
    m_bExpectAnswer = false;
    m_nPacketIndex = 0;
    m_bPerPacket = true;
    m_nPacketCount = 4;
    SendCommand(m_vecDeleteAll.front());
}

// Walks the kinds, adding up their packets until p falls inside one. With 250 ids of kind 1 and 30
// of kind 3, p = 2 gives kind 0 and start 200, and p = 3 gives kind 2 and start 0, since an empty
// kind takes no packet. The rounding must match the count made in OnDeleteSelected. On false the
// outputs are left untouched.
bool CDlgQueryAreaInfo::PacketOfSelection(int p, int* kind, size_t* start) const {
    int first = 0;
    for (int k = 0; k < 4; ++k) {
        const int packets = int((m_vecDelete[k].size() + kAreaIdsPerPacket - 1) / kAreaIdsPerPacket);
        if (p < first + packets) {
            *kind = k;
            *start = size_t(p - first) * kAreaIdsPerPacket;
            return true;
        }
        first += packets;
    }
    return false;
}

// A query has no body. For a deletion this also switches m_nMsgId to the current packet's command,
// which is how one run sends several different commands.
Json::Value CDlgQueryAreaInfo::BuildParam() {
    if (m_bExpectAnswer) return Json::Value();
    const int p = m_nPacketIndex;
    if (!m_vecDeleteAll.empty()) {
        if (p >= 0 && p < int(m_vecDeleteAll.size())) m_nMsgId = m_vecDeleteAll[size_t(p)];
        return BuildAreaDeleteAllBody();
    }
    int kind = 0;
    size_t start = 0;
    if (!PacketOfSelection(p, &kind, &start)) return Json::Value(Json::objectValue);
    m_nMsgId = AreaDeleteCommand(kind + 1);
    const std::vector<uint32_t>& ids = m_vecDelete[kind];
    // The last packet of a kind may be short: 250 ids from start 200 leave 50.
    const size_t n = std::min<size_t>(kAreaIdsPerPacket, ids.size() - start);
    // The ids in the list's order (the deletion bodies of the id list sort theirs).
    std::vector<int> packet;
    for (size_t i = 0; i < n; ++i) packet.push_back(int(ids[start + i]));
    return BuildAreaIdsBody(packet);
}

void CDlgQueryAreaInfo::OnReplyPacket(const CommandContext* context) {
    m_strDelete.clear();
    // The index comes from the answered context rather than m_nPacketIndex, so the text names the
    // packet the reply belongs to; a null context counts as packet 0.
    const int p = context ? context->packetIndex : 0;
    if (!m_vecDeleteAll.empty()) {
        if (p >= 0 && p < 4) m_strDelete = platform::Format(L"删除全部区域,类型=%s", AreaKindText(p + 1).c_str());
        return;
    }
    int kind = 0;
    size_t start = 0;
    if (!PacketOfSelection(p, &kind, &start)) return;
    std::wstring ids;
    const std::vector<uint32_t>& list = m_vecDelete[kind];
    for (size_t i = start; i < list.size() && i < start + kAreaIdsPerPacket; ++i)
        AddStringStatus(ids, platform::Format(L"%u", list[i]), L",");
    m_strDelete = platform::Format(L"删除指定区域,类型=%s,ID=", AreaKindText(kind + 1).c_str()) + ids;
}

std::wstring CDlgQueryAreaInfo::DescribeParam() { return m_bExpectAnswer ? m_strAnswer : m_strDelete; }
