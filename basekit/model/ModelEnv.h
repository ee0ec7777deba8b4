// What the vehicle model needs of its surroundings: server generation, variant
// bits, numbered configuration items, language texts, the tick, local time and the
// record text rule. Everything goes through this one seam so that the model can be
// pointed at the client foundation's managers (CMgrAppInfo, CSvrVer, CVersionsMgr,
// CConfigLumaraINI, CLanguage) in one place. Until a source is installed, values
// come from the settings below (tests set them directly).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

namespace model {

// Sources of the foundation's answers. A null member keeps the built-in value.
struct EnvSource {
    int (*isVersionOld)() = nullptr;          // CMgrAppInfo::IsVersionOld
    int (*isSvrVerV7)() = nullptr;            // CSvrVer::IsSvrVerV7
    int (*isVersions)(int bit) = nullptr;     // CVersionsMgr::IsVersions
    int (*readIniInt)(int item) = nullptr;    // CConfigLumaraINI::ReadIniInt
    int (*isSupportSvrPeople)() = nullptr;    // IsSupportSvrPeople
    int (*isOnlySupportSvrPeople)() = nullptr;
    std::wstring (*langText)(int id) = nullptr;        // CLanguage::GetString
    // Changes whenever langText's answers may change (CLanguage::Generation). Without
    // it the texts of langText are asked again on every use.
    uint64_t (*langGeneration)() = nullptr;
    std::wstring (*languageTerm)(int term) = nullptr;  // GetLanguageStr
    std::wstring (*colorText)(int index) = nullptr;    // GetColorByIndex
};
BASEKIT_API void SetEnvSource(const EnvSource& source);
BASEKIT_API EnvSource GetEnvSource();

// Built-in values, used where no source is installed.
BASEKIT_API void SetServer(bool oldServer, bool v7);
BASEKIT_API void SetPeopleMode(bool supportPeople, bool onlyPeople);
BASEKIT_API void SetVersionBit(int bit, bool on);
BASEKIT_API void SetConfigItem(int item, int value);
BASEKIT_API void ResetSettings();

BASEKIT_API bool IsVersionOld();
BASEKIT_API bool IsSvrVerV7();
BASEKIT_API bool IsVersions(int bit);
BASEKIT_API int ReadIniInt(int item);
BASEKIT_API bool IsSupportSvrPeople();
BASEKIT_API bool IsOnlySupportSvrPeople();

// Language text by decimal id (section "STRING"). Built-in: texts set here or
// read from a language file ("id=text" lines, UTF-8; other lines are skipped).
BASEKIT_API std::wstring LangText(int id);
// The same text by reference, kept in a table of the calling thread while the
// language stays the same (no lock, no copy). The reference lives as long as the
// thread and shows the new text after a change of language; the buffer of a
// replaced text is kept for a while, so a pointer taken from it stays usable
// during the expression that took it.
BASEKIT_API const std::wstring& LangTextRef(int id);
// That text as a label shows it: up to its first NUL (as a "%s" takes it), and
// whether the whole text holds a line break (CR or LF). The view lives as the
// reference does.
struct LangLabel {
    std::wstring_view text;
    bool lineBreak = false;
};
BASEKIT_API LangLabel LangLabelRef(int id);
BASEKIT_API void SetLangText(int id, const std::wstring& text);
BASEKIT_API bool LoadLangFile(const std::string& path);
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
