// A client on the device's own network: sends "$$dc" requests (letter C) to
// the kit's local service by UDP (unicast or broadcast on loopback) and over
// TCP, where the reply is followed by the session's "@@" frames.  Its readers
// are its own, written apart from the kit's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink_sim.h"
#include "media_sim.h"

namespace devsim {

// A request packet: sequence, "C<command>", device id, extra, time, fields 5...
std::string LocalRequest(int command, const std::vector<std::string> &args, int seq = 1,
                         const std::string &deviceId = "ID1");

class LocalUdpClient {
public:
    LocalUdpClient();
    ~LocalUdpClient();
    bool Send(const std::string &packet, const std::string &address, int port);
    // The next reply within the time (real milliseconds); false when none came.
    bool Receive(Packet &out, int timeoutMs, std::string *from = nullptr);

private:
    int m_fd = -1;
};

class LocalTcpClient {
public:
    ~LocalTcpClient();
    bool Connect(int port);
    bool Send(const std::string &bytes);
    // Reads until the reply packet has come; false on time-out or close.
    bool ReadReply(Packet &out, int timeoutMs);
    // Reads frames until `pred` holds for what has come, the time runs out or
    // the device closes.  Returns the frames read so far (all of them).
    const std::vector<MediaFrame> &ReadFrames(const std::function<bool(const std::vector<MediaFrame> &)> &pred,
                                             int timeoutMs);
    bool Closed() const { return m_closed; }
    // True when the device closed the connection within the time.
    bool WaitClosed(int timeoutMs);
    void Close();
    bool SendFrame(uint16_t type, const std::string &payload);

private:
    bool Fill(int timeoutMs);
    void TakeFrames();
    int m_fd = -1;
    std::string m_buf;
    std::vector<MediaFrame> m_frames;
    bool m_closed = false;
};

}  // namespace devsim
