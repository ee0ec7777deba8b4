// CDlgSendQuition: the command dialog of the question (0x8302), template 4021: a
// question with up to four candidate answers and three flag boxes (emergency,
// read aloud, advertising screen). The filled answers are numbered 0, 1, ... in
// slot order when a question is sent; configuration item 148 keeps their texts
// at those numbers (the alarm plug-ins show them), and a reply's "ASR" is shown
// as its answer text in control 4176 and in the reply's result row. A reply is
// resolved against the answers of the latest question sent to its terminal.
// The question and the answers (4171 to 4175) are remembered between uses.
// The main window owns it; UI thread only.
#pragma once

#include <map>
#include <string>

#include "termdesk/frame/BaseDlg.h"

class CGuiCheckBox;
class CXGroupBox;

class TERMDESK_API CDlgSendQuition : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4021;
    static constexpr int kMsgId = 0x8302;
    static constexpr int kTextChars = 127;

    CDlgSendQuition();
    ~CDlgSendQuition() override;

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;
    void OnReplyPacket(const CommandContext* context) override;

private:
    void InitLangTexts();

    CXGroupBox* m_grpFlag = nullptr;
    CXGroupBox* m_grpQuestion = nullptr;
    CXGroupBox* m_grpReply = nullptr;
    CGuiCheckBox* m_chkUrgent = nullptr;
    CGuiCheckBox* m_chkTts = nullptr;
    CGuiCheckBox* m_chkAdScreen = nullptr;
    uint8_t m_byFlag = 0;
    std::wstring m_strQuestion;
    std::wstring m_strAnswer[4];
    std::wstring m_strReplyAnswer;
    // Answer id to text: every id ever sent, with the text of its latest send.
    std::map<int, std::wstring> m_mapAnswer;
    // The answer table of the latest question sent to each terminal (DevIDNO).
    std::map<std::string, std::map<int, std::wstring>> m_mapDevAnswers;
};
