/*
 * Reads JsonCpp values with lenient conversions and writes them as compact text. The JsonGet
 * functions test presence with HasMember and convert through JsonToInt or JsonToString, while the
 * JsonSet functions ignore a target that is neither null nor an object. JsonWrite and
 * JQueryCBWriter share WriteValue, which sorts member names so that equal values give equal text.
 * JsonWriteForLog blanks certain fields in a copy and then uses the same writer.
 */
#include "termdesk/frame/JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/Codec.h"

namespace {

// The length is passed in, so a zero byte inside the text is written as an escape and does not end
// it. Bytes from 0x80 up pass unchanged, which keeps the text in whatever encoding it came in.
void WriteString(const char* p, size_t n, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    out->push_back('"');
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        default:
            if (c < 0x20) {
                *out += "\\u00";
                // The two nibbles give the last two digits: 0x1F has 1 and 15, so the escape ends
                // in 001F.
                out->push_back(kHex[c >> 4]);
                out->push_back(kHex[c & 15]);
            } else {
                out->push_back(char(c));
            }
        }
    }
    out->push_back('"');
}

// Iterative over an explicit stack: a value read from a hostile reply may be
// nested deeper than the thread's stack would allow recursion.
void WriteValue(const Json::Value& root, std::string* out) {
    struct Frame {
        // Borrowed from the value being written, which must stay unchanged until the writer
        // returns.
        const Json::Value* value;
        std::vector<std::string> keys;  // objects: sorted member names
        Json::ArrayIndex next = 0;
    };
    // Writes a simple value and returns true. False means an array or object, for which open
    // pushes a frame.
    auto scalar = [out](const Json::Value& v) {
        switch (v.type()) {
        case Json::nullValue: *out += "null"; return true;
        case Json::intValue: *out += std::to_string(v.asLargestInt()); return true;
        case Json::uintValue: *out += std::to_string(v.asLargestUInt()); return true;
        case Json::realValue: *out += Json::valueToString(v.asDouble()); return true;
        case Json::booleanValue: *out += v.asBool() ? "true" : "false"; return true;
        case Json::stringValue: {
            const char* b = nullptr;
            const char* e = nullptr;
            v.getString(&b, &e);
            WriteString(b, b ? size_t(e - b) : 0, out);
            return true;
        }
        default: return false;
        }
    };
    std::vector<Frame> stack;
    auto open = [&](const Json::Value& v) {
        if (scalar(v)) return;
        Frame f{&v, {}, 0};
        if (v.isObject()) {
            f.keys = v.getMemberNames();
            std::sort(f.keys.begin(), f.keys.end());  // byte order of the keys
            out->push_back('{');
        } else {
            out->push_back('[');
        }
        stack.push_back(std::move(f));
    };
    // A simple root is written at once and leaves the stack empty, so the loop does not run.
    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        bool object = f.value->isObject();
        Json::ArrayIndex count = object ? Json::ArrayIndex(f.keys.size()) : f.value->size();
        if (f.next >= count) {
            out->push_back(object ? '}' : ']');
            stack.pop_back();
            continue;
        }
        // A comma goes before each element but the first. For [1,[2]] the outer frame writes 1,
        // then a comma, then opens the inner frame, which closes before the outer one resumes.
        if (f.next) out->push_back(',');
        // The position is advanced before open is called, because open may move the frames in
        // memory and leave f dangling.
        Json::ArrayIndex i = f.next++;
        if (object) {
            const std::string& key = f.keys[i];
            WriteString(key.data(), key.size(), out);
            out->push_back(':');
            const Json::Value* member = f.value->find(key.data(), key.data() + key.size());
            open(*member);  // may grow the stack: f is not used after this
        } else {
            open((*f.value)[i]);
        }
    }
}

// The type is tested before isMember, which JsonCpp does not allow on arrays or simple values.
bool HasMember(const Json::Value& object, const char* key) {
    return key && object.isObject() && !object.empty() && object.isMember(key);
}

}  // namespace

int JsonToInt(const Json::Value& v) {
    switch (v.type()) {
    case Json::booleanValue: return v.asBool() ? 1 : 0;
    case Json::intValue: return int(v.asLargestInt());
    // Integers wider than 32 bits are narrowed, not clamped as reals are: 4294967295 becomes -1.
    case Json::uintValue: return int(v.asLargestUInt());
    case Json::realValue: {
        // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        double d = std::trunc(v.asDouble());
        if (std::isnan(d)) return 0;
        // Out-of-range values are clamped: a plain conversion would be undefined.
        if (d >= 2147483647.0) return 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int literal.
        if (d <= -2147483648.0) return int(-2147483647 - 1);
        return int(d);
    }
    // Base 0 follows the prefix: "0x10" gives 16, "010" gives 8, and text without a leading number
    // gives 0.
    case Json::stringValue: return int(std::strtol(v.asCString(), nullptr, 0));
    default: return 0;
    }
}

double JsonToDouble(const Json::Value& v) {
    if (v.type() == Json::realValue) return v.asDouble();
    // Anything but a real goes through the integer conversion, so the string "3.7" gives 3.
    return JsonToInt(v);
}

