/*
 * Runs a small HTTP/1.1 server whose answers follow from the coordinates in the query, with
 * switchable faults. The acceptor thread polls the listening socket and the parked connections and
 * queues those with something to read; a worker takes one, runs Serve on it, then parks or closes
 * it. Queue, parked list and last query share m_lock, while the mode, delay and counters are
 * atomics. A connection belongs to one place at a time: the queue, a worker or the parked list.
 * Stop joins the acceptor, then the workers, and only then closes what is left.
 */
#include "sim/geocode/GeocodeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace fleetsim {

namespace {

// Rounds to the nearest 1e-4 degree, halves away from zero: 12.34567 gives 123457.
long Cell(double v) { return std::lround(v * 1e4); }

// Finds a key only at the start of the query or after a separator: in "flat=1&lat=5" the hit
// inside "flat" is skipped and "lat" gives 5. A missing key gives 0, the same as an explicit zero.
double QueryValue(const std::string& query, const char* key) {
    const std::string k = std::string(key) + "=";
    size_t at = 0;
    while ((at = query.find(k, at)) != std::string::npos) {
        if (at == 0 || query[at - 1] == '&' || query[at - 1] == '?') return std::atof(query.c_str() + at + k.size());
        at += k.size();
    }
    return 0;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a vanished client into an
// error return; without it SIGPIPE could end the process. On an error the rest is dropped and the
// caller isn't told.
void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// The Content-Length is what lets a client find the end of the body on a connection that stays
// open.
std::string Reply(const std::string& body, bool keep, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + (keep ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
}

// Whether the client may send its next request on the same connection: an
// HTTP/1.1 request without "Connection: close". `head` ends at its blank line.
bool KeepsConnection(const std::string& head) {
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // The size test must come first, as size() - 8 would wrap around on a shorter line.
    if (line.size() < 8 || line.compare(line.size() - 8, 8, "HTTP/1.1") != 0) return false;
    // `at` stands on the line break before a field. Serve passes the head up to and including the
    // last field's line break, so the loop ends when nothing follows `at`.
    for (size_t at = lineEnd; at != std::string::npos && at + 2 < head.size();) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string field = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = field.find(':');
        // 10 is the length of "connection", so longer names that merely begin with it don't match.
        if (colon == 10 && strncasecmp(field.c_str(), "connection", 10) == 0) {
            std::string value = field.substr(colon + 1);
            for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (value.find("close") != std::string::npos) return false;
        }
        at = next;
    }
    return true;
}

}  // namespace

GeocodeServer::GeocodeServer() = default;
GeocodeServer::~GeocodeServer() { Stop(); }

// Position lng 12.34567, lat 48.8566 has cells 123457 and 488566, so the number is 23457 + 566 and
// the text "24023 Cell Road, City 12-48, Simland".
std::string GeocodeServer::ExpectedAddress(double lng, double lat) {
    char text[160];
    std::snprintf(text, sizeof(text), "%ld Cell Road, %s, Simland", Cell(lng) % 100000 + Cell(lat) % 1000,
                  ExpectedCity(lng, lat).c_str());
    return text;
}

std::string GeocodeServer::ExpectedCity(double lng, double lat) {
    char text[64];
    // floor goes down for negative values too: longitude -0.5 belongs to city column -1, not 0.
    std::snprintf(text, sizeof(text), "City %ld-%ld", std::lround(std::floor(lng)), std::lround(std::floor(lat)));
    return text;
}

// The text goes into the JSON unescaped, so it must already be valid inside a JSON string. Answers
// built later pick it up.
void GeocodeServer::SetAddressPrefix(const std::string& json) {
    std::lock_guard<std::mutex> l(m_prefixMutex);
    m_addressPrefix = json;
}

std::string GeocodeServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string GeocodeServer::LastQuery() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lastQuery;
}

