// CDlgAlarmDeal: the alarm-handling dialog (window kinds 100 and 101, template
// 4019). The host hands it the alarms it received (SetHostData, 748-byte
// records); the user or the host writes a handling text (control 4161, at most
// 256 characters, remembered between uses), with variant bit 12 also a handling
// kind (combo 4350: 1 or 3), and confirms (button 4000, or the host's posted
// click). The dialog then sends one alarm-handling command (6/70) per record,
// each only after the answer to the one before, and reports to its command
// window: kind 100, when every command succeeded, tip 11008, WM_ALARM_HANDLED
// (0, 2; 4 for handling kind 3) and WM_CLOSE_COMMAND_WINDOW; a failure shows
// the error tip of the first failed command and the window stays. Kind 101
// (m_bKeepOpen, set by the main window) reports WM_ALARM_HANDLED (0, 2) after a
// successful run, (0, 0) after a failed one, and stays open.
//
// A text holding '|' (also as a GBK byte) or longer than 255 GBK bytes: tip
// 12943 and WM_ALARM_HANDLED (0, 0); an empty text: tip 12944; no records: tip
// "ERR". Nothing is sent then. A confirm while a run goes on is ignored.
//
// UI thread only; the command's answers arrive as WM_HANDLE_ALARM_RESULT posted
// by hubwire's callback (CMngCmdSlot). The host keeps its records alive while
// the window exists.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/manage/MngCmdSlot.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

class TERMDESK_API CDlgAlarmDeal : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4019;
    static constexpr uint32_t WM_HANDLE_ALARM_RESULT = 0x411;
    static constexpr int kHandleTextId = 4161;
    static constexpr int kConfirmId = 4000;
    static constexpr int kCancelId = 3032;
    static constexpr int kHandleKindId = 4350;
    static constexpr int kFirstPresetCommand = 40000;
    static constexpr int kLastPresetCommand = 41000;

    explicit CDlgAlarmDeal(QWidget* parent = nullptr);
    ~CDlgAlarmDeal() override;

    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void EnableControls(bool enable) override;
    // No '|' in the handling text.
    bool CheckInput() override;
    Json::Value BuildParam() override { return Json::Value(); }

    void OnConfirm();
    // Preset text (commandId - 40000) of configuration item 413, with "\r\n"
    // written as two escapes made real line breaks.
    void OnPresetText(int commandId);
    // The host's text (WNDMSG_SET_HANDLE_TEXT).
    void SetHandleText(const std::wstring& text);
    const std::wstring& HandleText() const { return m_strHandleText; }
    bool IsHandling() const { return m_bHandling; }
    // Confirms handled (a click or a posted WM_COMMAND), refused ones included.
    int ConfirmCount() const { return m_nConfirms; }

    bool m_bKeepOpen = false;  // window kind 101

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    void InitTexts();
    void SendHandleAlarm();
    void OnHandleAlarmResult(_tagMngCmdMsg* message);
    // The end of a run: code 0 when every command succeeded, else the first failure.
    void ShowHandleResult(int code);
    void PostToParent(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    QComboBox* m_cmbHandleKind = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_lblContent = nullptr;
    QLabel* m_lblHint = nullptr;
    QLabel* m_lblKind = nullptr;
    std::wstring m_strHandleText;
    std::string m_textGbk;
    CMngCmdSlot m_hCommand;
    int m_nAlarmIndex = 0;
    int m_nHandleKind = 1;
    bool m_bHandling = false;
    int m_nConfirms = 0;
    int m_nRunResult = 0;
};
