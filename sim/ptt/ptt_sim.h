// The push-to-talk side of the platform simulator: the talk server (UDP,
// "%%dc" packets, one per datagram) and the information server (HTTP/1.1).
// Both bind 127.0.0.1 on ephemeral ports and stop with their object.  The
// packet reader here is written on its own, apart from the kit's codec.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pttsim {

struct TalkPacket {
    int64_t at = 0;          // by the clock the test gives
    std::string raw;         // the whole datagram
    std::vector<std::string> fields;   // text split at commas (binary tails included as they split)
    char letter = 0;
    int command = 0;
    int sequence = 0;
    bool dropped = false;    // lost by the loss script
};

// Reads one "%%dc" datagram; false when it is not one.
bool ReadTalkPacket(const std::string &raw, TalkPacket &p);
// "%%dc" + length + ",<seq>,C<cmd>,<id>,<extra>,<time>" + body + "#".
std::string BuildTalkPacket(int sequence, int command, const std::string &id, const std::string &extra,
                            const std::string &body);

class TalkServer {
public:
    enum Action { kSend, kDrop, kDuplicate, kHold };
    struct Answer {
        bool silent = false;
        int result = 1;
        std::string extra;
    };
    TalkServer();
    ~TalkServer();
    // port 0: an ephemeral one (the device's talk server shares the main
    // link's port number, so a test may give that TCP port here).
    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    // Login reply: C100, f5 V101, f8 result, f9 group, f10 terminal, f11 list, f12 port.
    void SetLogin(bool answer, int result, int group, int terminal, const std::string &list, int infoPort);
    void SetAnswer(int command, Answer a);
    void SetAnswerHeartbeat(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_answer109 = on; }
    void SetSilent(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_silent = on; }
    // 803 answers carry "|<slot>" of the packet they answer.
    void SetAck803(bool on) { std::lock_guard<std::mutex> l(m_mutex); m_ack803 = on; }
    // Inbound loss: return true to drop a datagram before it is handled.
    void SetInboundDrop(std::function<bool(const TalkPacket &)> fn);
    // Outbound script for everything the server sends.
    void SetOutboundScript(std::function<Action(const std::string &)> fn);

    // Sends a notice to the device (the address its last datagram came from).
    bool SendNotice(int command, int sequence, const std::string &body, bool foreign = false);
    bool SendRaw(const std::string &datagram, bool foreign = false);

    std::vector<TalkPacket> Packets();
    std::vector<TalkPacket> PacketsOf(int command, bool includeDropped = false);
    size_t Count(int command);
    void Clear();
    bool WaitFor(const std::function<bool()> &pred, int realMs);
    int ForeignPort() const { return m_foreignPort; }

private:
    void Loop();
    void Handle(TalkPacket &p);
    void Emit(const std::string &d);
    int64_t Now() const;

    int m_sock = -1, m_foreign = -1;
    int m_port = 0, m_foreignPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::function<int64_t()> m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<TalkPacket> m_packets;
    uint32_t m_peerAddr = 0;
    int m_peerPort = 0;
    bool m_loginAnswer = true;
    int m_loginResult = 0, m_group = 7, m_terminal = 9, m_infoPort = 0;
    std::string m_list = "127.0.0.1";
    std::map<int, Answer> m_answers;
    bool m_answer109 = true, m_silent = false, m_ack803 = true;
    std::function<bool(const TalkPacket &)> m_dropIn;
    std::function<Action(const std::string &)> m_script;
    std::vector<std::string> m_held;
};

class InfoServer {
public:
    enum Framing { kLength, kChunked, kClose };
    struct Response {
        int status = 200;
        std::string body;
        Framing framing = kLength;
        int chunks = 3;
        bool lowerCaseHeaders = false;
        // Write the answer in pieces of this many bytes (0: at once).
        size_t pieceBytes = 0;
    };
    struct Request {
        int64_t at = 0;
        std::string method, path, line;
        std::map<std::string, std::string> headers;   // names in lower case
        std::vector<std::string> headerLines;          // as sent
        std::string body;
    };
    InfoServer();
    ~InfoServer();
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // The answer for paths that begin with `prefix` (longest prefix wins); others get 404.
    void SetRoute(const std::string &prefix, Response r);
    std::vector<Request> Requests();
    bool WaitFor(const std::function<bool()> &pred, int realMs);
    static std::string Frame(const Response &r);

private:
    void AcceptLoop();
    void Serve(int fd);
    int64_t Now() const;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_conns;
    std::function<int64_t()> m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, Response> m_routes;
    std::vector<Request> m_requests;
};

}  // namespace pttsim
