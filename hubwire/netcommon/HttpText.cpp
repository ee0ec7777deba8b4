/*
 * Builds HTTP request text and examines replies as plain strings, without any socket work. A
 * receiver can call IsHttpReplyComplete on the bytes collected so far until it returns 1, then
 * ParseHttpReply for the status and body. Both take the body size from ContentLengthOf, which
 * needs the CRLF that ends the header line. Header names are matched case-sensitively, and the
 * functions keep no state between calls.
 */
#include "hubwire/netcommon/HttpText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace netcommon {

namespace {

constexpr const char* kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kContentLength = "Content-Length:";

// A negative length means NUL-terminated text. Null becomes an empty view, so the searches that
// follow simply find nothing.
std::string_view View(const char* text, int length) {
    if (!text) return {};
    if (length < 0) return std::string_view(text);
    return std::string_view(text, static_cast<size_t>(length));
}

// Parses the value of the first Content-Length header; false when absent or bad.
bool ContentLengthOf(std::string_view text, long* value) {
    *value = 0;
    size_t at = text.find(kContentLength);
    if (at == std::string_view::npos) return false;
    size_t start = at + kContentLength.size();
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) return false;
    std::string_view v = text.substr(start, end - start);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        // Testing after each digit stops a long run of digits early, and n cannot get beyond ten
        // times the cap plus 9. The output is still 0 on this exit, because it receives n only
        // after the last digit.
        if (n > kMaxHttpContentLength) return false;
    }
    *value = n;
    return true;
}

}  // namespace

std::string FormatHttpDate(time_t when) {
    struct tm t {};
    // Used when the time cannot be converted. The text is the one that time 0 would produce, so
    // the request still carries a well-formed date line.
    if (!gmtime_r(&when, &t)) return "Date: Thu, Jan 01 1970 00:00:00 GMT\r\n";
    // Names written by hand: strftime would follow the process locale.
    char line[64];
    std::snprintf(line, sizeof(line), "Date: %s, %s %02d %04d %02d:%02d:%02d GMT\r\n", kWeekDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return line;
}

std::string GetHttpDate() { return FormatHttpDate(time(nullptr)); }

std::string BuildHttpRequest(int mainType, int subType, const char* query, const char* body, const char* dateLine) {
    // A supplied dateLine must end with its own "\r\n", because the next header is appended
    // directly behind it.
    std::string date = dateLine ? std::string(dateLine) : GetHttpDate();
    // The "?" is written even without a query: types 1 and 2 with a null query give "/1/2?
    // HTTP/1.1 ".
    std::string out = "/" + std::to_string(mainType) + "/" + std::to_string(subType) + "?" + (query ? query : "") +
                      " HTTP/1.1 \r\n" + date;
    // A null or empty body selects GET, so a POST with no content cannot be built here.
    if (body && *body) {
        out = "POST " + out;
        out += "Content-Length: " + std::to_string(std::strlen(body)) + "\r\n";
        out += "Content-Type: text/html;charset=utf-8\r\n";
        out += "Connection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n";
        out += body;
    } else {
        out = "GET " + out;
        out += "Connection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n";
    }
    return out;
}

int BuildHttpRequest(char* buffer, int bufferSize, int mainType, int subType, const char* query, const char* body,
                     const char* dateLine) {
    if (!buffer || bufferSize < 1) return 0;
    std::string text = BuildHttpRequest(mainType, subType, query, body, dateLine);
    // Text that is too long is cut, and the return value counts the bytes written, not those
    // needed. A result of bufferSize - 1 can therefore mean a cut request.
    size_t n = std::min(text.size(), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int HasContentLength(const char* text) {
    // The whole text is searched, so a match inside a body counts as well.
    return text && std::strstr(text, "Content-Length:") ? 1 : 0;
}

int IsDigitString(const char* text) {
    if (!text) return 0;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return 0;
    // An empty string contains no wrong character and yields 1.
    return 1;
}

long GetContentLength(const char* text) {
    long value = 0;
    ContentLengthOf(View(text, -1), &value);
    // 0 can mean an absent header, a malformed or too large value, or a real zero;
    // HasContentLength tells the absent case apart.
    return value;
}

int IsHttpReplyComplete(const char* text, int received) {
    std::string_view v = View(text, received);
    size_t end = v.find("\r\n\r\n");
    if (end == std::string_view::npos) return 0;
    // Two bytes of the blank line stay in the view. Without them a Content-Length in the last
    // header line would have no "\r\n" behind it and be rejected.
    std::string_view header = v.substr(0, end + 2);
    // With no declared length the reply counts as complete as soon as its headers are.
    if (header.find(kContentLength) == std::string_view::npos) return 1;
    long length = 0;
    ContentLengthOf(header, &length);
    // The 4 is the blank line's "\r\n\r\n": with end 50 and a length of 10, 64 bytes are needed.
    // An unreadable length leaves 0, so the headers alone suffice.
    int64_t need = static_cast<int64_t>(end) + 4 + length;
    return static_cast<int64_t>(v.size()) >= need ? 1 : 0;
}

int ParseHttpReply(const char* text, int length, int* status, std::string* body) {
    std::string_view v = View(text, length);
    // Bytes in front of "HTTP/" are skipped. Without that mark the function returns 0 and leaves
    // status and body untouched.
    size_t http = v.find("HTTP/");
    if (http == std::string_view::npos) return 0;
    // Status line: "HTTP/x.y 200 OK".
    size_t lineEnd = v.find_first_of("\r\n", http);
    std::string_view line = v.substr(http, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - http);
    int code = 400;
    size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
        std::string_view rest = line.substr(blank);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        // Only the literal "200 OK", followed by a blank or the line end, gives 200. A 404, a bare
        // "200" and "200 OKAY" are all reported as 400.
        if (rest.substr(0, 6) == "200 OK" && (rest.size() == 6 || rest[6] == ' ')) code = 200;
    }
    if (status) *status = code;
    if (body) {
        body->clear();
        long contentLength = 0;
        size_t headEnd = v.find("\r\n\r\n", http);
        if (headEnd != std::string_view::npos && ContentLengthOf(v.substr(0, headEnd + 2), &contentLength) &&
            contentLength > 0) {
            size_t start = headEnd + 4;
            // A body that is still arriving yields the part received so far, and bytes beyond the
            // declared length are left out.
            size_t take = std::min(static_cast<size_t>(contentLength), v.size() - start);
            body->assign(v.data() + start, take);
        }
    }
    // 1 means only that "HTTP/" was found; success of the request has to be read from status.
    return 1;
}

}  // namespace netcommon
