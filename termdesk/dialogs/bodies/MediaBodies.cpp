/*
 * Checks, builds and describes the commands for media search, media upload, single-item upload,
 * snapshot and sound recording, and reads the answer of a media search. Search and upload share
 * the span of channel, type, event and times, which CheckChannel and SetSpan handle for both. The
 * builders convert typed numbers without range tests, so the matching check has to run first.
 * Codes turn into names through lookups that give an empty text for a code outside their range,
 * which keeps the descriptions and answer rows working with unknown codes.
 */
#include "termdesk/dialogs/bodies/MediaBodies.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {

// Reads into an int, whereas the checks read the same text as 64 bits; a number too large for an
// int is therefore refused before a builder gets here.
int ToInt(const std::wstring& text) { return platform::ParseInt(std::wstring_view(text)); }

// Relies on the names having consecutive text ids: media type 2 with first 0, count 3 and firstId
// 13456 gives text 13458, and type 3 gives an empty text.
std::wstring TextOf(int value, int first, int count, int firstId) {
    return value >= first && value < first + count ? BodyText(firstId + value - first) : std::wstring();
}

}  // namespace

std::wstring MediaTypeName(int type) { return TextOf(type, 0, 3, 13456); }
std::wstring MediaEventName(int code) { return TextOf(code, 0, 4, 13459); }
std::wstring MediaDeleteFlagName(int flag) { return TextOf(flag, 0, 2, 13463); }
// Flag 2 has a fixed text of its own; 0 and 1 use the same two texts as SoundSaveFlagName.
std::wstring SnapSaveFlagName(int flag) { return flag == 2 ? std::wstring(L"人脸抓拍") : TextOf(flag, 0, 2, 13447); }
std::wstring SoundCommandName(int command) { return TextOf(command, 0, 2, 13445); }
std::wstring SoundSaveFlagName(int flag) { return TextOf(flag, 0, 2, 13447); }

std::wstring SnapResolutionName(int code) {
    static const wchar_t* names[] = {L"320*240", L"640*480", L"800*600", L"1024*768",
                                     L"176*144", L"352*288", L"704*288", L"704*576"};
    // Codes count from 1, so code 5 takes names[4], "176*144", and code 0 has no name. The sample
    // rates below count from 0 instead.
    return code >= 1 && code <= 8 ? names[code - 1] : L"";
}

std::wstring SoundSampleRateName(int rate) {
    static const wchar_t* names[] = {L"8k", L"11k", L"23k", L"32k"};
    return rate >= 0 && rate <= 3 ? names[rate] : L"";
}

namespace {

// Emptiness is tested first so that it gets its own message instead of the range text. Channel 0
// is accepted here, while CheckSnapShot starts at 1.
InputCheck CheckChannel(const std::wstring& channel) {
    if (channel.empty()) return EmptyFieldRefusal(13450);
    return CheckBounds(channel, 0, 255, 13450);
}

// Both commands take these five members from here, so a change of key or time format reaches the
// search and the upload together.
void SetSpan(Json::Value& p, const MediaSpanValues& v) {
    p["CHID"] = ToInt(v.channel);
    p["METY"] = int(v.mediaType);
    p["EVCO"] = int(v.eventCode);
    p["BTM"] = SystemTimeToBcdText(v.begin);
    p["ETM"] = SystemTimeToBcdText(v.end);
}

}  // namespace

// Only the channel can be refused; CheckMediaUpload also compares the two times.
InputCheck CheckMediaSearch(const MediaSpanValues& v) { return CheckChannel(v.channel); }

Json::Value BuildMediaSearchParam(const MediaSpanValues& v) {
    Json::Value p(Json::objectValue);
    SetSpan(p, v);
    return p;
}

std::wstring DescribeMediaSearch(const MediaSpanValues& v, const std::wstring& answerText) {
    // The heading and the five search values form one block, then an empty line sets off the
    // answer, which the caller passes in as finished text.
    return L"\r\n" + BodyText(13454) + L":\r\n" + DescribeLine(BodyText(13450), v.channel) +
           DescribeLine(BodyText(13451), MediaTypeName(v.mediaType)) +
           DescribeLine(BodyText(13452), MediaEventName(v.eventCode)) +
           DescribeLine(BodyText(13453), FormatSystemTime(v.begin)) +
           DescribeLine(BodyText(12409), FormatSystemTime(v.end)) + L"\r\n" +
           DescribeLine(BodyText(13449), answerText);
}

