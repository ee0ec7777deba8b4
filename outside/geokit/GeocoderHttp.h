// One reverse-geocoding request over HTTP or HTTPS (libcurl) and the reading of its
// JSON answer. Internal to geokit.
//   ParseServiceUrl: "http[s]://host[:port][/path]" into its parts; false for anything
//     else (user info, a query, a fragment, other schemes).
//   HttpSession: one per geocoder worker. Keeps its libcurl handles between requests,
//     so that requests to one service reuse the connection (and the TLS session).
//     ReverseLookup connects, sends the GET, follows redirects within the same
//     scheme, host and port (at most kMaxRedirects), reads the reply within the
//     deadline and the size bound (after gzip or deflate decoding) and parses it; it
//     gives up within 50 ms once `stop` is set. Certificates are checked against the
//     system's CA store, or the CA file the installation names. The proxy variables
//     of the environment (http_proxy, https_proxy, no_proxy, ...) are honoured.
//   ParseReverseAnswer: the JSON body into address and city; false when it is not
//     an object with a "display_name" text (an "error" answer included).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace geokit {

struct ServiceUrl {
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 80;
    std::string path;  // "/reverse" or "<prefix>/reverse"
};

struct Answer {
    bool found = false;
    std::wstring address;
    std::wstring city;
    // Why the request failed (connection, name, certificate, CA file, time-out,
    // HTTP status, redirect, size), without the address or anything else that
    // varies between requests; empty when the service answered, found or not.
    std::string reason;
    // The reason with its details ("reason (detail)"); empty with the reason.
    std::string error;
};

constexpr size_t kMaxReplyBytes = 256 * 1024;
constexpr size_t kMaxTextChars = 1023;
constexpr int kMaxRedirects = 3;

bool ParseServiceUrl(const std::string& url, ServiceUrl& out);
bool ParseReverseAnswer(const std::string& body, Answer& out);
// UTF-8 to wide text: invalid sequences become U+FFFD, control characters blanks,
// cut to kMaxTextChars.
std::wstring CleanText(const std::string& utf8);

struct LookupOptions {
    std::string language;  // accept-language; empty: none sent
    std::string caFile;    // PEM file of trusted CAs; empty: the system's store
};

class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    Answer ReverseLookup(const ServiceUrl& url, const LookupOptions& options, double lng, double lat,
                         std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop);

private:
    // One GET of `url`; the status, the body and the redirect target are returned,
    // or false with the answer's reason and error set.
    bool Fetch(const std::string& url, const LookupOptions& options, std::chrono::steady_clock::time_point deadline,
               const std::atomic<bool>& stop, long& status, std::string& body, std::string& location,
               Answer& failure);

    void* m_multi = nullptr;  // CURLM*
    void* m_easy = nullptr;   // CURL*
};

}  // namespace geokit
