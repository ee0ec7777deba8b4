// The JSON texts of terminal commands: the one writer of command texts for the
// whole plug-in (the command frame and the setting dialogs), and the small
// helpers over Json::Value with which dialogs build parameters and read answers.
//
// Written texts are compact, list the members of every object in ascending byte
// order of their keys and end with one line feed ("null\n" for a null value).
// Strings are byte-transparent: '"' and '\' are escaped, \b \f \n \r \t stand for
// their bytes, every other byte below 0x20 is \u00XX in upper-case hex, and every
// other byte (GBK included) is written as it is. jsoncpp is used for Value and
// for reading only: its own writers escape non-ASCII bytes.
//
// Reading never throws: JsonParse catches the reader's exceptions (deep nesting),
// and the getters look at the value's type before every member access.
// Thread-safe (no state); no function logs.
#pragma once

#include <json/value.h>

#include <string>

#include "termdesk/controls/TermdeskExport.h"

TERMDESK_API int JsonToInt(const Json::Value& v);
TERMDESK_API double JsonToDouble(const Json::Value& v);
TERMDESK_API std::string JsonToString(const Json::Value& v);
TERMDESK_API bool JsonGetInt(const Json::Value& object, const char* key, int* out);
TERMDESK_API bool JsonGetObject(const Json::Value& object, const char* key, Json::Value* out);
TERMDESK_API bool JsonGetString(const Json::Value& object, const char* key, char* buffer, int size);
// The member as wide text from the ANSI code page; at most 258 bytes are read.
TERMDESK_API std::wstring JsonGetCString(const Json::Value& object, const char* key);
TERMDESK_API void JsonSetInt(Json::Value& object, const char* key, int value);
TERMDESK_API void JsonSetString(Json::Value& object, const char* key, const char* text);
// Appends a copy of value to the array member object[key] (made on first use).
TERMDESK_API void JsonSetValue(Json::Value& object, const char* key, const Json::Value& value);
// The compact text; with a non-empty callback the JSONP form "cb(<text>)\n".
TERMDESK_API std::string JsonWrite(const Json::Value& value, const char* callback = nullptr);
// The compact text for a log line: the values of the members that carry
// passwords and authentication codes ("DIPWD", "AUT", at any depth) are
// emptied, and so is the password field (the fourth after the tag) of a
// "TextInfo" that is an upgrade instruction ("$$upgrade;...").
TERMDESK_API std::string JsonWriteForLog(const Json::Value& value);
// False for a null or empty text and for text that is not JSON; comments are
// allowed and any value may stand at the root.
TERMDESK_API bool JsonParse(const char* text, Json::Value* out);

namespace Json {

// The JSONP writer: the callback name, "(", the compact text without its line
// feed, ")" and a line feed.
class TERMDESK_API JQueryCBWriter {
public:
    explicit JQueryCBWriter(std::string callback);
    virtual ~JQueryCBWriter();
    virtual std::string write(const Value& value);

private:
    std::string m_callback;
};

}  // namespace Json