// *out is replaced on failure too, then with an empty answer, so rows of an earlier search do not
// linger. An empty "Item" array counts as success and leaves the title line without rows.
bool ParseMediaSearchAnswer(const char* body, MediaSearchAnswer* out) {
    MediaSearchAnswer answer;
    Json::Value root, items;
    bool ok = JsonParse(body, &root) && JsonGetObject(root, "Item", &items) && items.isArray();
    if (ok) {
        auto joinTabs = [](const std::vector<std::wstring>& cells) {
            std::wstring line;
            // The tab goes in front of each cell but the first, so a line has no trailing tab.
            for (size_t c = 0; c < cells.size(); ++c) line += (c ? L"\t" : L"") + cells[c];
            return line;
        };
        std::vector<std::wstring> titles;
        // The six titles match the six cells of a row below, in order: running number, media id,
        // channel, type, event, time. A new column has to be added in both places.
        for (int id : {11010, 14000, 13450, 13451, 13452, 13431}) titles.push_back(BodyText(id));
        AddStringStatus(answer.text, L"\r\n" + joinTabs(titles), L"\r\n");
        for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
            const Json::Value& item = items[i];
            // Declared inside the loop so that a value of the previous item cannot carry over into
            // this one.
            int id = 0, channel = 0, type = 0, event = 0;
            JsonGetInt(item, "MDID", &id);
            JsonGetInt(item, "CHID", &channel);
            JsonGetInt(item, "METY", &type);
            JsonGetInt(item, "EVCO", &event);
            std::vector<std::wstring> row = {platform::Format(L"%d", int(i) + 1), platform::Format(L"%d", id),
                                             platform::Format(L"%d", channel), MediaTypeName(type),
                                             MediaEventName(event), JsonGetCString(item, "DTM")};
            AddStringStatus(answer.text, joinTabs(row), L"\r\n");
            // The row is moved only after joinTabs has read it for the text; the other way round
            // the line would lose its cells.
            answer.rows.push_back(std::move(row));
        }
    }
    if (out) *out = std::move(answer);
    return ok;
}

InputCheck CheckMediaUpload(const MediaUploadValues& v) {
    if (InputCheck r = CheckChannel(v.span.channel)) return r;
    // Only a negative result passes, so a span whose begin and end are equal is refused like a
    // reversed one.
    if (CompareSystemTime(&v.span.begin, &v.span.end) < 0) return std::nullopt;
    return InputRefusal{BodyText(12411)};
}

Json::Value BuildMediaUploadParam(const MediaUploadValues& v) {
    Json::Value p(Json::objectValue);
    SetSpan(p, v.span);
    p["DELA"] = int(v.deleteFlag);
    return p;
}

std::wstring DescribeMediaUpload(const MediaUploadValues& v) {
    return DescribeLine(BodyText(13450), v.span.channel) + DescribeLine(BodyText(13451), MediaTypeName(v.span.mediaType)) +
           DescribeLine(BodyText(13452), MediaEventName(v.span.eventCode)) +
           DescribeLine(BodyText(13453), FormatSystemTime(v.span.begin)) +
           DescribeLine(BodyText(12409), FormatSystemTime(v.span.end)) +
           DescribeLine(BodyText(13455), MediaDeleteFlagName(v.deleteFlag));
}

InputCheck CheckSingleMediaUpload(const SingleMediaUploadValues& v) {
    // Read as 64 bits so that a number too long for an int is still seen at its real size by the
    // tests below. 1000000000 is refused although an int could hold it, as the limit is the one
    // named in the message.
    long long id = platform::ParseInt64(std::wstring_view(v.mediaId));
    if (v.mediaId.empty() || id <= 0) return InputRefusal{BodyText(12702) + L">0"};
    // Beyond the hint's range a 32-bit read would name another item.
    if (id > 999999999) return InputRefusal{BodyText(12702) + L"1~999999999"};
    return std::nullopt;
}

Json::Value BuildSingleMediaUploadParam(const SingleMediaUploadValues& v) {
    Json::Value p(Json::objectValue);
    p["MDID"] = ToInt(v.mediaId);
    p["DELA"] = int(v.deleteFlag);
    return p;
}

std::wstring DescribeSingleMediaUpload(const SingleMediaUploadValues& v) {
    return DescribeLine(BodyText(14000), v.mediaId) + DescribeLine(BodyText(13455), MediaDeleteFlagName(v.deleteFlag));
}

