// What the user is told while the run goes on: problems a library meets on the
// way that change what the user sees but stop nothing (a language file that is
// missing or holds no texts, a configuration file refused for its size).
//   TellUser(text)      writes "notice: <text>" to basekit's log and keeps the
//                       text for the host; a text told before is dropped, so
//                       each is told once per process.
//   TakeUserNotices()   the texts told since the last call, oldest first, and
//                       also the INI layer's own (platform::TakeProfileNotices),
//                       which are logged as they are taken. The host prints
//                       them (fleethost: on stderr).
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API void TellUser(const std::wstring& text);
BASEKIT_API std::vector<std::wstring> TakeUserNotices();
