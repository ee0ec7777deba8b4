// CDrivingRuleDlg: what the two driving-rule dialogs share, the twins
// CDlgNightdrive (night driving, set or cancel 0xA040, query 0xA042) and
// CDlgLimitdrive (driving ban, 0xA041 and 0xA043). A period of dates (first and
// last day, date pickers 4341 and 4342) and of daily times (start and end, time
// pickers 4337 and 4338), each part cancelled by its box (4349 dates, 4350
// times: a ticked box disables its pickers and sends that part as zeros), and
// two numbers whose edits the derived dialog makes. OK (4000) sets, Query (4001)
// asks the terminal; both run the date check. A query's answer goes into the
// controls (ticking the boxes of the parts it cancels) and into the result row.
// The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/DrivingRuleBodies.h"
#include "termdesk/frame/BaseDlg.h"

class QDateEdit;
class QTimeEdit;

class TERMDESK_API CDrivingRuleDlg : public CBaseDlg {
public:
    // What sets the twins apart.
    struct Twin {
        DrivingRuleKind kind;
        int setMsgId;
        int queryMsgId;
        const wchar_t* cancelDates;  // captions of the boxes and of the time labels
        const wchar_t* cancelTimes;
        const wchar_t* startTime;
        const wchar_t* endTime;
        int timeGroupId;
        int firstEditId;   // the two numbers: LMT and PCT, or minutes and SPD
        int secondEditId;
        // Limitdrive switches its pickers with the other inputs (and re-applies
        // the boxes when enabling); Nightdrive leaves them as the boxes set them.
        bool pickersFollowRun;
    };

    CDrivingRuleDlg(int templateId, const Twin& twin);

    bool OnInitDialog() override;
    void OnSet();
    void OnQuery();
    void OnCancelDateClicked();
    void OnCancelTimeClicked();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    void OnDeviceAnswer(const CommandContext* context) override;
    std::wstring DescribeParam() override;

    bool DatesOn() const { return m_bDatesOn; }
    bool TimesOn() const { return m_bTimesOn; }

protected:
    // A label, a digits-only edit of at most limit characters and its unit, in
    // the numbers' row (0 or 1) of the dialog; the unit may be null.
    void AddNumber(int row, int labelId, const wchar_t* label, int editId, int limit, int unitId, const wchar_t* unit);

private:
    void ApplyAnswer();

    Twin m_twin;
    QDateEdit* m_dateFirst = nullptr;
    QDateEdit* m_dateLast = nullptr;
    QTimeEdit* m_timeStart = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    bool m_bDatesOn = true;
    bool m_bTimesOn = true;
    int m_nAnswerFlag = 0;  // 0 set or cancel, 1 query
    DrivingRuleRecord m_send;
    DrivingRuleRecord m_answered;
};
