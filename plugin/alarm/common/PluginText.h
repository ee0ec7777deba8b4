// Text helpers shared by both alarm plug-ins: the plug-in's own language texts,
// bounded reads of the 8-bit fields of an alarm record, and the copies into the
// host's UTF-16 name fields and wide detail buffers.
// Stateless; safe on any thread (the language table locks itself).
#pragma once

#include <cstddef>
#include <string>

namespace alarmplugin {

// Text id of the plug-in's own language table; empty when missing.
std::wstring Text(int id);

// An 8-bit record field read up to its NUL or its size, whichever comes first.
std::wstring AnsiField(const char* field, std::size_t size);
std::wstring Utf8Field(const char* field, std::size_t size);
template <std::size_t N>
std::wstring AnsiField(const char (&field)[N]) {
    return AnsiField(field, N);
}
template <std::size_t N>
std::wstring Utf8Field(const char (&field)[N]) {
    return Utf8Field(field, N);
}

// Copies text into a UTF-16 field of units units: at most units - 1 units, then
// a NUL. Characters outside the BMP become surrogate pairs and are never split.
void CopyToUtf16(char16_t* field, int units, const std::wstring& text);
// Copies text into a wide buffer of units units (at most units - 1, then a NUL);
// nothing for a null buffer or units <= 0.
void CopyToWide(wchar_t* buffer, int units, const std::wstring& text);
// A UTF-16 field read back as wide text (tests and the host).
std::wstring FromUtf16(const char16_t* field, int units);

}  // namespace alarmplugin
