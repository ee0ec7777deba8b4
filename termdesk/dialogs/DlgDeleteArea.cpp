/*
 * Turns a typed id list, or the delete-all tick, into area or route delete commands. OnSetDelete
 * freezes the input into m_bDeleteAll, m_vecIds and m_strBadPiece and works out the packet count
 * before SendCommand; CheckInput, BuildParam and DescribeParam then work from those members, not
 * from the controls. OnReplyPacket collects the ids that DescribeParam prints, so it has to run
 * first for each packet.
 */
#include "termdesk/dialogs/DlgDeleteArea.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/area/AreaDeletion.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// The question before every area (or route) of the kind is deleted.
constexpr int kTextAskDeleteAreas = 12874;
constexpr int kTextAskDeleteRoutes = 12875;
}  // namespace

CDlgDeleteArea::CDlgDeleteArea() : CBaseDlg(kTemplateId) {
    m_nMsgId = m_nCommand;
    Check(this, 4019, 20, 12, 300);
    Label(this, 4024, 20, 44, 120);
    MultiEdit(this, 4021, 20, 68, 560, 110, 0);
    Label(this, 4025, 500, 44, 80)->hide();  // "(0~255)" stays hidden
    Label(this, 4402, 20, 184, 560);
    m_btnSet = Button(this, 3031, 400, 214);
    m_btnCancel = Button(this, 3032, 492, 214);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSetDelete(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    QObject::connect(static_cast<CGuiCheckBox*>(DlgItem(this, 4019)), &QAbstractButton::clicked, this,
                     [this] { OnDeleteAllClicked(); });
    ApplyTexts();
}

bool CDlgDeleteArea::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    ApplyTexts();
    SetItemText(this, 4025, L"(0~255)");
    SetItemText(this, 4402, L"提示:多个区域ID使用逗号(,)分隔");
    SetDlgItemText(this, 4021, L"0");
    return true;
}

void CDlgDeleteArea::SetAreaKind(int kind) {
    // A command of 0 changes nothing; otherwise both members move together, and IsRoutes, which
    // picks the texts below, follows m_nCommand.
    if (const int command = AreaDeleteCommandOfWindowKind(kind)) m_nCommand = m_nMsgId = command;
    ApplyTexts();
}

void CDlgDeleteArea::ApplyTexts() {
    SetItemText(this, 4019, LangText(DeleteAllText()));
    SetItemText(this, 4024, LangText(LabelText()));
}

void CDlgDeleteArea::OnDeleteAllClicked() { EnableItem(this, 4021, !IsDlgButtonChecked(this, 4019)); }

void CDlgDeleteArea::EnableControls(bool enable) {
    for (int id : {3032, 3031, 4019}) EnableItem(this, id, enable);
    // The id box stays locked while delete-all is ticked, even when the rest of the form is
    // enabled again.
    EnableItem(this, 4021, enable && !IsDlgButtonChecked(this, 4019));
}

void CDlgDeleteArea::OnSetDelete() {
    m_vecIds.clear();
    // A bad piece left from the previous try would make CheckInput refuse a corrected list.
    m_strBadPiece.clear();
    m_bDeleteAll = IsDlgButtonChecked(this, 4019);
    if (!m_bDeleteAll) {
        m_strIds = GetDlgItemText(this, 4021);
        std::vector<int> ids;
        // When parsing fails m_vecIds stays empty, so a half-read list is not sent.
        if (ParseAreaIdList(m_strIds, &ids, &m_strBadPiece)) {
            m_vecIds = std::move(ids);
            std::sort(m_vecIds.begin(), m_vecIds.end());
        }
    }
    const int n = int(m_vecIds.size());
    m_bPerPacket = n > kAreaIdsPerPacket;
    m_nPacketIndex = 0;
    // Rounds up: at 100 ids per packet, 250 ids give (250 + 99) / 100 = 3 packets, while exactly
    // 100 ids go out as one command with a packet count of 0.
    m_nPacketCount = m_bPerPacket ? (n + kAreaIdsPerPacket - 1) / kAreaIdsPerPacket : 0;
    SendCommand(m_nCommand);
}

bool CDlgDeleteArea::CheckInput() {
    if (m_bDeleteAll) {
        // Deleting everything of a kind cannot be undone: asked first.
        const int ask = IsRoutes() ? kTextAskDeleteRoutes : kTextAskDeleteAreas;
        return ShowMsgTipEx(LangText(ask).c_str(), L"", 1) == 1;
    }
    // Tested before the empty list, because a failed parse leaves m_vecIds empty too and the tip
    // would then not name the piece.
    if (!m_strBadPiece.empty()) {
        ShowFieldTip(LangText(LabelText()) + L" \"" + m_strBadPiece + L"\"");
        return false;
    }
    if (m_vecIds.empty()) {
        ShowFieldTip(LangText(LabelText()));
        return false;
    }
    return true;
}

Json::Value CDlgDeleteArea::BuildParam() {
    if (m_bDeleteAll) return BuildAreaDeleteAllBody();
    const std::vector<Json::Value> bodies = BuildAreaDeleteBodies(m_vecIds);
    const size_t p = m_bPerPacket ? size_t(m_nPacketIndex) : 0;
    // A packet index past the last body gives an empty object instead of an out-of-range read.
    return p < bodies.size() ? bodies[p] : Json::Value(Json::objectValue);
}

void CDlgDeleteArea::OnReplyPacket(const CommandContext* context) {
    m_strDescribe.clear();
    // At 100 ids per packet, packet 1 covers positions 100 to 199; a null context or a negative
    // index counts as packet 0.
    const size_t start = size_t(std::max(0, context ? context->packetIndex : 0)) * kAreaIdsPerPacket;
    for (size_t i = start; i < m_vecIds.size() && i < start + kAreaIdsPerPacket; ++i)
        AddStringStatus(m_strDescribe, platform::Format(L"%d", m_vecIds[i]), L",");
}

std::wstring CDlgDeleteArea::DescribeParam() {
    if (m_bDeleteAll) return LangText(DeleteAllText());
    return platform::Format(L"%s:%s;\r\n", LangText(LabelText()).c_str(), m_strDescribe.c_str());
}
