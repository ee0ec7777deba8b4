/*
 * Serves reverse-geocoding answers on the loopback address and makes the certificates it presents.
 * MakeCredentials() yields PEM text that Start() loads into an SSL context. An acceptor thread
 * then gives each accepted socket a thread of its own, which reads request heads, records their
 * targets and writes what Reply() builds for the current mode. m_lock guards the sockets, threads
 * and targets shared by these threads and the test; counters, mode and stop flag are atomic.
 * Stop() has to join the threads before it closes the sockets and frees the context they use.
 */
#include "tests/outside/TestHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace geotest {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// The context tells OpenSSL which certificates a value refers to: "hash" is computed from the
// subject's own key, while "keyid" is taken from the issuer's subject key identifier. The subject
// therefore needs its public key, and the issuer its identifier, before the call.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        // X509_add_ext() stores a copy, so the local extension is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// The result has no issuer, extensions or signature yet. The caller adds them in that order,
// because the signature covers everything before it.
Cert NewCert(EVP_PKEY* key, const std::string& commonName, long serial) {
    Cert cert(X509_new(), X509_free);
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // The start lies an hour back, so a small step of the clock does not make a fresh certificate
    // "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

// Runs the PEM writer on a memory BIO. The BIO owns the buffer that data points to, so the text is
// copied out before the BIO is freed.
template <typename Write>
std::string Pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get());
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string Gzip(const std::string& in) {
    z_stream z{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own format.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the worst case, so one deflate() call with Z_FINISH can take the whole
    // input; the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, in.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string QueryValue(const std::string& target, const std::string& name) {
    const size_t at = target.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    // For the last parameter find() gives npos; the length is then still larger than what is left,
    // and substr() stops at the end.
    return target.substr(start, target.find('&', start) - start);
}

}  // namespace

Credentials MakeCredentials(const std::string& caName) {
    // Shared by all calls, so certificates made in one process get different serial numbers.
    static std::atomic<long> serial{1};
    Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Cert ca = NewCert(caKey.get(), caName, serial++);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be added before the server certificate is built, whose "keyid" extension reads it.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    X509_sign(ca.get(), caKey.get(), EVP_sha256());

    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Cert cert = NewCert(key.get(), "127.0.0.1", serial++);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1");
    AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    X509_sign(cert.get(), caKey.get(), EVP_sha256());

    Credentials c;
    c.caPem = Pem([&](BIO* b) { PEM_write_bio_X509(b, ca.get()); });
    c.certPem = Pem([&](BIO* b) { PEM_write_bio_X509(b, cert.get()); });
    c.keyPem = Pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return c;
}

// The credentials are used with TLS only. The acceptor thread starts last, when the context,
// listening socket and port it relies on are set.
bool TestHttpsServer::Start(const Credentials& credentials, bool tls) {
    m_tls = tls;
    if (tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
            BIO_new_mem_buf(credentials.certPem.data(), static_cast<int>(credentials.certPem.size())), BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
            BIO_new_mem_buf(credentials.keyPem.data(), static_cast<int>(credentials.keyPem.size())), BIO_free);
        Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
        Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        if (!ctx || !cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
            if (ctx) SSL_CTX_free(ctx);
            return false;
        }
        m_ctx = ctx;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname() reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    m_port = ntohs(a.sin_port);
    // Stop() leaves the flag set, so a restart has to clear it. Counters, recorded targets and the
    // mode carry over from the earlier run.
    m_stop.store(false);
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void TestHttpsServer::Stop() {
    m_stop.store(true);
    // Once the acceptor has ended, no socket or thread can be added behind the steps below.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Shutting down wakes threads blocked in a read. Closing waits until they are joined, so a
        // descriptor number cannot be reused while a thread still works with it.
        for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    // Joined without the lock, because Serve() takes it to record a target and would otherwise
    // deadlock with us.
    for (auto& t : threads) t.join();
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_fds) ::close(fd);
        m_fds.clear();
    }
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
    if (m_ctx) SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
    m_ctx = nullptr;
}

std::string TestHttpsServer::Url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/api";
}

std::vector<std::string> TestHttpsServer::Targets() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_targets;
}

// Uses the text as sent, without parsing numbers: "lat=22.5000000&lon=113.5000000" gives "Test
// Street 22.5000000,113.5000000".
std::string TestHttpsServer::AddressFor(const std::string& target) {
    return "Test Street " + QueryValue(target, "lat") + "," + QueryValue(target, "lon");
}

void TestHttpsServer::AcceptLoop() {
    while (!m_stop.load()) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms limit is what lets the loop notice the stop flag when no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before the TLS handshake, so a client that rejects the certificate counts as a
        // connection but not as a request.
        m_connections.fetch_add(1);
        std::lock_guard<std::mutex> g(m_lock);
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

std::string TestHttpsServer::Reply(const std::string& target) {
    const std::string base = std::string(m_tls ? "https" : "http") + "://";
    // Without a '?' find() gives npos; min() turns that into the size, so the query is empty and
    // substr() does not throw.
    const std::string query = target.substr(std::min(target.find('?'), target.size()));
    const Mode mode = m_mode.load();
    // A target that already holds "/moved/" falls through to the normal answer, which ends the
    // redirect after one step.
    if (mode == Mode::kRedirect && target.find("/moved/") == std::string::npos)
        return "HTTP/1.1 302 Found\r\nLocation: " + base + "127.0.0.1:" + std::to_string(m_port) + "/moved/reverse" +
               query + "\r\nContent-Length: 0\r\n\r\n";
    if (mode == Mode::kRedirectAway)
        return "HTTP/1.1 302 Found\r\nLocation: " + base + "localhost:" + std::to_string(m_port) + "/moved/reverse" +
               query + "\r\nContent-Length: 0\r\n\r\n";
    if (mode == Mode::kSlow) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Sleeps in 20 ms steps so that Stop() need not sit out the full three seconds.
        while (!m_stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string body = "{\"display_name\":\"" + AddressFor(target) + "\",\"address\":{\"city\":\"Test City\"}}";
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (mode == Mode::kGzip) {
        // Compressed before the head is finished, because Content-Length has to count the bytes
        // really sent.
        body = Gzip(body);
        head += "Content-Encoding: gzip\r\n";
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void TestHttpsServer::Serve(int fd) {
    // A TLS write to a client that went away must fail, not raise SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only. It is needed for SSL_write(); the plain path passes
    // MSG_NOSIGNAL itself.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {  // a client that does not trust the certificate ends here
            SSL_free(ssl);
            return;
        }
    }
    auto read = [&](char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::recv(fd, buf, n, 0)); };
    auto write = [&](const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                              : static_cast<int>(::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    // Bytes read beyond one request head stay here, so a following request that arrived with it is
    // served without another read.
    std::string pending;
    char buf[4096];
    while (!m_stop.load()) {
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            const int n = read(buf, sizeof(buf));
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, pending.find("\r\n"));
        pending.erase(0, end + 4);
        const size_t s1 = line.find(' '), s2 = line.rfind(' ');
        // Takes what lies between the first and last blank: "GET /api HTTP/1.1" gives "/api". With
        // fewer than two blanks the target is empty.
        const std::string target = (s1 != std::string::npos && s2 > s1) ? line.substr(s1 + 1, s2 - s1 - 1) : "";
        // Counted and recorded before the reply is written, so a test that has its answer also
        // sees the request.
        m_requests.fetch_add(1);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_targets.push_back(target);
        }
        if (!write(Reply(target))) break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
}

}  // namespace geotest
