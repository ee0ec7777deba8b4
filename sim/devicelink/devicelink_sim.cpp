/*
 * Plays the server end of a device link on the loopback interface, recording what clients send and
 * answering as the options say. The accept thread makes one Conn with its own reader thread for
 * each client it keeps; the reader cuts the stream into packets with ExtractPackets, stores them
 * and passes them to OnPacket, which replies. m_mutex guards the lists, options and clock,
 * m_sendMutex the writes; where both are needed m_mutex is taken first. Callers start it, drive it
 * with the Send methods and watch it through WaitFor and the counters.
 */
#include "devicelink_sim.h"
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace devsim {

// Reads the digits after the first character of field 1, so V114 gives 114. A field of fewer than
// two characters gives 0, and a character that is not a digit gives -1.
int Packet::number() const {
    std::string f1 = f(1);
    if (f1.size() < 2) return 0;
    int v = 0;
    for (size_t i = 1; i < f1.size(); ++i) {
        if (f1[i] < '0' || f1[i] > '9') return -1;
        v = v * 10 + (f1[i] - '0');
    }
    return v;
}

// Takes the complete packets off the front of buf and leaves an unfinished tail for the next call.
// A packet is a 4-byte marker, four length digits, a text of L bytes and a "#", 9 + L bytes in
// all.
std::vector<Packet> ExtractPackets(std::string &buf) {
    std::vector<Packet> out;
    size_t pos = 0;
    for (;;) {
        size_t a = buf.find("$$dc", pos), b = buf.find("tkvo", pos);
        // npos is the largest size_t, so the minimum is the nearer marker even when just one of
        // them is found.
        size_t m = std::min(a, b);
        if (m == std::string::npos) {
            // keep a possible partial marker at the end
            pos = buf.size() > 3 ? std::max(pos, buf.size() - 3) : pos;
            break;
        }
        // The length digits have not all arrived; pos stays on the marker so that the next call
        // starts there again.
        if (buf.size() < m + 8) {
            pos = m;
            break;
        }
        bool digits = true;
        size_t L = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = buf[m + 4 + k];
            if (c < '0' || c > '9') digits = false;
            L = L * 10 + size_t(c - '0');
        }
        if (!digits) {
            // Not a real packet start: only the marker is skipped, so a true packet that begins
            // inside the supposed text is still found.
            pos = m + 4;
            continue;
        }
        if (buf.size() < m + 9 + L) {
            pos = m;
            break;
        }
        // The closing "#" confirms the length; without it the marker was chance bytes or the
        // packet is damaged.
        if (buf[m + 8 + L] != '#') {
            pos = m + 4;
            continue;
        }
        Packet p;
        p.raw = buf.substr(m, 9 + L);
        p.marker = buf.substr(m, 4);
        std::string text = buf.substr(m + 8, L);  // begins with ","
        // Dropping the leading comma makes field 0 the first value. Empty fields are kept, so
        // ",1,,2" gives "1", "" and "2", and the field numbers stay true.
        std::string t = text.empty() ? text : text.substr(1);
        size_t s = 0;
        for (;;) {
            size_t c = t.find(',', s);
            if (c == std::string::npos) {
                p.fields.push_back(t.substr(s));
                break;
            }
            p.fields.push_back(t.substr(s, c - s));
            s = c + 1;
        }
        out.push_back(std::move(p));
        pos = m + 9 + L;
    }
    buf.erase(0, pos);
    return out;
}

// Each field gets a comma in front and the length counts those commas: the fields 1 and C100 make
// the text ",1,C100" of 7 bytes and so "0007,1,C100#" after the marker. The text must stay below
// 10000 bytes to fit the four digits.
std::string BuildPacket(const std::vector<std::string> &fields, const char *marker) {
    std::string text;
    for (const std::string &f : fields) text += "," + f;
    char digits[8];
    snprintf(digits, sizeof(digits), "%04zu", text.size() % 10000);
    return std::string(marker) + digits + text + "#";
}

// Local time as two-digit year, month and day, a blank, then hour, minute and second.
std::string NowText() {
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    snprintf(buf, sizeof(buf), "%02d%02d%02d %02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    return buf;
}

DeviceLinkSim::DeviceLinkSim() { m_clock = SteadyMs; }

DeviceLinkSim::~DeviceLinkSim() { Stop(); }

int64_t DeviceLinkSim::Now() {
    // The clock is copied under the lock and called outside it, so SetClock may replace it during
    // the call.
    std::function<int64_t()> c;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        c = m_clock;
    }
    return c();
}

