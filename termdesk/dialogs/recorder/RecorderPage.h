// CRecorderPage: the base of the driving-recorder setting pages that the
// recorder hosts (CDlgSetupTachograph, CDlgSetupTachograph2012) stack. A page is
// a command dialog of its own with its own buttons, timers and outstanding
// commands: Get (3033) sends {"CDID": read word} with 0x8700 and expects an
// answer, Set (3031) reads the page's inputs and sends the set word with the
// page's values with 0x8701. Every answer is checked first ("Error" and "result"
// 0, "VER" 2012 where the page asks for it) and read from the whole reply text;
// an answer that fails the check leaves the answered values cleared, and the
// description writes the answered values into the controls before the result
// row shows them. The cancel button 3032 exists for the standard buttons'
// order but stays hidden. The page never builds the shared result list's
// columns (the host's list has them). The host owns its pages; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/frame/BaseDlg.h"

class CXGroupBox;
class QLineEdit;

class TERMDESK_API CRecorderPage : public CBaseDlg {
public:
    // A page is never narrower than its fields and buttons (kButtonX + 2 *
    // kButtonWidth + 12).
    static constexpr int kMinWidth = 456 + 2 * 64 + 12;
    static constexpr int kReadMessage = 0x8700;
    static constexpr int kSetMessage = 0x8701;
    static constexpr int kTitleId = 4385;
    static constexpr int kSetId = 3031;
    static constexpr int kCancelId = 3032;
    static constexpr int kGetId = 3033;

    bool OnInitDialog() override;
    // Get: the answer flag set, the read word sent.
    void OnGet();
    // Set: the page's inputs become the values to send, then the set word goes.
    virtual void OnSet() = 0;

    int ReadWord() const { return m_nReadWord; }
    int SetWord() const { return m_nSetWord; }
    bool IsAnswerMode() const { return m_bExpectAnswer; }

    Json::Value BuildParam() override;
    void OnDeviceAnswer(const CommandContext* context) override;
    void EnableControls(bool enable) override;

protected:
    // height: the page's own height (its template's); require2012: answers
    // without "VER" 2012 are ignored.
    CRecorderPage(int templateId, int height, int readWord, int setWord, bool require2012);

    // Answer flag 0 and the set message, after OnSet read the inputs.
    void SendSet();
    void SetReadWord(int word) { m_nReadWord = word; }
    void SetTitle(const std::wstring& text);

    virtual Json::Value SetParam() = 0;
    virtual void ClearAnswer() = 0;
    virtual void ReadAnswer(const Json::Value& answer) = 0;
    // The inputs EnableControls switches besides the three buttons.
    virtual std::vector<int> InputIds() const = 0;

    // The controls of a row of the page: the label at the left, the field
    // after it, the hint after the field.
    static constexpr int kLabelX = 16;
    static constexpr int kFieldX = 170;
    static constexpr int kFieldWidth = 140;
    static constexpr int kHintX = kFieldX + kFieldWidth + 6;
    static constexpr int kButtonX = 456;
    static constexpr int kButtonWidth = 64;
    static_assert(kMinWidth == kButtonX + 2 * kButtonWidth + 12);
    static int RowY(int row) { return 26 + 30 * row; }
    // The date picker 4245 and the time-of-day picker 4246 in the field
    // column of the row, showing the current moment.
    void MakePickers(int row);

    // "%d" of an integer member; empty when the member is missing.
    static std::wstring ReadAnswerNumber(const Json::Value& answer, const char* key);
    // The text member of at most 31 characters as a time; zero when it is
    // missing or malformed.
    static SYSTEMTIME ReadAnswerTime(const Json::Value& answer, const char* key);
    // The number of an edit's text as _wtoi reads it, clamped into [min, max];
    // the edit shows the clamped value.
    static int ClampEditNumber(QLineEdit* edit, int min, int max);

    void resizeEvent(QResizeEvent* event) override;

    CXGroupBox* m_grpTitle = nullptr;

private:
    int m_nReadWord;
    int m_nSetWord;
    bool m_bRequire2012;
};
