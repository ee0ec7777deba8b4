/*
 * Asks a web service for the address of a position and turns the JSON reply into an Answer.
 * ParseServiceUrl prepares the service's parts once; ReverseLookup builds the request from them
 * and calls Fetch for each hop, checking every redirect before following it. Fetch drives one
 * libcurl transfer, collects the body through WriteBody and sets a reason on failure; a 200 body
 * goes on to ParseReverseAnswer, which cleans its texts with CleanText. All hops share one
 * deadline. A session's two handles are reused by each request without a lock, so a session serves
 * one thread at a time.
 */
#include "outside/geokit/GeocoderHttp.h"

#include <curl/curl.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include <json/json.h>

namespace geokit {

namespace {

// The cast drops fractions, so 0.4 ms left gives 0, the same as a deadline already passed. Callers
// must treat 0 as expired and not hand it to libcurl, where a time-out of 0 means no limit.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// libcurl's global state is set up once, before the first handle.
void GlobalInit() {
    // Sessions may be constructed on several threads at once; call_once makes the later ones wait
    // until the set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Fixed-point text of a coordinate, independent of the process locale.
std::string Fixed7(double v) {
    // Seven decimals of a degree are about a centimetre. A coordinate fits easily: -179.1234567
    // takes 12 characters. to_chars writes no terminator, so the string is built up to r.ptr.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 7);
    return std::string(buf, r.ptr);
}

// Letters, digits, dots and hyphens only. This also turns down bracketed IPv6 addresses and a
// query or fragment that follows the host without a slash.
bool ValidHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    return true;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A redirect is followed only to the same scheme, host and port, and never to an
// address carrying user info.
bool SameService(const ServiceUrl& base, const std::string& location) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* user = nullptr;
    // The && chain stops at the first failure and leaves the remaining pointers null, which
    // curl_free accepts. CURLU_DEFAULT_PORT fills in the scheme's port when the address names
    // none, so an https target without a port compares as 443.
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    // Success here means that the address has a user part, which is the case to refuse.
    if (curl_url_get(u, CURLUPART_USER, &user, 0) == CURLUE_OK) ok = false;
    if (ok) {
        ok = Lower(scheme) == base.scheme && Lower(host) == Lower(base.host) && std::atoi(port) == base.port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(user);
    curl_url_cleanup(u);
    return ok;
}

// A server-supplied text cut to printable ASCII before it becomes part of an error.
std::string Printable(const std::string& s) {
    // Works byte by byte: a three-byte UTF-8 character becomes three question marks, and the text
    // ends after 200 characters.
    std::string out;
    for (char c : s) {
        if (out.size() >= 200) break;
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

// A failure: its reason (the same for every request that fails the same way)
// and the details of this one.
void Fail(Answer& answer, const std::string& reason, const std::string& detail = std::string()) {
    // With the reason "no connection to the service" and the detail "refused", error reads "no
    // connection to the service (refused)". found is left as it is, false in a fresh Answer.
    answer.reason = reason;
    answer.error = detail.empty() ? reason : reason + " (" + detail + ")";
}

// What WriteBody needs of the current transfer. body is borrowed from Fetch's caller; tooBig
// records why a write was cut short, since libcurl itself reports only a write error.
struct Sink {
    std::string* body;
    bool tooBig = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before appending, so body never exceeds the bound; exactly 262144 bytes still pass.
    // The bytes counted are the decoded ones, so a small compressed reply cannot grow past the
    // limit.
    if (sink->body->size() + n > kMaxReplyBytes) {
        sink->tooBig = true;
        return 0;  // ends the transfer
    }
    sink->body->append(data, n);
    return n;
}

std::string UrlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Encodes each UTF-8 byte on its own: the bytes C3 A9 become %C3%A9. The unsigned type keeps c
    // >> 4 within 0..15, the range of the hex table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// In order of preference: ParseReverseAnswer takes the first key with a non-empty text, so an
// address with both "town" and "county" yields the town.
const char* kCityKeys[] = {"city", "town", "village", "municipality", "county", "state_district", "state"};

}  // namespace

// Works on a local copy and assigns out only at the end, so a refused URL leaves the caller's
// value unchanged. The scheme is matched without regard to case and sets the default port.
bool ParseServiceUrl(const std::string& url, ServiceUrl& out) {
    ServiceUrl u;
    std::string rest;
    if (Lower(url.substr(0, 8)) == "https://") {
        u.scheme = "https";
        u.port = 443;
        rest = url.substr(8);
    } else if (Lower(url.substr(0, 7)) == "http://") {
        u.scheme = "http";
        u.port = 80;
        rest = url.substr(7);
    } else {
        return false;
    }
    const size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (hostPort.empty() || hostPort.find('@') != std::string::npos) return false;
    // The digits after the last colon replace the default port. At most five are accepted, so stoi
    // cannot overflow; 0 and values above 65535 are refused afterwards.
    const size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos) {
        const std::string portText = hostPort.substr(colon + 1);
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        u.port = std::stoi(portText);
        if (u.port <= 0 || u.port > 65535) return false;
        hostPort = hostPort.substr(0, colon);
    }
    if (!ValidHost(hostPort)) return false;
    // ReverseLookup appends its own query to this path, so a '?' or '#' here would change the
    // meaning of what follows. Blanks, control characters and non-ASCII bytes are refused too.
    for (char c : path)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '?' || c == '#')
            return false;
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now: "/osm/" becomes "/osm/reverse", an empty path "/reverse",
    // and "/osm/reverse/" ends as "/osm/reverse" without a second suffix.
    const std::string tail = "/reverse";
    if (path.size() < tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail) != 0) path += tail;
    u.host = Lower(hostPort);
    u.path = path;
    out = u;
    return true;
}

// Decodes one sequence per round. A broken one yields U+FFFD and advances a single byte, so that
// valid text right behind it is still read. The limit counts wide characters, not bytes.
std::wstring CleanText(const std::string& s) {
    std::wstring out;
    size_t i = 0;
    while (i < s.size() && out.size() < kMaxTextChars) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        int len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                len = 1;
            } else {
                // The mask keeps the lead byte's payload bits, and each further byte adds six. For
                // E4 B8 AD: 0xE4 & 0x0F = 4, then 0x138, then 0x4E2D.
                uint32_t v = c & (0x7F >> len);
                bool ok = true;
                for (int k = 1; k < len; ++k) {
                    const unsigned char t = static_cast<unsigned char>(s[i + k]);
                    if ((t & 0xC0) != 0x80) ok = false;
                    v = (v << 6) | (t & 0x3F);
                }
                // Smallest code point allowed for each length, indexed by len. It rejects overlong
                // forms: C0 80 decodes to 0, below 0x80, and becomes two U+FFFD, one for each
                // byte.
                const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
                else len = 1;
            }
        }
        // The Unicode line and paragraph separators count as control characters here, so the
        // result stays on one line.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) cp = L' ';
        out += static_cast<wchar_t>(cp);
        i += len;
    }
    return out;
}

