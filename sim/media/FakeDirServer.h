// A directory server that answers the media-server address request. It
// records every datagram with its sender and answers through a script: the
// handler returns the datagrams to send back (none: silence). Helpers build
// well-formed and hostile 3/2 replies.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct DirDatagram {
    std::string bytes;
    sockaddr_in from{};
};

struct DirReply {
    std::string bytes;
    bool fromOtherPort = false;  // sent from a second socket (a spoofing peer)
    uint32_t delayMs = 0;        // real milliseconds before sending
};

class FakeDirServer {
public:
    using Handler = std::function<std::vector<DirReply>(const DirDatagram&)>;

    FakeDirServer();
    ~FakeDirServer();
    FakeDirServer(const FakeDirServer&) = delete;
    FakeDirServer& operator=(const FakeDirServer&) = delete;

    // Binds 127.0.0.1 on an ephemeral port and starts answering; false on failure.
    bool Start();
    void Stop();
    uint16_t Port() const { return m_port; }
    void SetHandler(Handler h);

    std::vector<DirDatagram> Received();
    size_t ReceivedCount();
    // Waits (real time) until at least n datagrams came in.
    bool WaitReceived(size_t n, uint32_t timeoutMs);

    // Sequence number of a request (bytes 2-3).
    static uint16_t SequenceOf(const std::string& request);
    // A 3/2 reply: header with the given sequence and result and a payload of
    // payloadLen bytes; for result 0 the record carries the texts and port,
    // and the codec goes to payload offset 204.
    static std::string MakeReply(uint16_t seq, uint8_t result, int payloadLen, uint32_t codec = 0,
                                 const char* addr1 = "127.0.0.1", uint16_t port = 6604);
    // The 432-byte form with path texts, number and stream flag.
    static std::string MakeExtendedReply(uint16_t seq, uint32_t codec, const char* path1, int8_t number,
                                         const char* path2, int8_t streamFlag);

private:
    void Run();

    int m_fd = -1;
    int m_otherFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    Handler m_handler;
    std::vector<DirDatagram> m_received;
};

}  // namespace sim