InputCheck CheckSnapShot(const SnapShotValues& v, bool xinJiang) {
    struct Field {
        const std::wstring& text;
        int labelId;
        long long minimum, maximum;
    };
    // Each entry refers to a text in v and carries its label and limits. The channel must stay
    // first, because the loop below knows it by that position.
    const Field fields[] = {{v.channel, 13450, 1, 255},   {v.command, 13465, 0, 65535},  {v.interval, 13467, 0, 65535},
                            {v.quality, 13470, 1, 10},    {v.brightness, 13471, 0, 255}, {v.contrast, 13472, 0, 127},
                            {v.saturation, 13473, 0, 127}, {v.chroma, 13474, 0, 255}};
    // All emptiness tests come before the first range test: with quality "11" and an empty chroma,
    // the empty chroma is reported.
    for (const Field& f : fields) {
        // With xinJiang set the channel may be left empty. If one is typed, it still has to lie in
        // 1..255 in the second loop.
        if (&f == &fields[0] && xinJiang) continue;
        if (f.text.empty()) return EmptyFieldRefusal(f.labelId);
    }
    for (const Field& f : fields) {
        if (f.text.empty()) continue;  // only the channel under item 644
        if (InputCheck r = CheckBounds(f.text, f.minimum, f.maximum, f.labelId)) return r;
    }
    return std::nullopt;
}

Json::Value BuildSnapShotParam(const SnapShotValues& v) {
    Json::Value p(Json::objectValue);
    p["CHID"] = ToInt(v.channel);
    p["SNOR"] = ToInt(v.command);
    p["SNBT"] = ToInt(v.interval);
    p["SALA"] = int(v.saveFlag);
    p["PIX"] = int(v.resolution);
    p["PIC"] = ToInt(v.quality);
    p["BRI"] = ToInt(v.brightness);
    p["CT"] = ToInt(v.contrast);
    p["HUE"] = ToInt(v.saturation);
    p["COLOR"] = ToInt(v.chroma);
    return p;
}

std::wstring DescribeSnapShot(const SnapShotValues& v) {
    // Makes "label=value" pieces, which are joined by commas into two lines, one for the shot
    // settings and one for the picture attributes. Numbers appear as typed, so "007" stays "007".
    auto pair = [](int id, const std::wstring& value) { return BodyText(id) + L"=" + value; };
    std::wstring settings = pair(13450, v.channel) + L"," + pair(13465, v.command) + L"," + pair(13467, v.interval);
    std::wstring attributes = pair(13443, SnapSaveFlagName(v.saveFlag)) + L"," +
                              pair(13469, SnapResolutionName(v.resolution)) + L"," + pair(13470, v.quality) + L"," +
                              pair(13471, v.brightness) + L"," + pair(13472, v.contrast) + L"," +
                              pair(13473, v.saturation) + L"," + pair(13474, v.chroma);
    return DescribeLine(BodyText(11004), settings) + DescribeLine(BodyText(13475), attributes);
}

InputCheck CheckSound(const SoundValues& v) {
    if (v.seconds.empty()) return EmptyFieldRefusal(13440);
    return CheckBounds(v.seconds, 0, 65535, 13440);
}

Json::Value BuildSoundParam(const SoundValues& v) {
    Json::Value p(Json::objectValue);
    p["SOTI"] = ToInt(v.seconds);
    p["SOOR"] = int(v.command);
    p["SALA"] = int(v.saveFlag);
    p["VOICE"] = int(v.sampleRate);
    return p;
}

std::wstring DescribeSound(const SoundValues& v) {
    // The seconds go through ToInt, so the row shows the number BuildSoundParam sends: "012" is
    // described as 12.
    return DescribeLine(BodyText(13440), platform::Format(L"%d", ToInt(v.seconds))) +
           DescribeLine(BodyText(13442), SoundCommandName(v.command)) +
           DescribeLine(BodyText(13443), SoundSaveFlagName(v.saveFlag)) +
           DescribeLine(BodyText(13444), SoundSampleRateName(v.sampleRate));
}

std::wstring MediaDeleteConfirmText() {
    const std::wstring text = BodyText(13478);
    // The fixed text steps in when the language table has no text 13478, so the question is not
    // shown blank.
    return text.empty() ? std::wstring(L"终端上传后将删除这些多媒体数据，是否继续？") : text;
}

bool ConfirmMediaDelete(int deleteFlag) {
    // The || skips the message box unless the flag is 1, so other flags return true without
    // asking. For flag 1 only the answer 1 counts as consent.
    return deleteFlag != 1 || ShowMsgTipEx(MediaDeleteConfirmText().c_str(), L"", 1) == 1;
}
