/*
 * Carries a driving rule from the dialog's input to a JSON command, and from the terminal's answer
 * back to a record that can be described. CheckDrivingRule and ParseDrivingRuleAnswer both fill a
 * DrivingRuleRecord, which BuildDrivingRuleParam and DescribeDrivingRule read. The record keeps
 * the unit the dialog shows, so the ban's minutes become seconds only on the way out and minutes
 * again on the way in. TextsOf supplies the keys, labels and formats by which the two kinds
 * differ.
 */
#include "termdesk/dialogs/bodies/DrivingRuleBodies.h"

#include <cstdio>

#include "platform/core/Text.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {

// The labels stand in the order DescribeDrivingRule prints them: dates, times, first number,
// second number. Both formats must take exactly one int, since that is what they are given.
struct RuleTexts {
    const char* firstKey;
    const char* secondKey;
    const wchar_t* labels[4];
    const wchar_t* datesCancelled;
    const wchar_t* timesCancelled;
    const wchar_t* firstFormat;
    const wchar_t* secondFormat;
};

// The tables are static, so the returned reference stays valid after the call. A kind other than
// Night gets the ban's texts.
const RuleTexts& TextsOf(DrivingRuleKind kind) {
    static const RuleTexts night{"LMT",
                                 "PCT",
                                 {L"夜间限制日期", L"夜间时间范围", L"夜间连续驾驶时间门限", L"超速限速值百分比"},
                                 L"取消夜间驾驶限制",
                                 L"取消夜间时间设置",
                                 L"%d(秒)",
                                 L"%d%%"};
    static const RuleTexts ban{"SEC",
                               "SPD",
                               {L"禁驾限制日期", L"禁止驾驶时间范围", L"行车时间", L"行车速度"},
                               L"取消禁止驾驶",
                               L"取消禁驾报警设置",
                               L"%d(分钟)",
                               L"%d(KM/H)"};
    return kind == DrivingRuleKind::Night ? night : ban;
}

bool IsValidDate(const SYSTEMTIME& t) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be tested before it indexes the table below; month 0 would otherwise read
    // in front of it.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
    // The century rule matters within the accepted years: 2000-02-29 is valid as 2000 divides by
    // 400, while 2100-02-29 is refused.
    bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    int last = t.wMonth == 2 ? (leap ? 29 : 28) : days[t.wMonth - 1];
    return t.wDay <= last;
}

}  // namespace

// Both kinds are checked alike, hence the unnamed parameter. *out is written only after the dates
// have passed, so a refusal leaves the caller's record as it was; out may be null.
InputCheck CheckDrivingRule(DrivingRuleKind, const DrivingRuleInput& in, DrivingRuleRecord* out) {
    DrivingRuleRecord r;
    if (in.datesOn) {
        if (!IsValidDate(in.firstDate) || in.firstDate.wYear < 2000 || in.firstDate.wYear > 2100)
            return InputRefusal{L"开始日期错误"};
        if (!IsValidDate(in.lastDate) || in.lastDate.wYear < 2000 || in.lastDate.wYear > 2100)
            return InputRefusal{L"结束日期错误"};
        // Only the date fields are taken over, so a time of day held by the date pickers does not
        // reach the record. The times below are copied the same way, without their pickers' dates.
        r.begin.wYear = in.firstDate.wYear, r.begin.wMonth = in.firstDate.wMonth, r.begin.wDay = in.firstDate.wDay;
        r.end.wYear = in.lastDate.wYear, r.end.wMonth = in.lastDate.wMonth, r.end.wDay = in.lastDate.wDay;
    }
    if (in.timesOn) {
        r.begin.wHour = in.startTime.wHour, r.begin.wMinute = in.startTime.wMinute, r.begin.wSecond = in.startTime.wSecond;
        r.end.wHour = in.endTime.wHour, r.end.wMinute = in.endTime.wMinute, r.end.wSecond = in.endTime.wSecond;
    }
    r.first = platform::ParseInt(std::wstring_view(in.first));
    r.second = platform::ParseInt(std::wstring_view(in.second));
    if (out) *out = r;
    return std::nullopt;
}

