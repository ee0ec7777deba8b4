/*
 * Carries one collection run from the choice of words to the display text. Start stores the word,
 * the range and the block count; CheckInput, BuildParam and HandleAnswer work from those members,
 * so Start has to come first. An all run is spread over packets, and the packet index is turned
 * back into a word both when sending and when a reply arrives. The standard is read anew on each
 * use, so changing it during a run alters that mapping and the version check.
 */
#include "termdesk/dialogs/recorder/RecorderCollection.h"

#include <cstring>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {
constexpr int kClockWord = 0x02;
constexpr int kVersion2012 = 2012;
}  // namespace

int CRecorderCollection::Standard() { return CConfigLumaraINI::GetInstance()->ReadIniInt(kConfigItem); }

bool CRecorderCollection::SetStandard(int standard) {
    return CConfigLumaraINI::GetInstance()->WriteIniInt(kConfigItem, standard) != 0;
}

std::vector<int> CRecorderCollection::Words(int standard) {
    std::vector<int> words;
    for (int word = 0; word < 32; ++word) {
        if (!GetRecorderCommandName(standard, word).empty()) words.push_back(word);
    }
    return words;
}

std::vector<int> CRecorderCollection::CurrentWords() {
    return Words(Standard() == kRecorderStandard2012 ? kRecorderStandard2012 : kRecorderStandard2003);
}

bool CRecorderCollection::NeedsTimeRange(int word) {
    if (Standard() != kRecorderStandard2012) return false;
    return word == 0x08 || word == 0x09 || (word >= 0x10 && word <= 0x15);
}

void CRecorderCollection::Start(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount) {
    m_nWord = word;
    m_start = start;
    m_end = end;
    m_nBlockCount = blockCount;
}

bool CRecorderCollection::IsAllRun() const { return m_nWord == kRecorderAllWords; }

int CRecorderCollection::PacketCount() const { return IsAllRun() ? int(CurrentWords().size()) : 1; }

int CRecorderCollection::CheckInput() const {
    if (NeedsTimeRange(m_nWord) && CompareSystemTime(&m_start, &m_end) >= 0) return kRangeMessage;
    return 0;
}

// An all run looks the index up in the current list: with every 2003 text present, index 9 gives
// 11H. An index outside the list gives -1, which HandleAnswer treats as nothing to show.
int CRecorderCollection::WordForPacket(int packetIndex) const {
    if (!IsAllRun()) return m_nWord;
    std::vector<int> words = CurrentWords();
    if (packetIndex < 0 || packetIndex >= int(words.size())) return -1;
    return words[size_t(packetIndex)];
}

Json::Value CRecorderCollection::BuildParam(int packetIndex) const {
    Json::Value param(Json::objectValue);
    JsonSetInt(param, "CDID", WordForPacket(packetIndex));
    // The run's own word is tested, not the packet's. FFH is no time-range word, so the packets of
    // an all run carry CDID alone.
    if (NeedsTimeRange(m_nWord)) {
        JsonSetString(param, "TIMB", SystemTimeToText(m_start).c_str());
        JsonSetString(param, "TIME", SystemTimeToText(m_end).c_str());
        JsonSetInt(param, "LEN", m_nBlockCount);
    }
    return param;
}

std::wstring CRecorderCollection::DeviceHeader(const char* devIdno) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
    if (vehicle.IsValid()) {
        CDevFunc jt808 = vehicle.GetDevInfo(7);
        std::wstring name = vehicle.GetDevStr(28, reinterpret_cast<long>(jt808.GetData()));
        return platform::Format(L"%s: %s", GetLanguageStr(LANGUAGE_TERM_DEVICE_NUMBER).c_str(), name.c_str());
    }
    return platform::AnsiToWide(devIdno ? devIdno : "");
}

std::wstring CRecorderCollection::HandleAnswer(const CommandContext& context, const std::string& content) {
    // Both members are emptied first, so an early return leaves no text of the previous device
    // behind.
    m_answer = Json::Value();
    m_strAnswerText.clear();
    if (!JsonParse(content.c_str(), &m_answer)) return {};

    const int standard = Standard();
    const int word = IsAllRun() ? WordForPacket(context.packetIndex) : m_nWord;
    if (word < 0) return {};
    std::wstring record;
    int version = 0;
    // 02H has the same formatter in both standards, so its reply skips the version check. For
    // other words a missing VER counts as 0, which passes under 2003 and gives the mismatch text
    // under 2012.
    if (word != kClockWord) JsonGetInt(m_answer, "VER", &version);
    if (word != kClockWord && standard == kRecorderStandard2003 && version == kVersion2012) {
        record = CLanguage::GetInstance()->GetString(kWrongStandard2003);
    } else if (word != kClockWord && standard == kRecorderStandard2012 && version != kVersion2012) {
        record = CLanguage::GetInstance()->GetString(kWrongStandard2012);
    } else {
        record = FormatRecorderRecord(standard, word, m_answer);
    }
    if (record.empty()) return {};

    m_strAnswerText = GetRecorderCommandName(standard, word) + L"\r\n" + record + L"\r\n";
    // The extra zero byte ends the number even when it fills devIdno completely.
    char dev[sizeof(context.devIdno) + 1] = {};
    std::memcpy(dev, context.devIdno, sizeof(context.devIdno));
    return DeviceHeader(dev) + L"\r\n" + m_strAnswerText + L"\r\n";
}
