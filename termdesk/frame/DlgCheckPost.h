// CDlgCheckPost: the answer to the upper platform's check-post question
// (window kind 32, template 4067). Control 4161 shows the question of the
// first host record (FormatQuestion); the user writes the answer in 4321 (at
// most 255 characters, 474 GBK bytes, no '|') and confirms. One answer of kind
// 1 goes out with the request's fields; on success the command window receives
// WM_CHECKPOST_ANSWERED with the answer in the system code page (wParam, a text
// valid during the call), then tip 11008 and the close request. An answer out
// of bounds: tip 12943, nothing sent; without host records: tip "ERR".
// UI thread only; see CPlatformAckDlg.
#pragma once

#include <string>

#include "termdesk/frame/manage/PlatformAckDlg.h"

class QLabel;
class QPlainTextEdit;

class TERMDESK_API CDlgCheckPost : public CPlatformAckDlg {
public:
    static constexpr int kTemplateId = 4067;
    static constexpr uint32_t WM_CHECKPOST_ACK_RESULT = 0x420;
    static constexpr int kQuestionId = 4161;
    static constexpr int kAnswerId = 4321;

    explicit CDlgCheckPost(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    bool CheckInput() override;
    void RefreshHostData() override { FormatQuestion(); }
    void OnConfirm() override;

    // The question of a request record: the object kind and id, a group line for
    // object kind 2, the object text, then the content (256 bytes at 428 and the
    // text at 264, at most 411 bytes).
    static std::wstring QuestionText(const uint8_t* record);
    void FormatQuestion();

protected:
    void OnAckResult(int code) override;

private:
    QPlainTextEdit* m_editQuestion = nullptr;
    QPlainTextEdit* m_editAnswer = nullptr;
    QLabel* m_lblContent = nullptr;
    QLabel* m_lblAnswer = nullptr;
    QLabel* m_lblHint = nullptr;
    std::wstring m_strQuestion;
    std::wstring m_strAnswer;
    std::string m_answerGbk;
};
