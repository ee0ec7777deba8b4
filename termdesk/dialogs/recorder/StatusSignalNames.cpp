/*
 * Builds and checks the eight signal names for a set command, reads them back from an answer, and
 * screens recorder answers in general. SignalKey gives the set and the read path the same member
 * names, SINNM0 to SINNM7.
 */
#include "termdesk/dialogs/recorder/StatusSignalNames.h"

#include <string>

#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {
std::string SignalKey(int i) { return "SINNM" + std::to_string(i); }
}  // namespace

Json::Value BuildStatusSignalSetParam(const StatusSignalNames& names) {
    Json::Value param(Json::objectValue);
    JsonSetInt(param, "CDID", kStatusSignalSetWord);
    for (int i = 0; i < 8; ++i) {
        JsonSetString(param, SignalKey(i).c_str(), UrlEncodeIfNeeded(names[size_t(i)].c_str()).c_str());
    }
    return param;
}

// The buffer takes 10 bytes and the terminator: five two-byte characters fit, six need 12 bytes
// and return that signal's index. Empty names are skipped, as 0 from the conversion means failure
// here.
int FindOverlongStatusSignalName(const StatusSignalNames& names) {
    for (int i = 0; i < 8; ++i) {
        const std::wstring& name = names[size_t(i)];
        if (name.empty()) continue;
        char buffer[kStatusSignalNameBytes + 1];
        // 0: longer than 10 bytes, or a character without a GBK code.
        if (WideToGbk(name.c_str(), buffer, sizeof(buffer)) == 0) return i;
    }
    return -1;
}

// The names are cleared before the answer is examined, so a failed read cannot leave earlier names
// behind.
bool ReadStatusSignalNames(const Json::Value& answer, StatusSignalNames* names) {
    if (!names) return false;
    for (auto& n : *names) n.clear();
    Json::Value items;
    if (!JsonGetObject(answer, "Item", &items) || !items.isArray() || items.empty()) return false;
    const Json::Value& first = items[0u];
    for (int i = 0; i < 8; ++i) (*names)[size_t(i)] = JsonGetCString(first, SignalKey(i).c_str());
    return true;
}

// The answer is handed out only after each check has passed; on false the caller's value is
// untouched.
bool AcceptRecorderPageAnswer(const char* content, bool require2012, Json::Value* answer) {
    Json::Value v;
    if (!JsonParse(content, &v)) return false;
    int error = 0, result = 0, version = 0;
    JsonGetInt(v, "Error", &error);
    if (error != 0) return false;
    JsonGetInt(v, "result", &result);
    if (result != 0) return false;
    if (require2012 && (!JsonGetInt(v, "VER", &version) || version != 2012)) return false;
    if (answer) *answer = std::move(v);
    return true;
}
