// Socket pieces the simulator's servers (and tests) share: a free port, the loopback listener, the
// default clock, whole writes, the reader's wait, and the connection record
// with its teardown.  The servers' packet and frame readers stay their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace devsim {

// One accepted connection and its reader thread. `finished` is set by the
// reader as the last thing it does, so a finished record can be joined and freed.
struct SimConn {
    int fd = -1;
    int id = 0;
    std::thread reader;
    std::atomic<bool> open{true};
    std::atomic<bool> finished{false};
};

// A port of 127.0.0.1 free for both TCP and UDP at the time of the call
// (for a local service a test starts); 0 when none was found.
int FreeLoopbackPort();
// A port of 127.0.0.1 that refuses every connection for as long as the object
// lives: a TCP socket bound to it that never listens, so no other process
// takes the port meanwhile.  Port() is 0 when no socket could be bound.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
// Steady clock in milliseconds (the servers' default clock).
int64_t SteadyMs();
// A TCP listener on 127.0.0.1:`port` (0: ephemeral) with SO_REUSEADDR and,
// when `rcvBuf` > 0, that receive buffer; -1 on failure.
int OpenLoopbackListener(int port, int backlog, int rcvBuf, int &boundPort);
// Writes every byte (retrying on EINTR and EAGAIN); false when the peer is gone.
bool WriteAllFd(int fd, const std::string &bytes);
// Waits up to `waitMs` for bytes and reads at most `size`: > 0 bytes read,
// 0 none yet (or interrupted), -1 closed by the peer or failed.
ssize_t RecvWait(int fd, char *buf, size_t size, int waitMs);
// Ends every connection (the server no longer runs): joins the readers,
// closes the sockets, frees the records.
void FinishConns(std::vector<SimConn *> &conns);
// Ends a server whose running flag was just cleared: joins its accept
// thread, then under `mutex` takes its connections and closes the listener,
// then ends the connections.
void ShutDownServer(std::thread &acceptThread, std::mutex &mutex, int &listenFd, std::vector<SimConn *> &conns);

}  // namespace devsim