std::string JsonToString(const Json::Value& v) {
    char text[64];
    switch (v.type()) {
    case Json::stringValue: return v.asString();
    // Reals get six decimals, so 1.5 becomes "1.500000"; snprintf cuts a very long number to fit
    // the buffer.
    case Json::realValue: std::snprintf(text, sizeof(text), "%lf", v.asDouble()); return text;
    case Json::uintValue: std::snprintf(text, sizeof(text), "%u", unsigned(v.asLargestUInt())); return text;
    case Json::intValue: std::snprintf(text, sizeof(text), "%d", int(v.asLargestInt())); return text;
    case Json::booleanValue: return v.asBool() ? "1" : "0";
    default: return {};
    }
}

// True means that the member exists, even if its value converts to 0. out may be null to test for
// presence.
bool JsonGetInt(const Json::Value& object, const char* key, int* out) {
    if (!HasMember(object, key)) return false;
    if (out) *out = JsonToInt(object[key]);
    return true;
}

bool JsonGetObject(const Json::Value& object, const char* key, Json::Value* out) {
    if (!HasMember(object, key)) return false;
    const Json::Value& m = object[key];
    // Arrays are accepted as well as objects; for anything else out is left untouched.
    if (!m.isObject() && !m.isArray()) return false;
    if (out) *out = m;
    return true;
}

bool JsonGetString(const Json::Value& object, const char* key, char* buffer, int size) {
    if (!HasMember(object, key)) return false;
    if (!buffer || size <= 0) return true;
    std::string text = JsonToString(object[key]);
    // Exactly size - 1 bytes are written, text first and zeros after it. The last byte of the
    // buffer is not touched, so the caller must have zeroed it: with size 4, "abcdef" fills three
    // bytes with "abc".
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    std::memset(buffer + n, 0, size_t(size - 1) - n);
    return true;
}

std::wstring JsonGetCString(const Json::Value& object, const char* key) {
    char buffer[260] = {};
    // The buffer starts zeroed and the size given is one less than its own, so the text, at most
    // 258 bytes, stays terminated.
    if (!JsonGetString(object, key, buffer, 259)) return {};
    return platform::AnsiToWide(buffer);
}

void JsonSetInt(Json::Value& object, const char* key, int value) {
    // A null value is accepted because JsonCpp turns it into an object at the first keyed access.
    if (!key || !(object.isNull() || object.isObject())) return;
    object[key] = Json::Value(value);
}

void JsonSetString(Json::Value& object, const char* key, const char* text) {
    if (!key || !(object.isNull() || object.isObject())) return;
    object[key] = Json::Value(text ? text : "");
}

void JsonSetValue(Json::Value& object, const char* key, const Json::Value& value) {
    if (!key || !(object.isNull() || object.isObject())) return;
    Json::Value& member = object[key];
    // append turns a null member into an array, so the first call creates the list and later calls
    // extend it. A member of another type is left as it is.
    if (!member.isNull() && !member.isArray()) return;
    member.append(value);
}

std::string JsonWrite(const Json::Value& value, const char* callback) {
    // With the callback cb the text reads cb(...) and a newline; without one it is the bare value
    // and a newline.
    if (callback && *callback) return Json::JQueryCBWriter(callback).write(value);
    std::string out;
    WriteValue(value, &out);
    out.push_back('\n');
    return out;
}

bool JsonParse(const char* text, Json::Value* out) {
    if (!text || !*text || !out) return false;
    try {
        Json::Reader reader(Json::Features::all());
        return reader.parse(text, text + std::strlen(text), *out, true);
    } catch (...) {
        // The reader throws past its nesting limit.
        *out = Json::Value();
        return false;
    }
}

namespace Json {

JQueryCBWriter::JQueryCBWriter(std::string callback) : m_callback(std::move(callback)) {}
JQueryCBWriter::~JQueryCBWriter() = default;

std::string JQueryCBWriter::write(const Value& value) {
    std::string out = m_callback + "(";
    WriteValue(value, &out);
    out += ")\n";
    return out;
}

}  // namespace Json

namespace {

std::string RedactUpgradeText(const std::string& text) {
    static const char kTag[] = "$$upgrade;";
    if (text.compare(0, sizeof(kTag) - 1, kTag) != 0) return text;
    // Fields: tag, server, port, user, password, path.
    size_t start = 0;
    // Four separators are skipped to reach the password. "$$upgrade;h;21;u;p;/a" becomes
    // "$$upgrade;h;21;u;;/a"; with fewer separators the text has no such field and is returned as
    // it came.
    for (int field = 0; field < 4; ++field) {
        size_t at = text.find(';', start);
        if (at == std::string::npos) return text;
        start = at + 1;
    }
    size_t end = text.find(';', start);
    // Without a further separator the password is the last field, and everything from its start is
    // dropped.
    return text.substr(0, start) + (end == std::string::npos ? std::string() : text.substr(end));
}

void Redact(Json::Value& v, int depth) {
    if (depth > 64) return;
    if (v.isArray()) {
        for (Json::Value& item : v) Redact(item, depth + 1);
        return;
    }
    if (!v.isObject()) return;
    // getMemberNames returns its own list, so assigning to members does not disturb the loop.
    for (const std::string& key : v.getMemberNames()) {
        Json::Value& member = v[key];
        // The key stays with an empty value, so the log still shows that the field was present.
        if (key == "DIPWD" || key == "AUT") member = "";
        else if (key == "TextInfo" && member.isString()) member = RedactUpgradeText(member.asString());
        else Redact(member, depth + 1);
    }
}

}  // namespace

std::string JsonWriteForLog(const Json::Value& value) {
    // Working on a copy leaves the caller's value, which may still have to be sent, with its
    // fields intact.
    Json::Value copy = value;
    Redact(copy, 0);
    std::string text = JsonWrite(copy);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