Json::Value BuildDrivingRuleParam(DrivingRuleKind kind, const DrivingRuleRecord& record) {
    const RuleTexts& t = TextsOf(kind);
    Json::Value p(Json::objectValue);
    p["BTM"] = SystemTimeToText(record.begin);
    p["ETM"] = SystemTimeToText(record.end);
    // The ban's minutes go out as seconds: 240 is sent as 14400. The night limit is already in
    // seconds.
    p[t.firstKey] = kind == DrivingRuleKind::Night ? record.first : record.first * 60;
    p[t.secondKey] = record.second;
    return p;
}

bool ParseDrivingRuleAnswer(DrivingRuleKind kind, const char* body, DrivingRuleRecord* out) {
    Json::Value root;
    if (!JsonParse(body, &root)) return false;
    // Both start at 0, the value that counts as success, so only a non-zero code ends the parse.
    int error = 0, result = 0;
    JsonGetInt(root, "Error", &error);
    JsonGetInt(root, "result", &result);
    if (error != 0 || result != 0) return false;
    const RuleTexts& t = TextsOf(kind);
    DrivingRuleRecord r;
    char begin[32] = {}, end[32] = {};
    int first = 0, second = 0;
    // The four members are taken together or not at all: when one is lacking, r keeps its initial
    // state, yet the function still returns true.
    if (JsonGetString(root, "BTM", begin, 32) && JsonGetString(root, "ETM", end, 32) &&
        JsonGetInt(root, t.firstKey, &first) && JsonGetInt(root, t.secondKey, &second)) {
        auto scan = [](const char* text, SYSTEMTIME* time) {
            // sscanf stops at the first part that does not match and leaves the rest of f at 0.
            // "2000-00-00" alone thus gives year 2000 with month, day and the three time fields 0.
            int f[6] = {};
            std::sscanf(text, "%04d-%02d-%02d %02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
            time->wYear = uint16_t(f[0]), time->wMonth = uint16_t(f[1]), time->wDay = uint16_t(f[2]);
            time->wHour = uint16_t(f[3]), time->wMinute = uint16_t(f[4]), time->wSecond = uint16_t(f[5]);
        };
        scan(begin, &r.begin);
        scan(end, &r.end);
        // Whole-number division drops the rest: 14400 seconds give 240 minutes, 90 seconds give 1.
        r.first = kind == DrivingRuleKind::Night ? first : first / 60;
        r.second = second;
    }
    if (out) *out = r;
    return true;
}

bool AnswerCancelsDates(const DrivingRuleRecord& r) {
    return r.begin.wYear == 2000 && r.begin.wMonth == 0 && r.begin.wDay == 0 && r.end.wYear == 2000 &&
           r.end.wMonth == 0 && r.end.wDay == 0;
}

bool AnswerCancelsTimes(const DrivingRuleRecord& r) {
    // All six fields must be zero: 00:00:00 to 06:00:00 is still a time range, while midnight to
    // midnight reads as cancelled.
    return r.begin.wHour == 0 && r.begin.wMinute == 0 && r.begin.wSecond == 0 && r.end.wHour == 0 &&
           r.end.wMinute == 0 && r.end.wSecond == 0;
}

std::wstring DescribeDrivingRule(DrivingRuleKind kind, const DrivingRuleRecord& r) {
    const RuleTexts& t = TextsOf(kind);
    // The year is left out of this test, because a cancelled date has year 0 in a record to send
    // and 2000 in an answer. AnswerCancelsDates is stricter and accepts the answer's form only.
    std::wstring dates = r.begin.wMonth == 0 && r.begin.wDay == 0
                             ? std::wstring(t.datesCancelled)
                             : platform::Format(L"%04d:%02d:%02d - %04d:%02d:%02d", r.begin.wYear, r.begin.wMonth,
                                                r.begin.wDay, r.end.wYear, r.end.wMonth, r.end.wDay);
    std::wstring times = AnswerCancelsTimes(r)
                             ? std::wstring(t.timesCancelled)
                             : platform::Format(L"%02d:%02d:%02d - %02d:%02d:%02d", r.begin.wHour, r.begin.wMinute,
                                                r.begin.wSecond, r.end.wHour, r.end.wMinute, r.end.wSecond);
    // The numbers need no conversion, as the record already holds the unit named in the format:
    // 240 for the ban prints as 240 minutes.
    return DescribeLine(t.labels[0], dates) + DescribeLine(t.labels[1], times) +
           DescribeLine(t.labels[2], platform::Format(t.firstFormat, r.first)) +
           DescribeLine(t.labels[3], platform::Format(t.secondFormat, r.second));
}
