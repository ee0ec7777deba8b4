// CDlgSetupStatusSignal: the command dialog of the names of the eight status
// signals D0..D7 of a GB/T 19056-2012 recorder, template 4062, window kind 49.
// A command window of its own (its own result columns) that follows the page
// protocol of the recorder pages: Set (3031) sends the eight name edits with
// 0x8701 word 84H (each name at most 10 GBK bytes, checked before anything is
// sent); Get (3033) asks with 0x8700 word 06H, and the names of the answer's
// first item (version 2012 only) replace the edits' texts. The cancel button
// 3032 is hidden, as on the pages.
// The main window owns it; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"
#include "termdesk/dialogs/recorder/StatusSignalNames.h"

class TERMDESK_API CDlgSetupStatusSignal : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4062;
    // Signal i: label 4390 + 3i, edit 4391 + 3i, hint 4392 + 3i.
    static constexpr int kFirstLabel = 4390;
    static constexpr int kFirstEdit = 4391;
    static constexpr int kFirstHint = 4392;
    static constexpr int kMessageTooLong = 20137;

    CDlgSetupStatusSignal();

    bool OnInitDialog() override;
    void OnSet() override;
    const StatusSignalNames& AnsweredNames() const { return m_answered; }

    bool CheckInput() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override;
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override;

private:
    QLineEdit* m_editName[8] = {};
    StatusSignalNames m_toSend;
    StatusSignalNames m_answered;
};
