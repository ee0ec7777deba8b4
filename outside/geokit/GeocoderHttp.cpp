#include "outside/geokit/GeocoderHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>

#include <json/json.h>

namespace geokit {

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits in slices of at most 50 ms so that a stop request ends the wait soon.
bool WaitFd(int fd, short events, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) return false;
        const int ms = RemainingMs(deadline);
        if (ms == 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, ms < 50 ? ms : 50);
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r < 0 && errno != EINTR) return false;
    }
}

int Connect(const HttpUrl& url, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(url.port);
    if (::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &list) != 0 || !list) return -1;
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> hold(list, ::freeaddrinfo);
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS && WaitFd(fd, POLLOUT, deadline, stop)) {
            int err = 0;
            socklen_t len = sizeof(err);
            r = (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
        }
        if (r == 0) return fd;
        ::close(fd);
    }
    return -1;
}

std::string UrlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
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

// Joins the chunks of a chunked body; false when the framing is broken.
bool Dechunk(const std::string& in, std::string& out) {
    size_t pos = 0;
    for (;;) {
        const size_t eol = in.find("\r\n", pos);
        if (eol == std::string::npos) return false;
        char* end = nullptr;
        const std::string sizeText = in.substr(pos, eol - pos);
        const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str()) return false;
        if (size == 0) return true;
        pos = eol + 2;
        if (size > in.size() - pos) return false;
        out.append(in, pos, size);
        pos += size + 2;
        if (pos > in.size()) return false;
    }
}

bool HeaderHas(const std::string& head, const char* name, const char* value) {
    std::string lower;
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(std::string("\r\n") + name + ":");
    if (at == std::string::npos) return false;
    const size_t eol = lower.find("\r\n", at + 2);
    return lower.substr(at, eol - at).find(value) != std::string::npos;
}

const char* kCityKeys[] = {"city", "town", "village", "municipality", "county", "state_district", "state"};

}  // namespace

bool ParseHttpUrl(const std::string& url, HttpUrl& out) {
    const std::string scheme = "http://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (hostPort.empty() || hostPort.find('@') != std::string::npos) return false;
    HttpUrl u;
    const size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        const std::string portText = hostPort.substr(colon + 1);
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        u.port = std::stoi(portText);
        if (u.port <= 0 || u.port > 65535) return false;
        hostPort = hostPort.substr(0, colon);
    }
    for (char c : hostPort)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#') return false;
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::string tail = "/reverse";
    if (path.size() < tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail) != 0) path += tail;
    u.host = hostPort;
    u.path = path;
    out = u;
    return true;
}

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
                uint32_t v = c & (0x7F >> len);
                bool ok = true;
                for (int k = 1; k < len; ++k) {
                    const unsigned char t = static_cast<unsigned char>(s[i + k]);
                    if ((t & 0xC0) != 0x80) ok = false;
                    v = (v << 6) | (t & 0x3F);
                }
                const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
                else len = 1;
            }
        }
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
        out.found = true;
        return true;
    } catch (...) {
        return false;
    }
}

Answer ReverseLookup(const HttpUrl& url, const std::string& language, double lng, double lat,
                     std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop) {
    Answer answer;
    const int fd = Connect(url, deadline, stop);
    if (fd < 0) return answer;
    char coords[96];
    std::snprintf(coords, sizeof(coords), "lat=%.7f&lon=%.7f", lat, lng);
    std::string request = "GET " + url.path + "?format=jsonv2&" + coords + "&zoom=18&addressdetails=1";
    if (!language.empty()) request += "&accept-language=" + UrlEncode(language);
    request += " HTTP/1.1\r\nHost: " + url.host + ":" + std::to_string(url.port) +
               "\r\nUser-Agent: fleet-client-geokit/1.0\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    bool ok = true;
    while (ok && sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) ok = WaitFd(fd, POLLOUT, deadline, stop);
        else ok = false;
    }
    std::string reply;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            reply.append(buffer, static_cast<size_t>(n));
            if (reply.size() > kMaxReplyBytes) ok = false;
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            ok = WaitFd(fd, POLLIN, deadline, stop);
        } else {
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) return answer;
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos) return answer;
    const std::string head = reply.substr(0, headEnd + 2);
    if (head.compare(0, 9, "HTTP/1.1 ") != 0 && head.compare(0, 9, "HTTP/1.0 ") != 0) return answer;
    if (head.compare(9, 3, "200") != 0) return answer;
    std::string body = reply.substr(headEnd + 4);
    if (HeaderHas(head, "transfer-encoding", "chunked")) {
        std::string joined;
        if (!Dechunk(body, joined)) return answer;
        body.swap(joined);
    }
    ParseReverseAnswer(body, answer);
    return answer;
}

}  // namespace geokit
