// Wide text of the client libraries to and from Qt strings (wchar_t is UTF-32 here).
#pragma once

#include <string>

#include <QString>

namespace platform::ui {

inline QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring FromQString(const QString& text) { return text.toStdWString(); }

}  // namespace platform::ui
