// The platform simulator: our own servers speaking the protocols the client
// libraries talk to, for tests (in-process, 127.0.0.1, ephemeral ports) and for
// the fleetsim program.
//
// PlatformServer is the directory/login server. One port number serves
//   UDP  - login 1/1, keep-alive 1/5, log-out 1/3, notification acks, the
//          free-preset query 2/48 and every management command (main 1, 2, 6, 7);
//   TCP  - chosen by the first byte of a connection: '#' head-framed requests
//          (check-login 1/19, check-online 1/21, status poll 2/13, transparent
//          config 2/83, and subscription links of main type 9, see
//          docs/relaywire.md); 'G' or 'P' an HTTP-style normal command.
// Every message received is logged with its arrival tick (platform tick, so
// the scaled test clock applies). Answers are scripted through the Set...
// methods; handlers for any (transport, main, sub) can replace the defaults.
// The other servers (the data server here, the media servers in sim/media) are
// classes of their own with their own ports.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/platform/MessageLog.h"
#include "sim/platform/SimWire.h"
#include "sim/platform/SubscriptionStreams.h"

namespace fleetsim {

struct LoginScript {
    enum class Mode { Answer, Silent };
    Mode mode = Mode::Answer;
    uint8_t result = 0;            // head result byte of the 1/2 reply
    std::string session = "S-1";   // session id given out (success and redirect)
    bool longForm = true;          // 540-byte success reply, else 296 bytes
    uint16_t serverVersion = 2;    // u16 at 292
    uint32_t workMode = 0;         // u32 at 500 (long form)
    uint32_t dispatch = 0;         // u32 at 504 (long form)
    uint8_t modifyPwdByte = 0;     // u8 at 508 (long form)
    std::string gatewayAddress;    // text at record offset 132 of the long form
    uint16_t gatewayPort = 0;      // u16 at record offset 198
    std::string redirectAddress;   // result 8: address at record offset 132
    uint16_t redirectPort = 0;     // result 8: u16 at 290
    int junkBefore = 0;            // unrelated datagrams sent before the reply
    bool answerKeepAlive = true;   // a 1/5 keep-alive is echoed back
    bool bareRefusal = false;      // a refusal is a bare 48-byte head, else 296 bytes
};

struct MngScript {
    enum class Mode { Answer, Silent, Busy22ThenAnswer };
    Mode mode = Mode::Answer;
    uint8_t result = 0;
    Bytes payload;                 // the reply's payload; empty: a pattern of the kind's reply size
};

struct HttpScript {
    enum class Mode { Reply, Garbage, Silent, Close };
    Mode mode = Mode::Reply;
    std::string statusLine = "HTTP/1.1 200 OK";
    std::string body = "{\"result\":0}";
    std::string contentLength;     // empty: the body's length; else sent as given
    int pieces = 1;                // the reply is written in this many pieces
    uint32_t pieceDelayMs = 0;     // real milliseconds between pieces
};

struct StatusScript {
    enum class Mode { Answer, Hold };
    Mode mode = Mode::Answer;
    uint8_t result = 0;
    std::string block = "BLOCK";   // the second block behind the records
    int missingRecords = 0;        // records left out of the reply (hostile)
};

// Bad replies the simulator sends before the genuine one (hostile mode).
enum class Corruption {
    Truncate,     // the reply cut short (head intact, payload missing)
    Oversize,     // a 4000-byte datagram claiming 4000 bytes
    WrongLength,  // head total differs from the datagram length
    Spoof,        // a forged copy from another port, result 99
};

class PlatformServer {
public:
    using UdpHandler = std::function<std::vector<Bytes>(const Received&)>;
    using TcpHandler = std::function<std::optional<Bytes>(const Received&)>;
    // Owns the rest of a head-framed TCP connection after the request (queries
    // and tracks: a reply head, then a frame stream). The connection closes
    // when it returns.
    using TcpStreamHandler = std::function<void(const Received&, int fd, const std::atomic<bool>* stop)>;

