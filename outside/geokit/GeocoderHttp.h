// One reverse-geocoding request over plain HTTP/1.1 and the reading of its JSON
// answer. Internal to geokit.
//   ParseHttpUrl: "http://host[:port][/path]" into its parts; false for anything else.
//   ReverseLookup: connects, sends the GET, reads the reply within the deadline and
//     the size bound, parses it; gives up within 50 ms once `stop` is set.
//   ParseReverseAnswer: the JSON body into address and city; false when it is not
//     an object with a "display_name" text (an "error" answer included).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace geokit {

struct HttpUrl {
    std::string host;
    int port = 80;
    std::string path;  // "/reverse" or "<prefix>/reverse"
};

struct Answer {
    bool found = false;
    std::wstring address;
    std::wstring city;
};

constexpr size_t kMaxReplyBytes = 256 * 1024;
constexpr size_t kMaxTextChars = 1023;

bool ParseHttpUrl(const std::string& url, HttpUrl& out);
Answer ReverseLookup(const HttpUrl& url, const std::string& language, double lng, double lat,
                     std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop);
bool ParseReverseAnswer(const std::string& body, Answer& out);
// UTF-8 to wide text: invalid sequences become U+FFFD, control characters blanks,
// cut to kMaxTextChars.
std::wstring CleanText(const std::string& utf8);

}  // namespace geokit
