// CRecorderCollection: what the driving-recorder collection dialog (0x8700)
// decides, apart from its controls: the recorder standard (configuration item
// 1042, read each time it is needed and never copied), the command-word lists
// of both standards, whether a word asks for a time range, the parameters of
// one command (a single word, or the word at a packet index of an all run),
// the input check, and the text of each device's answer with its header.
//
// The dialog owns one and drives it on the UI thread: Start when get is
// pressed, then CheckInput, BuildParam and HandleAnswer from the command
// road's hooks. The answer text lives until the next HandleAnswer.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/frame/CommandContext.h"

class TERMDESK_API CRecorderCollection {
public:
    static constexpr int kConfigItem = 1042;  // TachographProtocol
    static constexpr int kWrongStandard2003 = 20101;
    static constexpr int kWrongStandard2012 = 20102;
    static constexpr int kRangeMessage = 12411;

    // The stored standard (item 1042); writing returns false when the store
    // refuses (no user database yet).
    static int Standard();
    static bool SetStandard(int standard);
    // The words 0..31 whose name for the standard is not empty, ascending.
    static std::vector<int> Words(int standard);
    // The 2012 list when the stored standard is 1, the 2003 list otherwise.
    static std::vector<int> CurrentWords();
    // True only for the 2012 logged-record words 08H, 09H and 10H..15H while
    // the stored standard is 1.
    static bool NeedsTimeRange(int word);

    // A run as get starts it: the chosen word (kRecorderAllWords for all), the
    // range and the block count. An all run is per packet, one packet per word
    // of the current list.
    void Start(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount);
    int Word() const { return m_nWord; }
    bool IsAllRun() const;
    int PacketCount() const;

    // 0 when the run may be sent, else the text id of the message to show
    // (start not earlier than end for a time-range word).
    int CheckInput() const;
    // {"CDID"} and, for a time-range word, "TIMB", "TIME" and "LEN".
    Json::Value BuildParam(int packetIndex) const;
    // Formats one reply: the block to put at the top of the display (header,
    // CR LF, name, CR LF, record, CR LF, CR LF), or empty when the reply shows
    // nothing (empty or unparsable content, no text for the word).
    // content: the whole reply body (CBaseDlg::ReplyText), never the
    // context's own 1,024-byte copy.
    std::wstring HandleAnswer(const CommandContext& context, const std::string& content);
    // Name line and record text of the last answer (the row's parameter text).
    const std::wstring& AnswerText() const { return m_strAnswerText; }

    // The display header of a device: the vehicle word and the vehicle's name
    // with its JT/T 808 device, or the device number when no vehicle owns it.
    static std::wstring DeviceHeader(const char* devIdno);

private:
    int WordForPacket(int packetIndex) const;

    int m_nWord = 0;
    SYSTEMTIME m_start{};
    SYSTEMTIME m_end{};
    int m_nBlockCount = 0;
    Json::Value m_answer;
    std::wstring m_strAnswerText;
};