void DeviceLinkSim::SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_clock = std::move(clock);
}

void DeviceLinkSim::SetOptions(const Options &o) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_opt = o;
}

DeviceLinkSim::Options DeviceLinkSim::GetOptions() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_opt;
}

bool DeviceLinkSim::Start(int port) {
    if (m_running) return false;
    m_listen = OpenLoopbackListener(port, 16, 0, m_port);
    if (m_listen < 0) return false;
    // Set before the thread starts, because AcceptLoop ends as soon as it reads false.
    m_running = true;
    m_listening = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void DeviceLinkSim::Stop() {
    // The exchange lets one caller through, so a second Stop, such as the destructor's, does
    // nothing.
    if (!m_running.exchange(false)) return;
    // The helper is given m_mutex itself, so it is called before this function takes that lock.
    ShutDownServer(m_acceptThread, m_mutex, m_listen, m_conns);
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_portHold >= 0) close(m_portHold);
    m_portHold = -1;
}

// While the simulator does not listen, a bound (not listening) socket holds
// its port, so that no other program's ephemeral port lands on it and the
// listener can come back on the same port. Connects are still refused. The
// hold is made without SO_REUSEADDR where it can be: a reusable hold would
// let another program that binds the port by number (a port it found free
// earlier) bind and listen on it, and the listener could not come back.
// Connections still open on the port need the reusable form.
static int HoldPort(int port) {
    sockaddr_in a = platform::net::Loopback(uint16_t(port)).ToSockaddr();
    for (int reuse : {0, 1}) {
        int fd = platform::net::CreateTcp();
        if (fd < 0) return -1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
        close(fd);
    }
    return -1;
}

void DeviceLinkSim::StopListening() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_listening = false;
    // The listener must be closed before HoldPort binds the same port. Connections already
    // accepted are not touched and go on working.
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
    if (m_portHold < 0) m_portHold = HoldPort(m_port);
}

bool DeviceLinkSim::ResumeListening() {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_listen >= 0) return true;
    // The hold goes first: a hold without SO_REUSEADDR keeps the listener off
    // the port too.
    if (m_portHold >= 0) close(m_portHold);
    m_portHold = -1;
    int p = 0;
    m_listen = OpenLoopbackListener(m_port, 16, 0, p);
    // If the open fails m_listen stays negative, so a later call tries again.
    m_listening = m_listen >= 0;
    return m_listening;
}

