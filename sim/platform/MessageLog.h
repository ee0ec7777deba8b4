// The simulator's log of every message it received, with the arrival tick.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/platform/SimWire.h"

namespace fleetsim {

enum class Transport { Udp, Tcp, Http, Subscribe };

struct Received {
    Transport transport = Transport::Udp;
    Head head;                 // Udp, Tcp, Subscribe
    Bytes bytes;               // the whole message (HTTP: the request text)
    uint32_t tick = 0;         // platform tick at arrival
    std::string fromAddress;
    uint16_t fromPort = 0;
    int connection = 0;        // TCP connection number; 0 for UDP
    std::string server;        // address of the server that received it
    const uint8_t* payload() const { return bytes.data() + kHeadSize; }
    size_t payloadSize() const { return bytes.size() > kHeadSize ? bytes.size() - kHeadSize : 0; }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

using Match = std::function<bool(const Received&)>;
// Matches a transport and, when given (>= 0), a main and sub type.
Match Is(Transport t, int mainType = -1, int subType = -1);

class MessageLog {
public:
    void Add(Received r);
    std::vector<Received> All() const;
    std::vector<Received> Select(const Match& m) const;
    size_t Count(const Match& m) const;
    // Waits up to realMs real milliseconds until at least n messages match.
    bool WaitFor(const Match& m, size_t n, int realMs) const;
    void Clear();
    // Off: messages are not kept (benchmarks); on by default.
    void SetEnabled(bool on);

private:
    bool m_enabled = true;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<Received> m_items;
};

}  // namespace fleetsim
