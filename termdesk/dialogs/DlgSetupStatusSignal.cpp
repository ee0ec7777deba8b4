#include "termdesk/dialogs/DlgSetupStatusSignal.h"

#include <QLineEdit>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kLabelText = 20138;
constexpr int kHintText = 20139;

std::wstring SignalLabel(int i) {
    std::wstring format = LangText(kLabelText);
    if (format.empty()) format = L"D%1 的状态信号名称";
    return FormatStringInt(format.c_str(), i);
}
}  // namespace

CDlgSetupStatusSignal::CDlgSetupStatusSignal() : CBaseDlg(kTemplateId) {
    for (int i = 0; i < 8; ++i) {
        const int y = 12 + 30 * i;
        Label(this, kFirstLabel + 3 * i, 12, y, 190, 22);
        m_editName[i] = Edit(this, kFirstEdit + 3 * i, 206, y, 150);
        Label(this, kFirstHint + 3 * i, 364, y, 120, 22);
    }
    m_btnSet = Button(this, 3031, 236, 256);
    m_btnQuery = Button(this, 3033, 324, 256);
    m_btnCancel = Button(this, 3032, 412, 256);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnGet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgSetupStatusSignal::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    m_btnCancel->hide();
    std::wstring hint = LangText(kHintText);
    if (hint.empty()) hint = L"(小于10字节)";
    for (int i = 0; i < 8; ++i) {
        LimitItemText(this, kFirstEdit + 3 * i, kStatusSignalNameBytes);
        SetItemText(this, kFirstLabel + 3 * i, SignalLabel(i));
        SetItemText(this, kFirstHint + 3 * i, hint);
    }
    return true;
}

void CDlgSetupStatusSignal::OnSet() {
    for (int i = 0; i < 8; ++i) m_toSend[size_t(i)] = m_editName[i]->text().toStdWString();
    m_bExpectAnswer = false;
    SendCommand(kSetMessageId);
}

void CDlgSetupStatusSignal::OnGet() {
    m_bExpectAnswer = true;
    SendCommand(kGetMessageId);
}

void CDlgSetupStatusSignal::EnableControls(bool enable) {
    for (QLineEdit* e : m_editName) e->setEnabled(enable);
    for (int id : {3032, 3031, 3033}) EnableItem(this, id, enable);
}

bool CDlgSetupStatusSignal::CheckInput() {
    if (m_bExpectAnswer) return true;
    const int overlong = FindOverlongStatusSignalName(m_toSend);
    if (overlong < 0) return true;
    ShowMsgTipEx(kMessageTooLong, L"", 0);
    m_editName[overlong]->setFocus();
    return false;
}

Json::Value CDlgSetupStatusSignal::BuildParam() {
    if (m_bExpectAnswer) return RecorderReadParam(kStatusSignalReadWord);
    return BuildStatusSignalSetParam(m_toSend);
}

void CDlgSetupStatusSignal::OnDeviceAnswer(const CommandContext*) {
    for (auto& name : m_answered) name.clear();
    Json::Value answer;
    if (!AcceptRecorderPageAnswer(ReplyText().c_str(), true, &answer)) return;
    ReadStatusSignalNames(answer, &m_answered);
}

std::wstring CDlgSetupStatusSignal::DescribeParam() {
    if (m_bExpectAnswer)
        for (int i = 0; i < 8; ++i) m_editName[i]->setText(QString::fromStdWString(m_answered[size_t(i)]));
    const StatusSignalNames& names = m_bExpectAnswer ? m_answered : m_toSend;
    std::wstring text;
    for (int i = 0; i < 8; ++i)
        AddStringStatus(text, platform::Format(L"%s=%s", SignalLabel(i).c_str(), names[size_t(i)].c_str()), L";");
    return text;
}
