// CTransparentQueryDlg: the base of the transparent query dialogs whose answers
// collect as text in the read-only edit 4368 (terminal attributes, audio and
// video attributes): the edit and the query button 4000 (the base's fourth
// standard button), the last answer text, which is also the description of
// the answer's result row, and the failure text. Query rows use the query
// texts (the answer flag is set). UI thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CTransparentQueryDlg : public CTransparentRunDlg {
public:
    static constexpr int kAnswerEdit = 4368;

    CTransparentQueryDlg(int templateId, int messageId);

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    std::wstring DescribeParam() override { return m_strAnswer; }
    virtual void OnQuery() = 0;

protected:
    // The answer becomes the last text and goes to the end of the edit.
    void ShowAnswer(const std::wstring& text);
    // "%s: %s\r\n%s!!!" of text 13421, the vehicle of dev and text 11012.
    void ShowFailure(const std::string& dev);
    std::wstring m_strAnswer;
};
