// A small reverse-geocoding server for the geocoder's HTTPS tests, made in the test:
// it makes its own certificate authorities and server certificates with OpenSSL (so
// no file of the machine is needed), listens on 127.0.0.1 on an ephemeral port and
// answers the reverse API over TLS, or over plain HTTP as a forward proxy would
// (absolute request targets are accepted). Connections are kept alive, one thread
// each, so a test can count how many connections a client opened.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace geotest {

// A CA and a server certificate for 127.0.0.1 that it signed, all in PEM.
struct Credentials {
    std::string caPem;
    std::string certPem;
    std::string keyPem;
};
// Makes a new CA named `caName` and a certificate for 127.0.0.1 signed by it.
Credentials MakeCredentials(const std::string& caName);

class TestHttpsServer {
public:
    enum class Mode {
        kAnswer,          // 200 with a JSON answer
        kSlow,            // waits 3 s before answering
        kRedirect,        // the first request is sent to /moved/reverse on the same address
        kRedirectAway,    // every request is sent to another host (localhost)
        kGzip,            // the JSON answer gzip-compressed
    };

    // tls false: plain HTTP (the proxy tests).
    bool Start(const Credentials& credentials, bool tls = true);
    void Stop();
    ~TestHttpsServer() { Stop(); }

    int Port() const { return m_port; }
    std::string Url() const;  // "https://127.0.0.1:PORT/api" (http:// without TLS)
    void SetMode(Mode mode) { m_mode.store(mode); }
    int Connections() const { return m_connections.load(); }
    int Requests() const { return m_requests.load(); }
    std::vector<std::string> Targets();  // request targets, in order

    static std::string AddressFor(const std::string& target);  // the answer's display_name

private:
    void AcceptLoop();
    void Serve(int fd);
    std::string Reply(const std::string& target);

    void* m_ctx = nullptr;  // SSL_CTX*
    bool m_tls = true;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{Mode::kAnswer};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requests{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    std::vector<int> m_fds;
    std::vector<std::string> m_targets;
};

}  // namespace geotest
