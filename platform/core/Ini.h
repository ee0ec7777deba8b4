// INI profile functions with the semantics of the Win32 private-profile calls.
//
// Reading
//   - Section and key names match case-insensitively; blanks around names and
//     values are trimmed; a value in matching quotes ("..." or '...') loses them.
//   - Lines whose first non-blank character is ';' are comments. The first
//     section of a name and the first key of a name win.
//   - A missing file, section or key gives the default (null default = ""), with
//     its trailing blanks dropped. A key that is present but empty gives "".
//   - GetProfileString copies at most size-1 characters and a NUL and returns the
//     count copied; a truncated value returns size-1. A null key lists the keys of
//     the section, a null section lists the sections: each name NUL-terminated,
//     then a final NUL; a truncated list returns size-2.
//   - GetProfileInt: the default when the key is missing or empty; otherwise an
//     optional sign and leading decimal digits (no hex), 0 when none; the 32-bit
//     result keeps its sign ("-2147483648" reads back negative).
// Writing
//   - WriteProfileString(section, key, value): a null value deletes the key, a
//     null key deletes the whole section. A missing file or section is created.
//     Other lines, comments, line ends and the spelling of existing keys are
//     kept. Returns true on success.
// Encodings
//   - UTF-16LE with BOM, UTF-8 with BOM, and files without BOM: those are read as
//     UTF-8 when every byte sequence is valid UTF-8, else in the ANSI code page
//     (GBK). A write keeps the file's encoding (a BOM-less file that was ASCII or
//     GBK stays ANSI, characters outside it become '?'); new files are ANSI.
// Visibility
//   - Parsed files are cached per path and re-read when the file changes on disk;
//     a write in this process is seen by the next read at once.
// Size
//   - A file is read in memory of about its size (its text once, as UTF-8, and
//     offsets of its headers and key lines). A file larger than
//     kMaxProfileFileBytes (16 MB), which no real configuration reaches, is not
//     read: every read of it gives the default, every write to it fails and leaves
//     it as it is, and it is told once (TakeProfileNotices, the debug trace).
// Narrow forms: names, values and defaults are in the ANSI code page; paths are
// UTF-8. Wide paths are converted to UTF-8. Both forms accept "\" in paths and find
// a file case-insensitively when the exact name is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API uint32_t GetProfileString(const wchar_t* section, const wchar_t* key,
                                            const wchar_t* def, wchar_t* buffer, uint32_t size,
                                            const wchar_t* file);
PLATFORM_CORE_API int GetProfileInt(const wchar_t* section, const wchar_t* key, int def,
                                    const wchar_t* file);
PLATFORM_CORE_API bool WriteProfileString(const wchar_t* section, const wchar_t* key,
                                          const wchar_t* value, const wchar_t* file);

PLATFORM_CORE_API uint32_t GetProfileString(const char* section, const char* key, const char* def,
                                            char* buffer, uint32_t size, const char* file);
PLATFORM_CORE_API int GetProfileInt(const char* section, const char* key, int def,
                                    const char* file);
PLATFORM_CORE_API bool WriteProfileString(const char* section, const char* key,
                                          const char* value, const char* file);

// Whole-value conveniences (no buffer limit).
PLATFORM_CORE_API std::wstring ReadProfileString(const std::wstring& section, const std::wstring& key,
                                                 const std::wstring& def, const std::wstring& file);
PLATFORM_CORE_API bool HasProfileKey(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& file);

// Several key writes into one file with one read and one store of it: the file
// ends as WriteProfileString of each in order would leave it. A removal of a
// missing key and (keepEqual) a value the key already holds leave the file alone;
// when nothing changes the file is not written. Returns false when the store fails.
// The names and values are views: what they point at must outlive the call. Like
// the C-string forms, a value ends at its first NUL.
struct ProfileWrite {
    std::wstring_view section, key;
    std::optional<std::wstring_view> value;  // none: remove the key
    bool keepEqual = true;
};
PLATFORM_CORE_API bool WriteProfileStrings(const std::vector<ProfileWrite>& writes, const std::wstring& file);

inline constexpr uint64_t kMaxProfileFileBytes = 16u << 20;

// What the layer has to tell since the last call, each once: "<file>: not read,
// it is larger than 16 MB (<size> bytes); its defaults apply".
PLATFORM_CORE_API std::vector<std::wstring> TakeProfileNotices();

// Drops the parsed-file cache (tests that rewrite a file within one timestamp).
PLATFORM_CORE_API void FlushProfileCache();

}  // namespace platform
