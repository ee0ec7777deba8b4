// The names of the eight status signals D0..D7 of a GB/T 19056-2012 recorder:
// the set command's parameters (0x8701, word 84H), the length check of the
// names and the names read from the 06H answer, for the status-signal dialog.
// Also the answer check every recorder setting page runs first. Pure functions,
// any thread.
#pragma once

#include <json/value.h>

#include <array>
#include <string>

#include "termdesk/controls/TermdeskExport.h"

using StatusSignalNames = std::array<std::wstring, 8>;

constexpr int kStatusSignalReadWord = 0x06;
constexpr int kStatusSignalSetWord = 0x84;
constexpr int kStatusSignalNameBytes = 10;

// {"CDID":132,"SINNM0".."SINNM7"}: each name as GBK bytes (raw in the written
// text), URL-encoded only when it holds '+' or '%'.
TERMDESK_API Json::Value BuildStatusSignalSetParam(const StatusSignalNames& names);
// The first signal whose name does not fit into 10 GBK bytes or holds a
// character GBK lacks (it could not be sent as typed); -1 when all fit.
TERMDESK_API int FindOverlongStatusSignalName(const StatusSignalNames& names);
// The names of the first element of the answer's "Item" array; missing names
// stay empty. False (names all empty) when the array has no element.
TERMDESK_API bool ReadStatusSignalNames(const Json::Value& answer, StatusSignalNames* names);

// The answer check of the recorder setting pages: the content parses, "Error"
// and "result" are 0 (absent counts as 0) and, when require2012, "VER" is 2012.
TERMDESK_API bool AcceptRecorderPageAnswer(const char* content, bool require2012, Json::Value* answer);