bool ParseReverseAnswer(const std::string& body, Answer& out) {
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        // Limits the nesting depth. JsonCpp throws when it is exceeded, and the catch below turns
        // that into false.
        builder["stackLimit"] = 64;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) return false;
        if (!root.isObject() || root.isMember("error")) return false;
        const Json::Value& name = root["display_name"];
        if (!name.isString()) return false;
        out.address = CleanText(name.asString());
        if (out.address.empty()) return false;
        // A missing city is not a failure: the address alone is enough for found, and city then
        // stays empty.
        out.city.clear();
        const Json::Value& address = root["address"];
        if (address.isObject()) {
            for (const char* key : kCityKeys) {
                const Json::Value& v = address[key];
                if (v.isString() && !v.asString().empty()) {
                    out.city = CleanText(v.asString());
                    break;
                }
            }
        }
        // Set last, so that an exception on the way leaves found as the caller passed it.
        out.found = true;
        return true;
    } catch (...) {
        return false;
    }
}

// Does not throw when libcurl returns a null handle; Fetch checks both and reports the failure in
// its answer.
HttpSession::HttpSession() {
    GlobalInit();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
}

HttpSession::~HttpSession() {
    if (m_easy) curl_easy_cleanup(static_cast<CURL*>(m_easy));
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

// Runs the transfer through the multi interface rather than one blocking call, so that stop can be
// tested between steps. The multi handle also holds the open connections, which is why it lives as
// long as the session.
bool HttpSession::Fetch(const std::string& url, const LookupOptions& options,
                        std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop, long& status,
                        std::string& body, std::string& location, Answer& failure) {
    CURLM* multi = static_cast<CURLM*>(m_multi);
    CURL* easy = static_cast<CURL*>(m_easy);
    if (!multi || !easy) {
        Fail(failure, "the HTTP library could not be started");
        return false;
    }
    const int leftMs = RemainingMs(deadline);
    if (leftMs == 0) {
        Fail(failure, "no answer within the time-out");
        return false;
    }
    // Reset keeps the connection cache, so the next request to the service reuses
    // the connection.
    curl_easy_reset(easy);
    char errorText[CURL_ERROR_SIZE] = {0};
    Sink sink{&body};
    // libcurl keeps only the pointer to this list, so it must live until the transfer is over; it
    // is freed on every way out.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(nullptr, "Accept: application/json"), curl_slist_free_all);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to ReverseLookup, which checks the target before anything is sent to it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every decoding libcurl has (gzip, deflate)
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "fleet-client-geokit/1.0");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // The time left, not the full time-out: if the first of two hops uses 4 s of 10, the second
    // gets about 6000 ms.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(leftMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(leftMs));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Lets libcurl refuse a reply by its announced length; WriteBody covers replies that announce
    // none or grow when decoded.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        Fail(failure, "the HTTP request could not be started");
        return false;
    }
    bool stopped = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        // Tested before stop, so a transfer that has just finished is still used even if a close
        // was requested meanwhile.
        if (running == 0) break;
        if (stop.load()) {
            stopped = true;
            break;
        }
        // Waits of at most 50 ms, so that a close ends the request soon.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    int left = 0;
    // The result is copied out here because the message is no longer valid once the handle is
    // removed below.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
            result = msg->data.result;
            done = true;
        }
    }
    // Done before any of the returns below; a handle still attached could not be added again by
    // the next Fetch.
    curl_multi_remove_handle(multi, easy);
    if (stopped) {
        Fail(failure, "the geocoder was closed");
        return false;
    }
    if (!done) {
        Fail(failure, "the HTTP request did not complete");
        return false;
    }
    if (result != CURLE_OK) {
        // The reason names the kind of failure only: libcurl's text carries the
        // host, the port and times that differ from request to request.
        const std::string detail = errorText[0] ? errorText : curl_easy_strerror(result);
        // The size comes first: a transfer ended by WriteBody arrives as a general write error,
        // and only tooBig tells the real cause.
        if (sink.tooBig || result == CURLE_FILESIZE_EXCEEDED)
            Fail(failure, "the answer is larger than " + std::to_string(kMaxReplyBytes) + " bytes");
        else if (result == CURLE_OPERATION_TIMEDOUT)
            Fail(failure, "no answer within the time-out", detail);
        else if (result == CURLE_PEER_FAILED_VERIFICATION)
            Fail(failure, "the service's certificate is not trusted", detail);
        else if (result == CURLE_SSL_CACERT_BADFILE)
            Fail(failure, "the CA file cannot be read", options.caFile + ": " + detail);
        else if (result == CURLE_COULDNT_RESOLVE_HOST)
            Fail(failure, "the service's name does not resolve", detail);
        else if (result == CURLE_COULDNT_RESOLVE_PROXY)
            Fail(failure, "the proxy's name does not resolve", detail);
        else if (result == CURLE_COULDNT_CONNECT)
            Fail(failure, "no connection to the service", detail);
        else
            Fail(failure, curl_easy_strerror(result), detail);
        return false;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    // The string belongs to the easy handle and is copied before the next reset. With following
    // turned off, libcurl gives here the absolute address it would have gone to.
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) location = redirect;
    return true;
}

