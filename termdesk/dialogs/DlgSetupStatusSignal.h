// CDlgSetupStatusSignal: the command dialog of the names of the eight status
// signals D0..D7 of a GB/T 19056-2012 recorder, template 4062, window kind 49.
// Set (3031) sends the eight name edits with 0x8701 word 84H (each name at
// most 10 GBK bytes, checked before anything is sent); Get (3033) asks with
// 0x8700 word 06H and writes the answered names into the edits. The cancel
// button 3032 is hidden, as on the recorder pages.
// The main window owns it; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/StatusSignalNames.h"
#include "termdesk/frame/BaseDlg.h"

class QLineEdit;

class TERMDESK_API CDlgSetupStatusSignal : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4062;
    static constexpr int kSetMessageId = 0x8701;
    static constexpr int kGetMessageId = 0x8700;
    // Signal i: label 4390 + 3i, edit 4391 + 3i, hint 4392 + 3i.
    static constexpr int kFirstLabel = 4390;
    static constexpr int kFirstEdit = 4391;
    static constexpr int kFirstHint = 4392;
    static constexpr int kMessageTooLong = 20137;

    CDlgSetupStatusSignal();

    bool OnInitDialog() override;
    void OnSet();
    void OnGet();
    const StatusSignalNames& AnsweredNames() const { return m_answered; }

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    void OnDeviceAnswer(const CommandContext* context) override;
    std::wstring DescribeParam() override;

private:
    QLineEdit* m_editName[8] = {};
    StatusSignalNames m_toSend;
    StatusSignalNames m_answered;
};
