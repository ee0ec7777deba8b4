// CStringSTL: an 8-bit string (ANSI code page) over one std::string; never null,
// a null text pointer counts as empty. GetAt past the end throws std::out_of_range
// ("invalid string position") in the caller's code; nothing else throws.
// Format is printf-style with the platform Format rules (C locale); it returns the
// new length, or -1 for a null format.
// IntToStringSTL(value, format or null = "%d"); FormatDouble(value, format or null =
// "%lf") drops trailing zeros and keeps one digit after the point (2 -> "2.0").
#pragma once

#include <cstdarg>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"

class BASEKIT_API CStringSTL {
public:
    CStringSTL() = default;
    CStringSTL(const CStringSTL&) = default;
    CStringSTL(const std::string& s) : m_str(s) {}
    CStringSTL(const char* s) : m_str(s ? s : "") {}
    CStringSTL& operator=(const CStringSTL&) = default;
    CStringSTL& operator=(const char* s);
    CStringSTL& operator=(const std::string& s);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }
    char GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator==(const CStringSTL& other) const { return m_str == other.m_str; }
    void TrimRight(char c);
    void AppendChar(char c) { m_str.push_back(c); }
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int FormatV(const char* format, va_list args);
    CStringSTL Right(int n) const;
    void Append(const char* text);
    void AppendIfNotEmpty(const char* text);
    void AppendItem(const char* item, const char* separator);

private:
    std::string m_str;
};

BASEKIT_API CStringSTL IntToStringSTL(int value, const char* format = nullptr);
BASEKIT_API CStringSTL FormatDouble(double value, const char* format = nullptr);
