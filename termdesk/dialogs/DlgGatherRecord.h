// CDlgGatherRecord: the command dialog of the collection of recorder data
// (0x8700), template 4025, window kind 20. The user picks the recorder standard
// (box 4213, stored as configuration item 1042 the moment it changes), one
// command word of that standard or all of them (box 4211), and for the 2012
// words that fetch logged records a time range (pickers 4293+4294 to
// 3020+4013) and a block count (edit 4396 with up-down 4397, 1..99). Get (4212)
// sends the word to every checked vehicle on the paced command road with the
// answer flag set; an all run sends every word of the standard's list to each
// vehicle in turn. Each answer is formatted whole and put at the top of the
// read-only display 4210 (plain text) and into the result row.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/dialogs/recorder/RecorderCollection.h"
#include "termdesk/frame/BaseDlg.h"

class CSpinButtonCtrl;
class CXGroupBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

class TERMDESK_API CDlgGatherRecord : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4025;
    static constexpr int kMessageId = 0x8700;
    static constexpr int kBlockMin = 1;
    static constexpr int kBlockMax = 99;

    CDlgGatherRecord();

    bool OnInitDialog() override;
    // The get button: the chosen word, range and block count, then the run.
    void OnGet();
    // The standard box changed: item 1042 is written, the word box refilled.
    void OnStandardChanged();
    // The word box changed: the range controls follow NeedsTimeRange.
    void OnCommandWordChanged();
    int OnBlockCountSpin(int delta);
    void OnBlockCountKillFocus();
    // The word box holds the standard's words after the all entry.
    void FillCommandWords();
    // True for the 2012 logged-record words while the stored standard is 1.
    bool NeedsTimeRange() const;

    // The run the get button starts: the word (kRecorderAllWords for all), the
    // range and the block count of the time-range words.
    void StartCollection(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount);
    // The answer texts of the current collection, newest at the top, exactly
    // as formatted (CR LF line ends); the display shows the same lines.
    const std::wstring& DisplayText() const { return m_strDisplay; }

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    void OnDeviceAnswer(const CommandContext* context) override;
    std::wstring DescribeParam() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRangeControls(bool show);

    CXGroupBox* m_grpDisplay = nullptr;
    QPlainTextEdit* m_editDisplay = nullptr;
    CCxTextButton* m_btnGet = nullptr;
    QComboBox* m_comboWord = nullptr;
    QComboBox* m_comboStandard = nullptr;
    QDateEdit* m_dateStart = nullptr;
    QTimeEdit* m_timeStart = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QLineEdit* m_editBlocks = nullptr;
    CSpinButtonCtrl* m_spinBlocks = nullptr;
    CRecorderCollection m_collection;
    std::wstring m_strDisplay;
};
