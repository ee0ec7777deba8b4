/*
 * Answers the model's questions about its surroundings, mostly by forwarding to the foundation's
 * managers at the time of the call. Language texts also have a cached path: LangTextRef and
 * LangLabelRef share one table per thread through CurrentText, which calls Refresh when the
 * language generation has moved on. Calendar arithmetic works on day numbers without a time zone,
 * while UtcToLocal and LocalToUtc leave the zone to the C library. The joining helpers at the end
 * build separated lists for other model code.
 */
#include "basekit/model/ModelEnv.h"

#include <ctime>
#include <memory>
#include <vector>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/model/FlatIdMap.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"

namespace model {
namespace {

// Texts of one thread, each with the language generation it was read under. A
// text that changes is kept in `retired` for a while, so a pointer into it taken
// before stays valid during the expression that uses it.
struct ThreadTexts {
    struct Entry {
        // False until the first Refresh, so a new entry is read even if the current generation is
        // 0.
        bool kept = false;
        uint64_t generation = 0;
        std::wstring text;
        std::size_t shown = 0;   // characters before the first NUL
        bool lineBreak = false;  // a CR or LF anywhere in text
    };
    // The entries themselves never move, so a reference to one outlives the
    // table's growth.
    FlatIdMap<std::unique_ptr<Entry>> entries;
    std::vector<std::wstring> retired;

