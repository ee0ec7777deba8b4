/*
 * Wraps one std::string with null-tolerant assignment, comparison, formatting and joining, and
 * builds number texts on top of its Format.
 */
#include "basekit/foundation/text/StringSTL.h"

#include <cstring>

#include "platform/core/Text.h"

CStringSTL& CStringSTL::operator=(const char* s) {
    m_str = s ? s : "";
    return *this;
}

CStringSTL& CStringSTL::operator=(const std::string& s) {
    if (m_str != s) m_str = s;
    return *this;
}

int CStringSTL::Compare(const char* text) const {
    // Null ranks as an empty text would: "A" against null gives 65, an empty string gives 0.
    if (!text) return m_str.empty() ? 0 : static_cast<unsigned char>(m_str[0]);
    return m_str.compare(text);
}

void CStringSTL::TrimRight(char c) {
    size_t e = m_str.size();
    while (e > 0 && m_str[e - 1] == c) --e;
    if (e == 0) return;  // made only of c: left as it is
    m_str.resize(e);
}

int CStringSTL::FormatV(const char* format, va_list args) {
    if (!format) return -1;
    m_str = platform::FormatV(format, args);
    return static_cast<int>(m_str.size());
}

int CStringSTL::Format(const char* format, ...) {
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    int r = FormatV(format, args);
    va_end(args);
    return r;
}

CStringSTL CStringSTL::Right(int n) const { return CStringSTL(platform::Right(m_str, n)); }

void CStringSTL::Append(const char* text) {
    if (text) m_str += text;
}

void CStringSTL::AppendIfNotEmpty(const char* text) {
    if (!m_str.empty()) Append(text);
}

// Adding "a" and then "b" with "," gives "a,b": the separator goes in only when something already
// stands before the item, and a null one joins the items directly.
void CStringSTL::AppendItem(const char* item, const char* separator) {
    if (!item || !*item) return;
    if (!m_str.empty()) Append(separator);
    m_str += item;
}

CStringSTL IntToStringSTL(int value, const char* format) {
    CStringSTL s;
    s.Format(format ? format : "%d", value);
    return s;
}

CStringSTL FormatDouble(double value, const char* format) {
    CStringSTL s;
    s.Format(format ? format : "%lf", value);
    // "%lf" turns 2.5 into "2.500000", trimmed to "2.5"; 2 is trimmed to "2." and gets one zero
    // back below.
    s.TrimRight('0');
    if (!s.IsEmpty() && s.GetString()[s.GetLength() - 1] == '.') s.AppendChar('0');
    return s;
}
