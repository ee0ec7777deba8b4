// CDlgAlarmHandleReport: the answer to the upper platform's request for a
// report on how an alarm was handled (window kind 35, template 4042). Control
// 4319 shows the request's message id (signed 16 bits at 106 of the first host
// record) and may be changed; on confirm one answer of kind 3 goes out with
// that id, the result code of combo 4323 and the device number of the preset
// vehicle's main device (empty when the vehicle is unknown). Without host
// records: tip "ERR", nothing sent. UI thread only; see CPlatformAckDlg.
#pragma once

#include "termdesk/frame/manage/PlatformAckDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TERMDESK_API CDlgAlarmHandleReport : public CPlatformAckDlg {
public:
    static constexpr int kTemplateId = 4042;
    static constexpr uint32_t WM_PLATFORM_ACK_RESULT = 0x3401;
    static constexpr int kMessageIdEditId = 4319;
    static constexpr int kResultId = 4323;

    explicit CDlgAlarmHandleReport(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    void RefreshHostData() override;
    void OnConfirm() override;

protected:
    void OnAckResult(int code) override { FinishAck(code); }

private:
    QComboBox* m_cmbResult = nullptr;
    QLineEdit* m_editMessageId = nullptr;
    QLabel* m_lblMessageId = nullptr;
    QLabel* m_lblResult = nullptr;
};