    Entry& Find(int id) {
        if (std::unique_ptr<Entry>* found = entries.find(id)) return **found;
        return Add(id);
    }
    // The slow paths stay out of line, so the lookup of a kept text stays short.
    [[gnu::noinline]] Entry& Add(int id) {
        auto entry = std::make_unique<Entry>();
        // The reference is taken before the move, which leaves the local pointer null.
        Entry& added = *entry;
        entries.emplace(id, std::move(entry));
        return added;
    }
    [[gnu::noinline]] Entry& Refresh(Entry& e, int id, uint64_t generation);
};

}  // namespace

bool IsVersionOld() { return CMgrAppInfo::GetInstance()->IsVersionOld() != 0; }
// The leading :: reaches the foundation's function; the bare name would find this one and recurse
// without end.
bool IsSvrVerV7() { return ::IsSvrVerV7() != 0; }
bool IsVersions(int bit) { return ::IsVersionsBit(bit) != 0; }
int ReadIniInt(int item) { return CConfigLumaraINI::GetInstance()->ReadIniInt(item); }
bool IsSupportSvrPeople() { return ::IsSupportSvrPeople() != 0; }
bool IsOnlySupportSvrPeople() { return ::IsOnlySupportSvrPeople() != 0; }

std::wstring LangText(int id) { return CLanguage::GetInstance()->GetString(id); }
namespace {
// The calling thread's entry of text id, current for the language of now.
[[gnu::always_inline]] inline ThreadTexts::Entry& CurrentText(int id) {
    // The library is loaded with the program, so the table takes the static TLS
    // model: a plain thread-pointer access on every lookup.
    thread_local ThreadTexts table [[gnu::tls_model("initial-exec")]];
    // Read before the text. If the generation moves on while Refresh fetches, the entry keeps the
    // older number and the next lookup reads again.
    const uint64_t generation = CLanguage::Generation();
    ThreadTexts::Entry& e = table.Find(id);
    if (e.kept && e.generation == generation) return e;
    return table.Refresh(e, id, generation);
}
}  // namespace
const std::wstring& LangTextRef(int id) { return CurrentText(id).text; }
LangLabel LangLabelRef(int id) {
    const ThreadTexts::Entry& e = CurrentText(id);
    return {std::wstring_view(e.text.data(), e.shown), e.lineBreak};
}
namespace {
ThreadTexts::Entry& ThreadTexts::Refresh(Entry& e, int id, uint64_t generation) {
    std::wstring fresh = LangText(id);
    // An unchanged text keeps its buffer, shown length and line-break flag; only the generation is
    // renewed. A new entry with an empty text passes here too, as its defaults already fit.
    if (fresh != e.text) {
        // At most 64 replaced texts are held per thread; the oldest goes first.
        if (retired.size() >= 64) retired.erase(retired.begin());
        retired.push_back(std::move(e.text));
        e.text = std::move(fresh);
        e.shown = std::char_traits<wchar_t>::length(e.text.c_str());
        e.lineBreak = e.text.find_first_of(L"\r\n") != std::wstring::npos;
    }
    e.generation = generation;
    e.kept = true;
    return e;
}
}  // namespace
std::wstring LanguageTerm(int term) { return ::GetLanguageStr(term); }
std::wstring ColorText(int index) { return ::GetColorByIndex(index); }

std::wstring AnsiToWide(std::string_view s) { return platform::AnsiToWide(s); }
std::wstring Utf8ToWide(std::string_view s) { return platform::Utf8ToWide(s); }
std::wstring RecordTextToWide(std::string_view s) { return IsVersionOld() ? AnsiToWide(s) : Utf8ToWide(s); }

uint32_t Tick() { return platform::GetTickCount(); }
// Unsigned subtraction survives the wrap of the 32-bit tick: start 0xFFFFFFF0 and now 0x10 give 32
// ms.
bool IsTickElapsed(uint32_t start, uint32_t ms) { return static_cast<uint32_t>(Tick() - start) >= ms; }

LocalTime NowLocal() {
    const platform::SystemTime st = platform::GetLocalTime();
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, so the leap day is the last day
    // of a year that starts in March.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0 for March, 31 for
    // April.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days. For 1970-01-01, era 4 and doe 135080 make 719468, so the result
    // is 0.
    return era * 146097 + doe - 719468;
}
// Inverse of DaysFromCivil, using the same March-based year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so the last day of a 4, 100 or 400 year cycle does
    // not spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February get back the year that the March-based count took from them.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

int64_t CalendarSeconds(const LocalTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}
LocalTime FromCalendarSeconds(int64_t s) {
    int64_t days = s / 86400;
    int64_t rest = s % 86400;
    // Division truncates towards zero, so times before 1970 need a borrowed day: -1 becomes day -1
    // with 86399 seconds left, 1969-12-31 23:59:59.
    if (rest < 0) { rest += 86400; --days; }
    LocalTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}
LocalTime GpsToLocal(const _tagGPSTime& g) {
    return LocalTime{static_cast<int>(g.Year) + 2000, static_cast<int>(g.Month), static_cast<int>(g.Day),
                     static_cast<int>(g.Hour), static_cast<int>(g.Minute), static_cast<int>(g.Second)};
}
LocalTime UtcToLocal(int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    if (localtime_r(&tt, &tmv) == nullptr) return LocalTime{};
    return LocalTime{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
}
int64_t LocalToUtc(const LocalTime& t) {
    struct tm tmv {};
    tmv.tm_year = t.year - 1900;
    tmv.tm_mon = t.month - 1;
    tmv.tm_mday = t.day;
    tmv.tm_hour = t.hour;
    tmv.tm_min = t.minute;
    tmv.tm_sec = t.second;
    tmv.tm_isdst = -1;
    // mktime normalises fields out of range and returns -1 for a time it cannot represent; that -1
    // is passed on.
    return static_cast<int64_t>(mktime(&tmv));
}
int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the index inside the table; an invalid month counts as 30 days.
    if (month < 1 || month > 12) return 30;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}
LocalTime AddMonths(const LocalTime& t, int months) {
    LocalTime r = t;
    // Only forward steps are made; zero or negative counts and an invalid month return the date
    // unchanged.
    if (months <= 0 || r.month < 1 || r.month > 12) return r;
    // Months are counted from 0 for the division: 2023-11-30 plus 3 gives total 13, hence February
    // 2024, and the day is cut to 29.
    const int total = r.month - 1 + months;
    r.year += total / 12;
    r.month = total % 12 + 1;
    const int dim = DaysInMonth(r.year, r.month);
    if (r.day > dim) r.day = dim;
    return r;
}

std::wstring FormatGpsTimeText(const _tagGPSTime& t) {
    std::wstring text;
    // Year or month 0 means no time, whatever the other fields hold.
    if (t.Year != 0 && t.Month != 0) AppendGpsTime(text, t);
    return text;
}
void AppendGpsTime(std::wstring& out, const _tagGPSTime& t) {
    // What "%04d-%02d-%02d %02d:%02d:%02d" of 2000 + year gives: the bit fields
    // hold at most 63, so each one is two digits.
    wchar_t s[19];
    // Writes exactly two digits, so v must stay below 100.
    auto two = [](wchar_t* at, unsigned v) {
        at[0] = static_cast<wchar_t>(L'0' + v / 10);
        at[1] = static_cast<wchar_t>(L'0' + v % 10);
    };
    s[0] = L'2';
    s[1] = L'0';
    two(s + 2, t.Year);
    s[4] = L'-';
    two(s + 5, t.Month);
    s[7] = L'-';
    two(s + 8, t.Day);
    s[10] = L' ';
    two(s + 11, t.Hour);
    s[13] = L':';
    two(s + 14, t.Minute);
    s[16] = L':';
    two(s + 17, t.Second);
    // The array has no terminating NUL, so the length is given.
    out.append(s, 19);
}

void AddStringStatus(std::wstring& text, std::wstring_view item, std::wstring_view sep) {
    // Returns before the separator, so an empty item leaves no dangling one.
    if (item.empty()) return;
    AddSeparator(text, sep);
    text += item;
}
void AddSeparator(std::wstring& text, std::wstring_view sep) {
    // "a" gets a comma but "a," does not. The size test comes first because the subtraction in
    // compare would wrap on a shorter text.
    if (!text.empty() && !sep.empty() &&
        (text.size() < sep.size() || text.compare(text.size() - sep.size(), sep.size(), sep) != 0))
        text += sep;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded, independent of the locale; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace model