bool GeocodeServer::Start(int port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(m_listen, 128) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    // getsockname has filled in the port really bound, which matters when the caller passed 0.
    m_port = ntohs(a.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    // Cleared before any thread starts: after an earlier Stop the flag is still set, and the new
    // threads would return at once.
    m_stop.store(false);
    for (int i = 0; i < kWorkers; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

// Does nothing when the server isn't listening, so the destructor may call it again. The wake
// descriptor must outlive the workers, because Park writes to it.
void GeocodeServer::Stop() {
    if (m_listen < 0) return;
    m_stop.store(true);
    if (m_acceptor.joinable()) m_acceptor.join();
    {
        // Notifying under the lock means a worker that has just tested the flag and is about to
        // sleep can't miss the wakeup.
        std::lock_guard<std::mutex> g(m_lock);
        m_wake.notify_all();
    }
    for (auto& t : m_workers) t.join();
    m_workers.clear();
    // Connections no worker took are closed unanswered, kept ones closed.
    for (int fd : m_queue) ::close(fd);
    m_queue.clear();
    for (const Parked& p : m_parked) ::close(p.fd);
    m_parked.clear();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    ::close(m_listen);
    m_listen = -1;
}

// New connections, and kept ones whose next request (or end) came, go to the
// workers' queue; kept connections idle for too long are closed.
void GeocodeServer::AcceptLoop() {
    std::vector<pollfd> watch;
    while (!m_stop.load()) {
        // Entry 0 is the listener, entry 1 the wake descriptor, and parked connections start at 2.
        watch.assign({{m_listen, POLLIN, 0}, {m_wakeFd, POLLIN, 0}});
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (const Parked& p : m_parked) watch.push_back({p.fd, POLLIN, 0});
        }
        // The 50 ms limit bounds how long a stop request or an expired idle time goes unnoticed.
        if (::poll(watch.data(), watch.size(), 50) < 0) continue;
        if (watch[1].revents) {
            // Reading resets the eventfd to zero; otherwise every later poll would return
            // immediately.
            uint64_t count;
            (void)!::read(m_wakeFd, &count, sizeof(count));
        }
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        for (size_t i = 2; i < watch.size(); ++i) {
            // Hangups and errors count as ready too: a worker then reads the end of the stream and
            // closes the connection.
            const bool ready = watch[i].revents != 0;
            // Searched by descriptor, because each removal below moves the last entry into the gap
            // and positions stop matching `watch`.
            auto it = std::find_if(m_parked.begin(), m_parked.end(), [&](const Parked& p) { return p.fd == watch[i].fd; });
            if (it == m_parked.end()) continue;
            if (ready) {
                m_queue.push_back(it->fd);
                m_wake.notify_one();
            } else if (now - it->since < std::chrono::milliseconds(kIdleMs)) {
                continue;
            } else {
                ::close(it->fd);
            }
            *it = m_parked.back();
            m_parked.pop_back();
        }
        if (watch[0].revents & POLLIN) {
            // Takes one connection per round; others still pending make the next poll return at
            // once.
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            m_connections.fetch_add(1);
            m_queue.push_back(fd);
            m_wake.notify_one();
        }
    }
}

void GeocodeServer::Park(int fd) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Tested under the lock, so a connection is either closed here or already in the list that
        // Stop empties.
        if (m_stop.load()) {
            ::close(fd);
            return;
        }
        m_parked.push_back({fd, std::chrono::steady_clock::now()});
    }
    // Wakes the acceptor so that it adds this connection to its poll set now, not after its
    // timeout. A request that arrived in between is still reported by that poll.
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof(one));
}

void GeocodeServer::WorkerLoop() {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait(g, [this] { return m_stop.load() || !m_queue.empty(); });
            // Stopping wins over queued work; Stop closes what remains in the queue.
            if (m_stop.load()) return;
            fd = m_queue.front();
            m_queue.pop_front();
        }
        if (Serve(fd)) Park(fd);
        else ::close(fd);
    }
}

void GeocodeServer::Hang(int fd) {
    char byte;
    while (!m_stop.load() && m_mode.load() == Mode::kHang) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        // Bytes after the request are read and ignored; the end of the stream
        // or an error means the client has gone.
        if (::recv(fd, &byte, 1, 0) <= 0) return;
    }
}

