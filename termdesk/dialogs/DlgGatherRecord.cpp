#include "termdesk/dialogs/DlgGatherRecord.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"

CDlgGatherRecord::CDlgGatherRecord() : CBaseDlg(kTemplateId) {}

void CDlgGatherRecord::StartCollection(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount) {
    m_collection.Start(word, start, end, blockCount);
    m_bExpectAnswer = true;
    m_nPacketIndex = 0;
    m_bPerPacket = m_collection.IsAllRun();
    if (m_bPerPacket) m_nPacketCount = m_collection.PacketCount();
    m_strDisplay.clear();
    // A language file without the standard's word names leaves nothing to ask.
    if (m_bPerPacket && m_nPacketCount == 0) return;
    SendCommand(kMessageId);
}

bool CDlgGatherRecord::CheckInput() {
    int message = m_collection.CheckInput();
    if (message == 0) return true;
    ShowMsgTipEx(message, L"", 0);
    return false;
}

Json::Value CDlgGatherRecord::BuildParam() { return m_collection.BuildParam(m_nPacketIndex); }

void CDlgGatherRecord::OnDeviceAnswer(const CommandContext* context) {
    if (!context) return;
    std::wstring block = m_collection.HandleAnswer(*context, ReplyText());
    if (!block.empty()) m_strDisplay = block + m_strDisplay;
}

std::wstring CDlgGatherRecord::DescribeParam() { return m_collection.AnswerText(); }
