// GeocodeServer: the simulator's reverse-geocoding endpoint on 127.0.0.1. It answers
// "GET <any path>/reverse?...&lat=<v>&lon=<v>..." like the open reverse API does
// (jsonv2: "display_name" and an "address" object with "road", "city" and
// "country"), with texts that follow from the position's 1e-4 degree cell, so a
// test knows what must arrive (ExpectedAddress, ExpectedCity). Positions in the sea
// (latitude below -60) get the API's error answer.
// Modes play the faults a real service shows: answers that are not JSON, huge ones,
// control characters inside texts, a service that hangs (reads and never answers)
// or refuses (closes at once), a delay before every answer, chunked replies, and a
// redirect of every request to another host (127.0.0.2, the same port and target).
// Connections are persistent as HTTP/1.1 has them: after an answer the connection
// stays open for the client's next request unless the request said
// "Connection: close" (or came as HTTP/1.0); a kept connection idle for kIdleMs is
// closed.
// Threads: Start and Stop on the owning thread; one acceptor thread queues the
// connections that have a request to read for a fixed pool of kWorkers threads, each
// answering one request at a time, and watches the kept connections between their
// requests, so an idle connection holds no worker (a hanging answer holds its worker
// until the client goes away, the mode changes or Stop); the counters and the mode
// may be read and set from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fleetsim {

class GeocodeServer {
public:
    enum class Mode { kNormal, kNotJson, kHuge, kControlChars, kHang, kRefuse, kChunked, kNotObject, kRedirectAway };
    // Connections answered at one time; more wait in the queue.
    static constexpr int kWorkers = 8;
    // A kept connection without a request for this long is closed.
    static constexpr int kIdleMs = 15000;

    GeocodeServer();
    ~GeocodeServer();
    GeocodeServer(const GeocodeServer&) = delete;
    GeocodeServer& operator=(const GeocodeServer&) = delete;

    // Listens on 127.0.0.1:port (0: ephemeral); false when it cannot.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string Url() const;

    void SetMode(Mode mode) { m_mode.store(mode); }
    void SetDelayMs(int ms) { m_delayMs.store(ms); }
    // A text put before every address (display_name), as it stands in the JSON
    // answer (escapes included): tests of what a client makes of such texts.
    void SetAddressPrefix(const std::string& json);
    uint64_t Requests() const { return m_requests.load(); }
    // Connections accepted over the run (a persistent client needs one).
    uint64_t Connections() const { return m_connections.load(); }
    // The largest number of requests that were being answered at one time.
    int MaxConcurrent() const { return m_maxConcurrent.load(); }
    std::string LastQuery() const;

    static std::string ExpectedAddress(double lng, double lat);
    static std::string ExpectedCity(double lng, double lat);

private:
    void AcceptLoop();
    void WorkerLoop();
    // Answers one request; true when the connection stays open for the next one.
    bool Serve(int fd);
    // A kept connection goes back to the acceptor until its next request.
    void Park(int fd);
    // Holds a hanging answer until the client closes, the mode changes or Stop.
    void Hang(int fd);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{Mode::kNormal};
    std::atomic<int> m_delayMs{0};
    std::mutex m_prefixMutex;
    std::string m_addressPrefix;
    std::atomic<uint64_t> m_requests{0};
    std::atomic<uint64_t> m_connections{0};
    std::atomic<int> m_concurrent{0};
    std::atomic<int> m_maxConcurrent{0};
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::condition_variable m_wake;
    std::deque<int> m_queue;  // with a request to read, not yet taken by a worker
    struct Parked {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Parked> m_parked;  // kept connections between requests (under m_lock)
    int m_wakeFd = -1;             // eventfd: a connection was parked
    std::string m_lastQuery;
};

}  // namespace fleetsim