    explicit PlatformServer(std::string address = "127.0.0.1");
    ~PlatformServer();
    PlatformServer(const PlatformServer&) = delete;
    PlatformServer& operator=(const PlatformServer&) = delete;

    // Binds UDP and TCP on one port (0 = an ephemeral port free for both).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }
    const std::string& Address() const { return m_address; }
    MessageLog& Log() { return m_log; }

    void SetLogin(const LoginScript& s);
    LoginScript Login() const;
    void SetMng(const MngScript& s, int subType = -1);  // -1: every kind without its own
    void SetHttp(const HttpScript& s);
    // Normal commands (/2/74) per device: a request whose head names this
    // DevIDNO gets this script instead of the common one.
    void SetHttpFor(const std::string& devIdno, const HttpScript& s);
    // Holding: every normal-command reply waits (in arrival order) until
    // released; a held connection the client closes is dropped from the queue.
    // Off again releases everything held.
    void SetHttpHold(bool on);
    // Lets up to `count` held replies go (-1: all); returns how many went.
    int ReleaseHttp(int count = -1);
    int HeldHttp() const;
    // Normal-command connections open now, the most open at once, and how
    // many have closed since the start.
    int OpenHttpConnections() const { return m_httpOpen.load(); }
    int MaxOpenHttpConnections() const { return m_httpMaxOpen.load(); }
    int ClosedHttpConnections() const { return m_httpClosed.load(); }
    void SetStatus(const StatusScript& s);
    void SetFreePresetAnswer(uint32_t v);
    void SetTcpResult(uint8_t mainType, uint16_t subType, uint8_t result);
    void SetUdpHandler(uint8_t mainType, uint16_t subType, UdpHandler h);
    void SetTcpHandler(uint8_t mainType, uint16_t subType, TcpHandler h);
    void SetTcpStreamHandler(uint8_t mainType, uint16_t subType, TcpStreamHandler h);
    // The next `count` UDP replies to (main, sub) are preceded by a bad variant.
    void CorruptReplies(uint8_t mainType, uint16_t subType, Corruption c, int count = 1);

    // Sends a main type 1 notification head with the current session to the
    // address the last login came from. lengthDelta != 0 makes the total field
    // disagree with the datagram.
    bool Notify(uint16_t subType, int lengthDelta = 0);
    // A raw datagram to the last login source, from the server port.
    bool SendToClient(const Bytes& datagram);
    // A late answer to a management request received over UDP (sub type + 1,
    // the request's sequence), sent to where the request came from.
    bool AnswerMng(const Received& request, uint8_t result, const Bytes& payload);
    std::string IssuedSession() const;