Answer HttpSession::ReverseLookup(const ServiceUrl& url, const LookupOptions& options, double lng, double lat,
                                  std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop) {
    Answer answer;
    // A CA file that is not there is said as such, not as an untrusted service.
    if (url.scheme == "https" && !options.caFile.empty() && access(options.caFile.c_str(), F_OK) != 0) {
        Fail(answer, "the CA file does not exist", options.caFile);
        return answer;
    }
    std::string target = url.scheme + "://" + url.host + ":" + std::to_string(url.port) + url.path +
                         "?format=jsonv2&lat=" + Fixed7(lat) + "&lon=" + Fixed7(lng) + "&zoom=18&addressdetails=1";
    if (!options.language.empty()) target += "&accept-language=" + UrlEncode(options.language);
    // Hops 0, 1 and 2 may be redirected; a redirect in answer to hop 3 fails. One lookup therefore
    // sends at most four requests.
    for (int hop = 0;; ++hop) {
        long status = 0;
        std::string body, location;
        if (!Fetch(target, options, deadline, stop, status, body, location, answer)) return answer;
        if (status >= 300 && status < 400 && !location.empty()) {
            if (hop >= kMaxRedirects) {
                Fail(answer, "more than " + std::to_string(kMaxRedirects) + " redirects");
                return answer;
            }
            // Compared with the configured service, not with the previous hop, so a chain cannot
            // drift away step by step.
            if (!SameService(url, location)) {
                Fail(answer, "redirect to another service refused", "to " + Printable(location));
                return answer;
            }
            target = location;
            continue;
        }
        // Also catches a 3xx reply without a target, which the branch above lets through.
        if (status != 200) {
            Fail(answer, "the service answered with HTTP status " + std::to_string(status));
            return answer;
        }
        // The result is not needed: an unreadable or "error" body leaves found false and reason
        // empty, which means that the service answered but knows no address.
        ParseReverseAnswer(body, answer);
        return answer;
    }
}

}  // namespace geokit
