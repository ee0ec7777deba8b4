// CDlgAlarmSupervise: the answer to the upper platform's alarm supervision
// (window kind 34, template 4069). It shows the first host request (control
// 4161: nine "label: value" lines, FormatSupervision) and, on confirm, sends
// one answer of kind 2 per host record, each after the answer to the one
// before, all with the result code chosen in combo 4323. After the last: tip
// 11008 and the close request when every answer succeeded, else the error tip
// of the first failure. Without host records confirming does nothing.
// UI thread only; see CPlatformAckDlg.
#pragma once

#include <string>

#include "termdesk/frame/manage/PlatformAckDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TERMDESK_API CDlgAlarmSupervise : public CPlatformAckDlg {
public:
    static constexpr int kTemplateId = 4069;
    static constexpr uint32_t WM_PLATFORM_ACK_RESULT = 0x3401;
    static constexpr int kDescriptionId = 4161;
    static constexpr int kResultId = 4323;

    explicit CDlgAlarmSupervise(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    void RefreshHostData() override;
    void OnConfirm() override;

    // The nine lines of a request record.
    static std::wstring FormatSupervision(const uint8_t* record);
    // The text at 164 in three parts: up to the first ';', up to the next, the rest.
    static void SplitSupervisionText(const uint8_t* record, std::wstring parts[3]);

protected:
    void OnAckResult(int code) override;

private:
    void SendSupervisionAck();

    QComboBox* m_cmbResult = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_lblContent = nullptr;
    QLabel* m_lblResult = nullptr;
    int m_nRecordIndex = 0;
    int m_nResult = 0;      // the code sent to every record of the run
    int m_nRunResult = 0;   // the first failure of the run
};