bool GeocodeServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    // Reading the head ends after five seconds, at 65536 bytes or on Stop, so a slow client can't
    // hold a worker for good.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stop.load() &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    // Read once, so a mode change during the delay doesn't alter which answer this request gets.
    const Mode mode = m_mode.load();
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos || mode == Mode::kRefuse) {
        if (mode == Mode::kRefuse) m_requests.fetch_add(1);
        return false;
    }
    // Bytes after the head (a body or a pipelined request) are not read: the
    // connection ends after this answer.
    const bool keep = request.size() == headEnd + 4 && KeepsConnection(request.substr(0, headEnd + 2));
    m_requests.fetch_add(1);
    const int now = m_concurrent.fetch_add(1) + 1;
    // Raises the maximum without a lock. A failed exchange reloads `seen`: with now 3 and seen 2,
    // if another thread stores 4 first, the loop ends and 4 stays.
    int seen = m_maxConcurrent.load();
    while (now > seen && !m_maxConcurrent.compare_exchange_weak(seen, now)) {
    }
    // A request counts as in flight until its answer starts: a client that has
    // read the whole answer may ask again at once, before this thread ends.
    bool counted = true;
    auto answer = [&](const std::string& bytes) {
        m_concurrent.fetch_sub(1);
        counted = false;
        SendAll(fd, bytes);
    };
    // For "GET /x/reverse?lat=1 HTTP/1.1" the target is "/x/reverse?lat=1" and the query "lat=1".
    const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = target.find('?');
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lastQuery = query;
    }
    // Sleeps in 10 ms steps so that Stop or a shorter delay takes effect early. A delay of 25
    // takes three steps, about 30 ms.
    for (int waited = 0; waited < m_delayMs.load() && !m_stop.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double lat = QueryValue(query, "lat"), lng = QueryValue(query, "lon");
    const std::string path = target.substr(0, q);
    const bool reverse = path.size() >= 8 && path.compare(path.size() - 8, 8, "/reverse") == 0;
    std::string body;
    bool kept = keep;  // the answer below may end the connection after all
    if (!reverse) {
        answer(Reply("{\"error\":\"not found\"}", keep, "404 Not Found"));
    } else if (mode == Mode::kHang) {
        Hang(fd);
        kept = false;
    } else if (mode == Mode::kNotJson) {
        answer(Reply("<html><body>Service busy</body></html>", keep));
    } else if (mode == Mode::kRedirectAway) {
        const std::string to = "http://127.0.0.2:" + std::to_string(m_port) + target;
        answer("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n" +
               (keep ? "\r\n" : "Connection: close\r\n\r\n"));
    } else if (mode == Mode::kNotObject) {
        answer(Reply("[\"display_name\", 3]", keep));
    } else if (mode == Mode::kHuge) {
        body = "{\"display_name\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
        answer(Reply(body, keep));
    } else if (lat < -60) {
        answer(Reply("{\"error\":\"Unable to geocode\"}", keep));
    } else {
        std::string address = ExpectedAddress(lng, lat), city = ExpectedCity(lng, lat);
        // The doubled backslashes put JSON escapes into the body, so it stays valid JSON and the
        // control characters appear only once a client decodes it.
        if (mode == Mode::kControlChars) address = "Line\\u0001one\\nLine\\ttwo\\u007f" + address;
        {
            std::lock_guard<std::mutex> l(m_prefixMutex);
            address = m_addressPrefix + address;
        }
        char cell[96];
        std::snprintf(cell, sizeof(cell), "\"lat\":\"%.7f\",\"lon\":\"%.7f\"", lat, lng);
        body = std::string("{\"place_id\":1,\"licence\":\"simulated\",\"osm_type\":\"way\",") + cell +
               ",\"display_name\":\"" + address + "\",\"address\":{\"road\":\"Cell Road\",\"city\":\"" + city +
               "\",\"country\":\"Simland\",\"country_code\":\"sl\"}}";
        if (mode == Mode::kChunked) {
            // Chunk sizes are in hexadecimal: a body of 301 bytes goes out as 150 ("96") and 151
            // ("97"), then the zero chunk that ends it.
            const size_t half = body.size() / 2;
            char head[32];
            std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n";
            std::snprintf(head, sizeof(head), "%zx\r\n", half);
            chunked += head + body.substr(0, half) + "\r\n";
            std::snprintf(head, sizeof(head), "%zx\r\n", body.size() - half);
            chunked += head + body.substr(half) + "\r\n0\r\n\r\n";
            answer(chunked);
            kept = false;
        } else {
            answer(Reply(body, keep));
        }
    }
    // Only the hanging path gets here still counted; the others were taken off in `answer`, and a
    // second decrement would spoil the count.
    if (counted) m_concurrent.fetch_sub(1);
    if (kept) return true;
    ::shutdown(fd, SHUT_WR);
    return false;
}

}  // namespace fleetsim
