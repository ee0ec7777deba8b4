#include "sim/geocode/GeocodeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fleetsim {

namespace {

long Cell(double v) { return std::lround(v * 1e4); }

double QueryValue(const std::string& query, const char* key) {
    const std::string k = std::string(key) + "=";
    size_t at = 0;
    while ((at = query.find(k, at)) != std::string::npos) {
        if (at == 0 || query[at - 1] == '&' || query[at - 1] == '?') return std::atof(query.c_str() + at + k.size());
        at += k.size();
    }
    return 0;
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string Reply(const std::string& body, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

GeocodeServer::GeocodeServer() = default;
GeocodeServer::~GeocodeServer() { Stop(); }

std::string GeocodeServer::ExpectedAddress(double lng, double lat) {
    char text[160];
    std::snprintf(text, sizeof(text), "%ld Cell Road, %s, Simland", Cell(lng) % 100000 + Cell(lat) % 1000,
                  ExpectedCity(lng, lat).c_str());
    return text;
}

std::string GeocodeServer::ExpectedCity(double lng, double lat) {
    char text[64];
    std::snprintf(text, sizeof(text), "City %ld-%ld", std::lround(std::floor(lng)), std::lround(std::floor(lat)));
    return text;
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
    m_port = ntohs(a.sin_port);
    m_stop.store(false);
    for (int i = 0; i < kWorkers; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void GeocodeServer::Stop() {
    if (m_listen < 0) return;
    m_stop.store(true);
    if (m_acceptor.joinable()) m_acceptor.join();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_wake.notify_all();
    }
    for (auto& t : m_workers) t.join();
    m_workers.clear();
    // Connections no worker took are closed unanswered.
    for (int fd : m_queue) ::close(fd);
    m_queue.clear();
    ::close(m_listen);
    m_listen = -1;
}

void GeocodeServer::AcceptLoop() {
    while (!m_stop.load()) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(fd);
        m_wake.notify_one();
    }
}

void GeocodeServer::WorkerLoop() {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait(g, [this] { return m_stop.load() || !m_queue.empty(); });
            if (m_stop.load()) return;
            fd = m_queue.front();
            m_queue.pop_front();
        }
        Serve(fd);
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

void GeocodeServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stop.load() &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    const Mode mode = m_mode.load();
    if (request.find("\r\n\r\n") == std::string::npos || mode == Mode::kRefuse) {
        if (mode == Mode::kRefuse) m_requests.fetch_add(1);
        ::close(fd);
        return;
    }
    m_requests.fetch_add(1);
    const int now = m_concurrent.fetch_add(1) + 1;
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
    const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = target.find('?');
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lastQuery = query;
    }
    for (int waited = 0; waited < m_delayMs.load() && !m_stop.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double lat = QueryValue(query, "lat"), lng = QueryValue(query, "lon");
    const std::string path = target.substr(0, q);
    const bool reverse = path.size() >= 8 && path.compare(path.size() - 8, 8, "/reverse") == 0;
    std::string body;
    if (!reverse) {
        answer(Reply("{\"error\":\"not found\"}", "404 Not Found"));
    } else if (mode == Mode::kHang) {
        Hang(fd);
    } else if (mode == Mode::kNotJson) {
        answer(Reply("<html><body>Service busy</body></html>"));
    } else if (mode == Mode::kNotObject) {
        answer(Reply("[\"display_name\", 3]"));
    } else if (mode == Mode::kHuge) {
        body = "{\"display_name\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
        answer(Reply(body));
    } else if (lat < -60) {
        answer(Reply("{\"error\":\"Unable to geocode\"}"));
    } else {
        std::string address = ExpectedAddress(lng, lat), city = ExpectedCity(lng, lat);
        if (mode == Mode::kControlChars) address = "Line\\u0001one\\nLine\\ttwo\\u007f" + address;
        char cell[96];
        std::snprintf(cell, sizeof(cell), "\"lat\":\"%.7f\",\"lon\":\"%.7f\"", lat, lng);
        body = std::string("{\"place_id\":1,\"licence\":\"simulated\",\"osm_type\":\"way\",") + cell +
               ",\"display_name\":\"" + address + "\",\"address\":{\"road\":\"Cell Road\",\"city\":\"" + city +
               "\",\"country\":\"Simland\",\"country_code\":\"sl\"}}";
        if (mode == Mode::kChunked) {
            const size_t half = body.size() / 2;
            char head[32];
            std::string chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n";
            std::snprintf(head, sizeof(head), "%zx\r\n", half);
            chunked += head + body.substr(0, half) + "\r\n";
            std::snprintf(head, sizeof(head), "%zx\r\n", body.size() - half);
            chunked += head + body.substr(half) + "\r\n0\r\n\r\n";
            answer(chunked);
        } else {
            answer(Reply(body));
        }
    }
    if (counted) m_concurrent.fetch_sub(1);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace fleetsim
