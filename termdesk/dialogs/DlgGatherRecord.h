// CDlgGatherRecord: the command dialog of the collection of recorder data
// (0x8700), template 4025. The collection itself stands: StartCollection does
// what the get button does (single word or all words in order, through the
// paced command road with the answer flag set) and every answer is formatted
// and put at the top of the display text. The controls (standard box, word
// box, range pickers, block count) are not built yet, so the display is a text
// member and the inputs are the arguments of StartCollection.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/dialogs/recorder/RecorderCollection.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgGatherRecord : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4025;
    static constexpr int kMessageId = 0x8700;

    CDlgGatherRecord();

    // The get button's run: the word (kRecorderAllWords for all), the range
    // and the block count of the time-range words.
    void StartCollection(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount);
    // The answer texts of the current collection, newest at the top.
    const std::wstring& DisplayText() const { return m_strDisplay; }

    void EnableControls(bool) override {}
    bool CheckInput() override;
    Json::Value BuildParam() override;
    void OnDeviceAnswer(const CommandContext* context) override;
    std::wstring DescribeParam() override;

private:
    CRecorderCollection m_collection;
    std::wstring m_strDisplay;
};