    // Subscription side (relaywire links). Every subscription is a stream
    // with its own record sequence and backlog (SubscriptionStreams.h).
    std::vector<std::string> SubscribedDevices(int kind) const;
    int SubscribeCount(int kind) const;
    std::string SubscribedSession(int kind) const;
    // The record to every subscription of the kind (kept in its backlog while
    // its link is down); the number of subscriptions that took it.
    int PushRecord(int kind, const Bytes& record);
    int PushRecords(int kind, const std::vector<Bytes>& records);
    // Backlog bounds: records per subscription and age in ticks.
    void SetSubscriptionBacklog(size_t maxRecords, uint32_t maxAgeTicks);
    // Records already written that a subscription's backlog keeps for a resume.
    void SetSubscriptionSentHeld(size_t records);
    // Off: subscribes are answered without a stream and records go out
    // without sequences to the links up at that moment (nothing is kept).
    void SetSubscriptionSequences(bool on);
    // Silent: subscription messages are not answered and no record goes out
    // (records are still kept); off again, attached links are caught up.
    void SetSubscriptionSilent(bool on);
    // Keeps every record the streams sent, with its stream and sequence
    // (off by default; tests compare with what a client received).
    void KeepSentRecords(bool on);
    std::vector<SentRecord> SentRecords(int kind) const;
    size_t StreamCount(int kind) const;
    // Raw bytes on every link of the kind (hostile mode: broken framing).
    int PushRaw(int kind, const Bytes& bytes);
    int SubscriberCount(int kind) const;
    void DropSubscriptionLinks();
    // A subscription whose session was never issued is refused (ack result 1).
    void SetRequireIssuedSession(bool v);

private:
    struct Conn;
    void UdpLoop();
    void AcceptLoop();
    void ConnLoop(std::shared_ptr<Conn> c);
    void HandleHttp(const std::shared_ptr<Conn>& c, std::string first);
    void HandleFramed(const std::shared_ptr<Conn>& c, uint8_t first);
    void HandleSubscription(const std::shared_ptr<Conn>& c, Bytes msg, const Head& h);
    // Notes an accepted subscribe (device set, session, count) and marks the
    // connection as a subscription link of the kind.
    void Subscribed(const std::shared_ptr<Conn>& c, int kind, const std::vector<std::string>& devices,
                    const std::string& session);
    // Records a message that came in on a TCP connection; the record is returned.
    Received LogFromConn(const std::shared_ptr<Conn>& c, Transport transport, const Head& head, Bytes bytes);
    std::vector<Bytes> DefaultUdpReply(const Received& r);
    std::optional<Bytes> DefaultTcpReply(const Received& r, const std::shared_ptr<Conn>& c);
    void SendUdp(const Bytes& b, const std::string& addr, uint16_t port, int fd = -1);
    void ReapConnections(bool all);

    std::string m_address;
    uint16_t m_port = 0;
    int m_udp = -1;
    int m_listen = -1;
    int m_spoofUdp = -1;
    std::atomic<bool> m_stop{false};
    MessageLog m_log;
    std::thread m_udpThread;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;  // scripts and shared state below
    LoginScript m_login;
    std::map<int, MngScript> m_mng;
    HttpScript m_http;
    std::map<std::string, HttpScript> m_httpFor;
    bool m_httpHold = false;
    uint64_t m_httpNextTicket = 0;     // held replies in arrival order
    uint64_t m_httpReleasedUpTo = 0;   // tickets below this may go
    std::set<uint64_t> m_httpHeld;     // tickets waiting now
    std::condition_variable m_httpCond;
    std::atomic<int> m_httpOpen{0};
    std::atomic<int> m_httpMaxOpen{0};
    std::atomic<int> m_httpClosed{0};
    StatusScript m_status;
    uint32_t m_freePreset = 0;
    std::map<uint32_t, uint8_t> m_tcpResult;
    std::map<uint32_t, UdpHandler> m_udpHandlers;
    std::map<uint32_t, TcpHandler> m_tcpHandlers;
    std::map<uint32_t, TcpStreamHandler> m_streamHandlers;
    std::map<uint32_t, std::pair<Corruption, int>> m_corrupt;
    std::map<uint32_t, int> m_seenSeq;  // (sub << 16 | seq) -> times seen, for 22-then-answer
    std::string m_lastLoginAddr;
    uint16_t m_lastLoginPort = 0;
    std::string m_issuedSession;
    std::set<std::string> m_issued;
    bool m_requireIssued = false;
    struct KindState {
        std::vector<std::string> devices;
        std::string session;
        int count = 0;
    };
    std::map<int, KindState> m_subs;  // by subscription kind, under m_mutex
    SubscriptionStreams m_streams;
    std::atomic<bool> m_sequences{true};

    mutable std::mutex m_connMutex;
    std::vector<std::shared_ptr<Conn>> m_conns;
    int m_nextConn = 1;
};

// Packs (main, sub) into one key.
inline uint32_t TypeKey(uint8_t mainType, uint16_t subType) { return (uint32_t(mainType) << 16) | subType; }

// Size of the kept reply payload for a management request (main, sub), 0 when
// the kind keeps nothing.
size_t MngReplySize(uint8_t mainType, uint16_t subType);

}  // namespace fleetsim
