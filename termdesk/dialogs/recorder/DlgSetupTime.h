// CDlgSetupTime: the recorder clock page (template 4030) of both recorder
// hosts: a date picker (4245) and a time-of-day picker (4246); Set sends word
// C2H with "YEAR", "MONTH", "DAY", "HOUR", "MIN" and "SEC" of the picked
// moment. The clock is never read, so its Get button is hidden and disabled.
// Also the base of the installation-date page, which has the same controls.
// The host owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class TERMDESK_API CDlgSetupTime : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4030;
    static constexpr int kDateId = 4245;
    static constexpr int kTimeId = 4246;

    CDlgSetupTime();

    bool OnInitDialog() override;
    void OnSet() override;
    void EnableControls(bool enable) override;
    std::wstring DescribeParam() override;

    const SYSTEMTIME& TimeToSend() const { return m_timeSend; }
    const SYSTEMTIME& AnsweredTime() const { return m_timeAnswer; }

protected:
    // The installation-date page: its template, words, title and label texts.
    CDlgSetupTime(int templateId, int readWord, int setWord, bool require2012, int titleText, int labelText,
                  int describeText);

    Json::Value SetParam() override;
    void ClearAnswer() override;
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {kDateId, kTimeId}; }

    SYSTEMTIME m_timeSend{};
    SYSTEMTIME m_timeAnswer{};

private:
    int m_nTitleText;
    int m_nLabelText;
    int m_nDescribeText;
};
