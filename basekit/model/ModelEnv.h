// What the vehicle model reads of the client foundation, by the foundation's own
// managers: the server's age (CMgrAppInfo::IsVersionOld), generation and person
// mode (CSvrVer), the variant bits (CVersionsMgr), the numbered configuration
// items (CConfigLumaraINI), the language texts (CLanguage), the vocabulary terms
// (GetLanguageStr) and the plate colours' texts (GetColorByIndex); text
// conversion, the tick and local time. Each answer is the manager's at the time
// of the call; a test sets the managers themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

namespace model {

// The foundation's answers.
BASEKIT_API bool IsVersionOld();
BASEKIT_API bool IsSvrVerV7();
BASEKIT_API bool IsVersions(int bit);
BASEKIT_API int ReadIniInt(int item);
BASEKIT_API bool IsSupportSvrPeople();
BASEKIT_API bool IsOnlySupportSvrPeople();

// Language text by decimal id (CLanguage::GetString).
BASEKIT_API std::wstring LangText(int id);
// The same text by reference, kept in a table of the calling thread while the
// language stays the same (CLanguage::Generation; no lock, no copy). The
// reference lives as long as the thread and shows the new text after a change of
// language; the buffer of a replaced text is kept for a while, so a pointer taken
// from it stays usable during the expression that took it.
BASEKIT_API const std::wstring& LangTextRef(int id);
// That text as a label shows it: up to its first NUL (as a "%s" takes it), and
// whether the whole text holds a line break (CR or LF). The view lives as the
// reference does.
struct LangLabel {
    std::wstring_view text;
    bool lineBreak = false;
};
BASEKIT_API LangLabel LangLabelRef(int id);
BASEKIT_API std::wstring LanguageTerm(int term);
BASEKIT_API std::wstring ColorText(int index);

// Text conversions.
BASEKIT_API std::wstring AnsiToWide(std::string_view s);
BASEKIT_API std::wstring Utf8ToWide(std::string_view s);
// The record text rule: ANSI on old servers, UTF-8 otherwise.
BASEKIT_API std::wstring RecordTextToWide(std::string_view s);

// Time.
BASEKIT_API uint32_t Tick();
BASEKIT_API bool IsTickElapsed(uint32_t start, uint32_t ms);
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
BASEKIT_API LocalTime NowLocal();
// Seconds of a calendar date-time counted without a time zone (differences of
// two local times are exact, whatever daylight saving does).
BASEKIT_API int64_t CalendarSeconds(const LocalTime& t);
BASEKIT_API LocalTime FromCalendarSeconds(int64_t s);
BASEKIT_API LocalTime GpsToLocal(const _tagGPSTime& t);
// Seconds since 1970 UTC as local time; all zero when it cannot be converted.
BASEKIT_API LocalTime UtcToLocal(int64_t t);
// Local time to seconds since 1970 UTC, daylight saving decided by the system.
BASEKIT_API int64_t LocalToUtc(const LocalTime& t);
// Adds whole months; a day that the target month lacks becomes its last day.
BASEKIT_API LocalTime AddMonths(const LocalTime& t, int months);
BASEKIT_API int DaysInMonth(int year, int month);

// "%04d-%02d-%02d %02d:%02d:%02d", empty for no time.
BASEKIT_API std::wstring FormatGpsTimeText(const _tagGPSTime& t);
// The same text of any time appended to `out` (a zero time shows
// "2000-00-00 00:00:00"); every field is at most two digits wide.
BASEKIT_API void AppendGpsTime(std::wstring& out, const _tagGPSTime& t);

// Appends item to text with the separator between (nothing for an empty item).
BASEKIT_API void AddStringStatus(std::wstring& text, std::wstring_view item, std::wstring_view sep);
// Appends sep unless text is empty or already ends with it: what AddStringStatus
// puts before an item that is then appended in place.
BASEKIT_API void AddSeparator(std::wstring& text, std::wstring_view sep);

// ASCII case-insensitive equality of two bounded 8-bit texts.
BASEKIT_API bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

}  // namespace model
