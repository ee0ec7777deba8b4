// The socket functions that count their time-outs in platform ticks (the
// platform_net library; see Socket.h).
#include <sys/socket.h>

#include <cerrno>

#include "platform/core/Tick.h"
#include "platform/net/Socket.h"

namespace platform::net {

namespace {
// Real milliseconds slept per poll at most, so that waits measured in ticks end
// in time when a test changes the clock's scale.
constexpr int kPollSliceMs = 20;
uint32_t PlatformNow() { return platform::GetTickCount(); }
uint64_t PlatformRealMs(uint32_t ticks) { return platform::TicksToRealMs(ticks); }
}  // namespace

const WaitClock& PlatformWaitClock() {
    static const WaitClock clock{&PlatformNow, &PlatformRealMs, kPollSliceMs};
    return clock;
}

bool WakeEvent::WaitFor(uint32_t ms) const { return WaitReady(m_fd, false, ms) == 1; }

int WaitReady(int fd, bool forWrite, uint32_t ms, const WakeEvent* wake) {
    return WaitReadyOn(PlatformWaitClock(), fd, forWrite, ms, wake);
}

int ConnectTcp(const Ipv4Address& to, uint32_t ms, const WakeEvent* wake) {
    int s = CreateTcp();
    if (s < 0) return -1;
    int started = StartConnect(s, to);
    if (started == 0) return s;
    if (started == 1 && WaitReady(s, true, ms, wake) > 0 && ConnectError(s) == 0) return s;
    // Nothing was sent on a failed connect: close without lingering.
    SetLinger(s, false, 0);
    Close(s);
    return -1;
}

int SendAll(int fd, const void* data, int length, uint32_t ms) {
    if (!data || length <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < length) {
        if (WaitReady(fd, true, ms) <= 0) break;
        ssize_t n = ::send(fd, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return 0;
        sent += static_cast<int>(n);
    }
    return sent;
}

int SendTo(int fd, const void* data, int length, const Ipv4Address& to, uint32_t ms) {
    if (!data || length < 0) return 0;
    if (WaitReady(fd, true, ms) <= 0) return 0;
    sockaddr_in a = to.ToSockaddr();
    return static_cast<int>(::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
}

}  // namespace platform::net