// Clears away connections whose reader has ended. They leave the list under the lock, and
// FinishConns runs after it is released, so other threads do not wait for the clean-up.
void DeviceLinkSim::ForgetFinished() {
    std::vector<Conn *> ended;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_conns.begin(); it != m_conns.end();) {
            if ((*it)->finished) {
                ended.push_back(*it);
                it = m_conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    FinishConns(ended);
}

void DeviceLinkSim::AcceptLoop() {
    while (m_running) {
        ForgetFinished();
        int lfd;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            lfd = m_listen;
        }
        if (lfd < 0) {
            // StopListening has taken the listener away; the loop idles until ResumeListening puts
            // one back.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{lfd, POLLIN, 0};
        // The short timeout brings the loop back to look at m_running and at finished connections
        // when nobody connects.
        if (poll(&p, 1, 20) <= 0) continue;
        std::lock_guard<std::mutex> g(m_mutex);
        // The listener may have been closed or replaced during the poll, when no lock was held.
        // Under the lock the descriptor is compared again, so accept4 does not run on a stale one.
        if (m_listen != lfd) continue;
        int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // The clock runs with m_mutex held here, so a function given to SetClock must not call a
        // method that takes this lock. Refused connections are counted too.
        m_acceptTimes.push_back(m_clock());
        // The client sees its connection made and then closed at once, unlike the failed connect
        // it gets while nothing listens.
        if (m_refuse) {
            close(fd);
            m_cv.notify_all();
            continue;
        }
        Conn *c = new Conn();
        c->fd = fd;
        c->id = m_nextConn++;
        // In the list before its reader starts, so that the connection can be found by Send and
        // CloseClients from the first packet on.
        m_conns.push_back(c);
        c->reader = std::thread([this, c] { ReadLoop(c); });
        m_cv.notify_all();
    }
}

void DeviceLinkSim::ReadLoop(Conn *c) {
    std::string buf;
    char tmp[4096];
    while (m_running && c->open) {
        ssize_t n = RecvWait(c->fd, tmp, sizeof(tmp), 20);
        // A result of 0 is a wait that brought nothing, so the loop conditions are read again; a
        // negative one ends the connection.
        if (n == 0) continue;
        if (n < 0) break;
        buf.append(tmp, size_t(n));
        if (buf.size() > 1 << 20) buf.clear();  // a hostile peer cannot grow it
        for (Packet &pk : ExtractPackets(buf)) {
            pk.at = Now();
            pk.conn = c->id;
            {
                // The packet is stored before it is answered, so a test that has seen the reply
                // also finds the packet. The lock ends before OnPacket, which takes m_mutex again
                // through GetOptions and would otherwise block itself.
                std::lock_guard<std::mutex> g(m_mutex);
                m_packets.push_back(pk);
                m_cv.notify_all();
            }
            OnPacket(c, pk);
        }
    }
    std::lock_guard<std::mutex> g(m_mutex);
    c->open = false;
    // Lets ForgetFinished take the connection; the reader touches nothing of it after this block.
    c->finished = true;
    m_cv.notify_all();
}

bool DeviceLinkSim::Reply(Conn *c, const std::string &bytes) {
    if (m_silent) return false;
    // Options are read before m_sendMutex is taken. Send locks m_mutex and then m_sendMutex, so
    // asking for m_mutex while holding the other could deadlock.
    Options o = GetOptions();
    std::string out = bytes;
    if (o.twoPacketsInOneWrite)
        out = BuildPacket({std::to_string(++m_seq), "C100", "ID1", "", NowText(), "V109", "0", "0", "1"}) + out;
    // Goes in front of everything else and ends in "$$d", an unfinished marker right before a real
    // one, so the client has to find its way back to the packet start.
    if (o.garbageBeforeReplies) out = "xx#garbage,12$$d" + out;
    std::lock_guard<std::mutex> g(m_sendMutex);
    if (!c->open) return false;
    if (o.splitReplies && out.size() > 2) {
        const size_t last = size_t(o.splitLastBytes);
        // With 40 bytes and splitLastBytes 1 the parts are 39 and 1; with 0, or a value not below
        // the size, they are 20 and 20. m_sendMutex is held through the pause, so no other packet
        // lands between the parts.
        size_t at = last > 0 && last < out.size() ? out.size() - last : out.size() / 2;
        if (!WriteAllFd(c->fd, out.substr(0, at))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(o.splitDelayMs));
        return WriteAllFd(c->fd, out.substr(at));
    }
    return WriteAllFd(c->fd, out);
}

// Echoes the request's id and message number, then adds the login result and the exist flag from
// the options. The challenge becomes one more field only when it is set, so the field count
// differs between the two cases.
std::string DeviceLinkSim::LoginAnswer(const Packet &req) {
    Options o = GetOptions();
    std::vector<std::string> f = {std::to_string(++m_seq), "C100", req.f(2), "", NowText(),
                                  "V" + std::to_string(req.number()), "0", "0", std::to_string(o.loginResult),
                                  std::to_string(o.existFlag)};
    if (!o.challenge.empty()) f.push_back(o.challenge);
    return BuildPacket(f);
}

void DeviceLinkSim::OnPacket(Conn *c, const Packet &p) {
    // Other letters, and everything while silent, are recorded by ReadLoop but get no answer.
    if (m_silent || p.letter() != 'V') return;
    Options o = GetOptions();
    int n = p.number();
    if (n == 101 || n == 999) {
        if (o.answerLogin) Reply(c, LoginAnswer(p));
    } else if (n >= 201 && n <= 350) {
        // Alarm: time in field 24, GUID in field 25 (after the 18 fields of
        // the status block and the empty field between block and body).
        if (o.ackAlarms)
            Reply(c, BuildPacket({std::to_string(++m_seq), "C100", p.f(2), "", NowText(), "V" + std::to_string(n), "0",
                                  "0", p.f(25)}));
    } else if (n == 140) {
        if (o.answerTimeSync)
            Reply(c, BuildPacket({std::to_string(++m_seq), "C100", p.f(2), "", NowText(), "V140", "0", "0",
                                  o.syncTime}));
    } else if (n == 109) {
        if (o.answerHeartbeat)
            Reply(c, BuildPacket({std::to_string(++m_seq), "C100", p.f(2), "", NowText(), "V109", "0", "0", "1"}));
    } else if (n == 114) {
        // With clearStatusEvery 3, every third V114 brings a C501 and restarts the count; 0 turns
        // this off. The other V114 packets get no answer.
        if (o.clearStatusEvery > 0 && ++m_statusSince >= o.clearStatusEvery) {
            m_statusSince = 0;
            Reply(c, BuildPacket({std::to_string(++m_seq), "C501", p.f(2), "", NowText()}));
        }
    }
}

void DeviceLinkSim::CloseClients() {
    std::vector<Conn *> conns;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Taking the whole list out under the lock makes this call the only owner, so the accept
        // thread cannot free the same connections. The lock is then let go because each reader
        // needs it to finish.
        conns.swap(m_conns);
    }
    for (Conn *c : conns) {
        // Waits for a write in progress, so the socket is not shut down in the middle of a packet.
        std::lock_guard<std::mutex> g(m_sendMutex);
        if (c->open) shutdown(c->fd, SHUT_RDWR);
        c->open = false;
    }
    // The readers see the shut-down socket within one wait; then the sockets
    // are closed and the records freed.
    FinishConns(conns);
}

