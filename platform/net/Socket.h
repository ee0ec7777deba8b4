// The IPv4 socket layer of the client libraries and the simulators: an address
// type resolved once, TCP and UDP sockets, connect with a time-out, poll waits
// and one wake-up mechanism.
//
// Sockets are plain descriptors (int, -1 for none), created non-blocking and
// close-on-exec. Time-outs are ticks of a WaitClock: the functions without one
// count in ticks of platform::GetTickCount, so they follow the test clock's
// scale; a wait polls in slices of at most 20 real milliseconds so that it
// ends in time under a scaled clock. Sends never raise SIGPIPE. Any thread may
// call; only the owner of a descriptor closes it, and a stop from another
// thread reaches a blocked owner through its WakeEvent.
//
// Two static libraries: platform_net_socket holds everything that takes its
// clock from the caller (it needs nothing of the platform core: the device kit
// links it with a clock of its own); platform_net adds the functions that
// count in platform ticks (PlatformNetWait.cpp) and links the platform core.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace platform::net {

// An IPv4 address with its port. `address` is in network order, `port` in host
// order; an address of 0 is "none".
struct Ipv4Address {
    uint32_t address = 0;
    uint16_t port = 0;

    bool IsSet() const { return address != 0; }
    sockaddr_in ToSockaddr() const;
    static Ipv4Address FromSockaddr(const sockaddr_in& a);
    // The dotted text of the address (without the port).
    std::string Text() const;
    bool operator==(const Ipv4Address& o) const { return address == o.address && port == o.port; }
};

// 127.0.0.1 with a port.
Ipv4Address Loopback(uint16_t port);

// Dotted text first, then the system resolver (IPv4 only, thread-safe). False
// when the host is empty, nothing resolves or it resolves to 0.0.0.0; an IPv6
// literal (any text with a ':') is not looked up and is false.
bool Resolve(const char* host, uint16_t port, Ipv4Address& out);
// Dotted text only (no resolver): "0.0.0.0" is taken; false for anything else.
bool ParseDotted(const char* text, uint16_t port, Ipv4Address& out);

// The clock a wait counts its time-out in.
struct WaitClock {
    uint32_t (*now)();                      // the current tick
    uint64_t (*toRealMs)(uint32_t ticks);   // real milliseconds a wait of that many ticks lasts
    // Longest single poll in real milliseconds, for a clock whose scale may
    // change while a wait runs; 0: the wait is one poll of toRealMs(ms).
    int pollSliceMs;
};
// Platform ticks (platform_net only).
const WaitClock& PlatformWaitClock();

// Wakes a thread blocked in WaitReady (a stop from another thread). Wake is
// sticky until Clear.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    void Wake();
    void Clear();
    // Waits up to `ms` ticks for a wake (without clearing it); true when woken.
    bool WaitFor(uint32_t ms) const;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Waits for readability (forWrite false) or writability; errors and hang-ups
// count as ready. 1 ready, 0 time-out, -1 error (also for fd -1), -2 woken.
int WaitReady(int fd, bool forWrite, uint32_t ms, const WakeEvent* wake = nullptr);
int WaitReadyOn(const WaitClock& clock, int fd, bool forWrite, uint32_t ms, const WakeEvent* wake = nullptr);
// One descriptor of a wait on several: `events` as for poll (POLLIN, POLLOUT);
// `revents` what it became (errors and hang-ups included). A negative fd is
// left out of the wait.
struct WaitItem {
    int fd = -1;
    short events = 0;
    short revents = 0;
};
// Waits up to `ms` ticks until any item is ready: the count of ready items,
// 0 time-out, -1 error, -2 woken.
int WaitItemsOn(const WaitClock& clock, WaitItem* items, int count, uint32_t ms, const WakeEvent* wake = nullptr);

// New sockets with SO_REUSEADDR, non-blocking; -1 on failure.
int CreateTcp();
int CreateUdp();
// A TCP connection to `to` within `ms` (non-blocking connect, then a wait);
// -1 when it fails, times out or the wake event fires (nothing left open).
// The address is taken as it is: check Resolve's result first.
int ConnectTcp(const Ipv4Address& to, uint32_t ms, const WakeEvent* wake = nullptr);
// A connect step by step (for callers that poll from their own loop): starts a
// connect on a non-blocking TCP socket: 0 connected, 1 in progress, -1 failed.
int StartConnect(int fd, const Ipv4Address& to);
// The outcome of a connect in progress once the socket is writable: 0 (errno
// value) from SO_ERROR, -1 when it cannot be read.
int ConnectError(int fd);
// How BindUdp and ListenTcp make their socket (the simulators keep blocking
// sockets of their own kind).
struct SocketOptions {
    bool nonBlocking = true;
    bool reuseAddr = true;
    int recvBuffer = 0;  // bytes; 0 keeps the system's
    int sendBuffer = 0;
};
// A UDP socket bound to `local` (address 0: any; port 0: ephemeral); -1 on failure.
int BindUdp(const Ipv4Address& local, const SocketOptions& options = SocketOptions());
// A TCP listener on `local` (address 0: any; port 0: ephemeral); -1 on failure.
int ListenTcp(const Ipv4Address& local, int backlog, const SocketOptions& options = SocketOptions());
// Binds a socket to `local` (address 0: any; port 0: ephemeral); false on failure.
bool Bind(int fd, const Ipv4Address& local);
// Accepts a connection (non-blocking, close-on-exec, address reuse); -1 when none.
int Accept(int listener);
// The local port a socket is bound to; 0 when it has none.
uint16_t LocalPort(int fd);

void SetNonBlock(int fd);
void SetBlocking(int fd);
void SetReuseAddr(int fd);
void SetBroadcast(int fd);
// TCP_NODELAY: small packets go out at once.
void SetNoDelay(int fd);
// SO_LINGER: on with `seconds`, or off.
void SetLinger(int fd, bool on, int seconds);
void SetSendBuffer(int fd, int bytes);
void SetRecvBuffer(int fd, int bytes);
// Shutdown both ways and close; false for -1.
bool Close(int fd);

// Every byte within `ms` per wait: the count sent (short when a wait ends or
// the peer is gone: 0 then).
int SendAll(int fd, const void* data, int length, uint32_t ms);
// One datagram to `to` once the socket is writable within `ms`: the count
// sent, or 0 / -1.
int SendTo(int fd, const void* data, int length, const Ipv4Address& to, uint32_t ms);
// One datagram; the sender in *from. The count, or -1.
int RecvFrom(int fd, void* buffer, int size, Ipv4Address* from);

}  // namespace platform::net