bool DeviceLinkSim::Send(const std::string &bytes) {
    // The list's lock is held through the write, so that the connection is
    // not freed under it (CloseClients and the accept thread take it first).
    std::lock_guard<std::mutex> list(m_mutex);
    Conn *c = nullptr;
    // Searched from the back, so the newest open connection is used; after a reconnect that is the
    // client's current one.
    for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it)
        if ((*it)->open) {
            c = *it;
            break;
        }
    if (!c) return false;
    std::lock_guard<std::mutex> g(m_sendMutex);
    return c->open && WriteAllFd(c->fd, bytes);
}

// Two separate Sends with no lock held during the pause, so a reply may come between the parts,
// and the second part goes to whichever connection is newest by then. at must not exceed the size
// of bytes, or substr throws.
bool DeviceLinkSim::SendSplit(const std::string &bytes, size_t at, int delayMs) {
    if (!Send(bytes.substr(0, at))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return Send(bytes.substr(at));
}

// Puts args after the five leading fields: sequence number, command, id, an empty field and the
// time.
bool DeviceLinkSim::SendCommand(int command, const std::vector<std::string> &args, const std::string &id) {
    std::vector<std::string> f = {std::to_string(++m_seq), "C" + std::to_string(command), id, "", NowText()};
    f.insert(f.end(), args.begin(), args.end());
    return Send(BuildPacket(f));
}

// Has the same shape as the automatic replies, so a test can switch one off in the options and
// send it by hand at a chosen moment.
bool DeviceLinkSim::SendAck(int message, const std::string &value, const std::string &id) {
    return Send(BuildPacket({std::to_string(++m_seq), "C100", id, "", NowText(), "V" + std::to_string(message), "0",
                             "0", value}));
}

std::vector<Packet> DeviceLinkSim::Packets() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_packets;
}

std::vector<Packet> DeviceLinkSim::PacketsOf(int message) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<Packet> out;
    for (const Packet &p : m_packets)
        if (p.number() == message) out.push_back(p);
    return out;
}

size_t DeviceLinkSim::Count(int message) { return PacketsOf(message).size(); }

void DeviceLinkSim::ClearPackets() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_packets.clear();
}

std::vector<int64_t> DeviceLinkSim::AcceptTimes() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_acceptTimes;
}

// Counts every accept so far, including refused and closed connections; OpenConnections counts
// those still open. ClearPackets does not reset it.
int DeviceLinkSim::Connections() {
    std::lock_guard<std::mutex> g(m_mutex);
    return int(m_acceptTimes.size());
}

int DeviceLinkSim::OpenConnections() {
    std::lock_guard<std::mutex> g(m_mutex);
    int n = 0;
    for (Conn *c : m_conns) n += c->open ? 1 : 0;
    return n;
}

bool DeviceLinkSim::WaitFor(const std::function<bool()> &pred, int timeoutMs) {
    // Uses the real steady clock, not m_clock, so a test that stops or jumps its own clock still
    // times out.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        // Called without m_mutex, so pred may use Packets, Count and the other locking methods.
        if (pred()) return true;
        std::unique_lock<std::mutex> lk(m_mutex);
        // Bounded to 5 ms because pred may depend on something that sends no notification, or one
        // may come just before the wait begins.
        m_cv.wait_for(lk, std::chrono::milliseconds(5));
    }
    // One last look for a change during the final wait; with a timeout of 0 it is the only one.
    return pred();
}

}  // namespace devsim
