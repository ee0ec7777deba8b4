/*
 * Wraps the platform socket layer in int-returning helpers and builds one-shot request/reply
 * exchanges on top of them. The host variants resolve the name and pass down to TcpRequest or
 * UdpRequest, which put a 48-byte head before the payload, send it and read until one reply is
 * complete. Reply outputs are cleared on entry and set only at the end, so a failed request leaves
 * null and 0. The last part turns a server record into an ordered candidate list and connects to
 * the first entry that answers. Nothing is remembered between calls.
 */
#include "hubwire/netcommon/NetSock.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "platform/net/Socket.h"

namespace netcommon {

namespace {

// A length of 0 still allocates one byte, so a successful request has a non-null block to hand
// out. With nothrow, exhausted memory shows as null, which both request functions test.
uint8_t* NewReply(int length) {
    return new (std::nothrow) uint8_t[static_cast<size_t>(length > 0 ? length : 1)];
}

void ClearReply(uint8_t** reply, int* replyLength) {
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
}

}  // namespace

int InitWinSock() { return 0; }
int UnInitWinSock() { return 0; }

int GetHostAddr(const char* host, uint32_t* address) {
    // Returns before *address is written, so the caller's initial value stays.
    if (!host || !*host || !address) return 1;
    platform::net::Ipv4Address a;
    bool ok = platform::net::Resolve(host, 0, a);
    *address = a.address;
    return ok ? 0 : 1;
}

int SetSockReuseAddr(int sock) {
    platform::net::SetReuseAddr(sock);
    return 0;
}

int SetSockNonBlock(int sock) {
    platform::net::SetNonBlock(sock);
    return 0;
}

int SetSockLinger(int sock) {
    platform::net::SetLinger(sock, true, 2);
    return 0;
}

int SetSockSendBuf(int sock, int bytes) {
    platform::net::SetSendBuffer(sock, bytes);
    return 0;
}

int SetSockRecvBuf(int sock, int bytes) {
    platform::net::SetRecvBuffer(sock, bytes);
    return 0;
}

int CloseSock(int sock) { return platform::net::Close(sock) ? 0 : 1; }

int WaitSockReady(int sock, int forWrite, uint32_t ms) { return platform::net::WaitReady(sock, forWrite != 0, ms); }

int WaitSockReadyWake(int sock, int forWrite, uint32_t ms, const CSockWaker* waker) {
    return platform::net::WaitReady(sock, forWrite != 0, ms, waker);
}

int SendToAddr(int sock, const void* data, int length, const sockaddr_in* address, uint32_t ms) {
    if (!data || length < 0 || !address) return 0;
    return platform::net::SendTo(sock, data, length, platform::net::Ipv4Address::FromSockaddr(*address), ms);
}

int SendAllData(int sock, const void* data, int length, uint32_t ms) {
    return platform::net::SendAll(sock, data, length, ms);
}

int SendSockData(int sock, const void* data, int length) {
    if (!data || length < 0) return -1;
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
    // would end the process by default. This is a single send, so the count may be less than
    // length.
    return static_cast<int>(::send(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int RecvFromAddr(int sock, void* buffer, int size, sockaddr_in* from) {
    platform::net::Ipv4Address source;
    int n = platform::net::RecvFrom(sock, buffer, size, &source);
    // A count of 0 still reports the sender, because an empty datagram is valid; after an error
    // the address is zeroed so that no stale sender is left in it.
    if (from && n != -1) *from = source.ToSockaddr();
    else if (from) *from = sockaddr_in{};
    return n;
}

int RecvFromAddrWait(int sock, void* buffer, int size, sockaddr_in* from, uint32_t ms) {
    // Here 0 stands for a time-out, a failed wait and an empty datagram alike. A caller that must
    // tell them apart does the wait itself, as UdpRequest does.
    if (WaitSockReady(sock, 0, ms) <= 0) return 0;
    return RecvFromAddr(sock, buffer, size, from);
}

int RecvSockData(int sock, void* buffer, int size) {
    if (!buffer || size <= 0) return -1;
    return static_cast<int>(::recv(sock, buffer, static_cast<size_t>(size), 0));
}

int RecvSockDataWait(int sock, void* buffer, int size, uint32_t ms) {
    if (WaitSockReady(sock, 0, ms) <= 0) return 0;
    int n = RecvSockData(sock, buffer, size);
    // A socket can be reported ready and still have nothing to read, so these errors count as
    // "nothing yet" and not as a lost connection. errno must be tested before another call can
    // change it.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // recv gives 0 when the peer has closed; it becomes -1 here because 0 already means that
    // nothing arrived.
    return n <= 0 ? -1 : n;
}

int ResetUdpConnReset(int) { return 1; }

int CreateUdpSock(int* sock) {
    if (!sock) return 1;
    int s = platform::net::CreateUdp();
    if (s < 0) return 1;
    *sock = s;
    return 0;
}

sockaddr_in MakeSockAddr(uint32_t address, uint16_t port) {
    platform::net::Ipv4Address a;
    a.address = address;
    a.port = port;
    return a.ToSockaddr();
}

int ConnectTcpAddr(int* sock, const sockaddr_in* address, uint32_t ms) {
    if (!sock || !address) return 1;
    int s = platform::net::ConnectTcp(platform::net::Ipv4Address::FromSockaddr(*address), ms);
    *sock = s;
    if (s < 0) return 1;
    SetSockLinger(s);
    return 0;
}

int ConnectTcpHost(int* sock, const char* host, uint16_t port, uint32_t ms) {
    platform::net::Ipv4Address to;
    if (!platform::net::Resolve(host, port, to)) {
        // Nothing to connect to; same outcome as a failed connect.
        if (sock) *sock = -1;
        return 1;
    }
    sockaddr_in a = to.ToSockaddr();
    return ConnectTcpAddr(sock, &a, ms);
}

int SendToHost(int sock, const void* data, int length, const char* host, uint16_t port, uint32_t ms) {
    uint32_t address = 0;
    GetHostAddr(host, &address);
    sockaddr_in a = MakeSockAddr(address, port);
    return SendToAddr(sock, data, length, &a, ms);
}

// The reply is collected from pieces of up to 1460 bytes: first the 48 head bytes, then the
// payload into a block sized from that head. sendMs is given to each of the two sends, and recvMs
// bounds each wait for a piece, not the whole reply. The socket stays open and remains the
// caller's.
int TcpRequest(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
               const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
               int* replyLength, uint32_t sendMs, uint32_t recvMs) {
    ClearReply(reply, replyLength);
    // The limit is moved to the other side by subtraction, so payloadLength + 48 further down
    // cannot overflow an int and the total stays within kMaxNetPackTotal.
    if (sock < 0 || payloadLength < 0 || (payloadLength > 0 && !payload) ||
        payloadLength > static_cast<int>(kMaxNetPackTotal) - kNetPackHeadSize)
        return 1;
    SetSockRecvBuf(sock, kRequestSockBuffer);
    SetSockSendBuf(sock, kRequestSockBuffer);

    _tagNetPackHead head;
    FillNetPackHead(&head, mainType, subType, static_cast<uint32_t>(payloadLength + kNetPackHeadSize), session,
                    sequence);
    // A short count means the stream stopped inside a message, so the request is given up and the
    // payload is not sent after a partial head.
    if (SendAllData(sock, &head, kNetPackHeadSize, sendMs) != kNetPackHeadSize) return 1;
    if (payloadLength > 0 && SendAllData(sock, payload, payloadLength, sendMs) != payloadLength) return 1;

    // The reply header may arrive in more than one piece.
    uint8_t piece[kTcpPiece];
    uint8_t headBytes[kNetPackHeadSize];
    int headGot = 0;
    uint8_t* block = nullptr;
    int length = 0;
    int got = 0;
    for (;;) {
        int n = RecvSockDataWait(sock, piece, sizeof(piece), recvMs);
        // Time-out, closed peer and error all leave the loop and end in the common cleanup, where
        // block may still be null.
        if (n <= 0) break;
        int used = 0;
        if (headGot < kNetPackHeadSize) {
            // With pieces of 20 and then 100 bytes, the first pass takes 20 and goes on waiting;
            // the second takes the missing 28, sets used to 28 and leaves 72 bytes to be treated
            // as payload.
            int take = std::min(n, kNetPackHeadSize - headGot);
            std::memcpy(headBytes + headGot, piece, static_cast<size_t>(take));
            headGot += take;
            used = take;
            if (headGot < kNetPackHeadSize) continue;
            // The struct is packed to an alignment of 1, so it can be laid over a plain byte
            // array.
            const auto* h = reinterpret_cast<const _tagNetPackHead*>(headBytes);
            // Must come before the length is used: the bounds keep the subtraction below from
            // going negative and cap the allocation. block is still null here, so returning
            // directly leaks nothing.
            if (!CheckNetPackHead(h, mainType, replySub) || !IsNetPackTotalSane(h)) {
                GetLogWriter().Log(2, "TcpRequest %u/%u reply refused: type %u/%u length %u", mainType, subType,
                                   h->mainType, h->subType, h->length);
                return 1;
            }
            length = static_cast<int>(h->length) - kNetPackHeadSize;
            block = NewReply(length);
            if (!block) return 1;
            // Stored as soon as the head is accepted, so *result may be set even when the payload
            // then fails to arrive; it counts only together with a return of 0.
            if (result) *result = h->result;
        }
        // The copy stops at the declared length even if the piece holds more, so block is not
        // overrun. For a reply without payload, take is 0 and the test below succeeds in the same
        // pass that completed the head.
        int take = std::min(n - used, length - got);
        if (take > 0) std::memcpy(block + got, piece + used, static_cast<size_t>(take));
        got += std::max(take, 0);
        if (got >= length) {
            // Ownership passes to the caller here; a caller that gave no reply pointer only wants
            // the outcome, so the block is freed.
            if (reply) *reply = block;
            else delete[] block;
            if (replyLength) *replyLength = length;
            return 0;
        }
    }
    delete[] block;
    return 1;
}

// Sends sequence 0. Replies are matched by their types and not by sequence, so this does not
// affect which reply is accepted.
int TcpRequestNoSeq(int sock, const char* session, uint8_t mainType, uint16_t subType, const void* payload,
                    int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply, int* replyLength,
                    uint32_t sendMs, uint32_t recvMs) {
    return TcpRequest(sock, session, mainType, subType, 0, payload, payloadLength, replySub, result, reply,
                      replyLength, sendMs, recvMs);
}

int TcpRequestHost(const char* session, uint8_t mainType, uint16_t subType, const void* payload, int payloadLength,
                   uint16_t replySub, uint8_t* result, uint8_t** reply, int* replyLength, const char* host,
                   uint16_t port) {
    // Cleared here as well, because a failed connect returns before TcpRequest could do it.
    ClearReply(reply, replyLength);
    int sock = -1;
    if (ConnectTcpHost(&sock, host, port, 10000) != 0) return 1;
    int r = TcpRequestNoSeq(sock, session, mainType, subType, payload, payloadLength, replySub, result, reply,
                            replyLength, 30000, 30000);
    CloseSock(sock);
    return r;
}

// Request and reply share one buffer, so the first datagram received overwrites the request and it
// cannot be sent again from there. One deadline covers the whole wait, however many datagrams are
// dropped on the way.
int UdpRequest(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
               const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
               int* replyLength, const sockaddr_in* destination) {
    ClearReply(reply, replyLength);
    if (sock < 0 || !destination || payloadLength < 0 || payloadLength > kUdpMaxPayload ||
        (payloadLength > 0 && !payload))
        return 1;
    SetSockRecvBuf(sock, kRequestSockBuffer);
    SetSockSendBuf(sock, kRequestSockBuffer);

    uint8_t buffer[kUdpPackBuffer] = {};
    int total = payloadLength + kNetPackHeadSize;
    FillNetPackHead(reinterpret_cast<_tagNetPackHead*>(buffer), mainType, subType, static_cast<uint32_t>(total),
                    session, sequence);
    // Head and payload are joined first because they must travel in one datagram; the payload
    // limit of 1412 plus 48 fills the 1460 bytes exactly.
    if (payloadLength > 0) std::memcpy(buffer + kNetPackHeadSize, payload, static_cast<size_t>(payloadLength));
    if (SendToAddr(sock, buffer, total, destination, kUdpSendWaitMs) != total) return 1;

    uint32_t begin = platform::GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        uint32_t elapsed = platform::GetTickCount() - begin;
        // Tested before the remaining time is computed, which would otherwise wrap to a huge wait.
        // If a foreign datagram is dropped after 4000 ms, the next wait gets 6000.
        if (elapsed >= kUdpReplyWaitMs) return 1;
        if (WaitSockReady(sock, 0, kUdpReplyWaitMs - elapsed) <= 0) return 1;  // time-out or error
        sockaddr_in from{};
        // A datagram may be empty: the count is looked at only after the sender.
        int n = RecvFromAddr(sock, buffer, sizeof(buffer), &from);
        if (n < 0) {
            // None of these ends the request; the loop returns to the deadline check and waits for
            // the time that is left.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) continue;
            return 1;
        }
        // Both sides are in network order, so they are compared without conversion.
        if (from.sin_addr.s_addr != destination->sin_addr.s_addr || from.sin_port != destination->sin_port) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
            GetLogWriter().Log(2, "UdpRequest %u/%u datagram from %s:%u dropped (not the asked server)", mainType,
                               subType, text, ntohs(from.sin_port));
            continue;
        }
        const auto* h = reinterpret_cast<const _tagNetPackHead*>(buffer);
        // The byte count comes first, because behind a short datagram the buffer still holds older
        // bytes that could pass for a head. A declared length of 100 in an 80-byte datagram is
        // refused, while bytes beyond the declared length are ignored. Unlike a foreign datagram,
        // a bad reply from the asked server ends the request.
        if (n < kNetPackHeadSize || !CheckNetPackHead(h, mainType, replySub) || !IsNetPackTotalSane(h) ||
            h->length > static_cast<uint32_t>(n)) {
            GetLogWriter().Log(2, "UdpRequest %u/%u reply of %d bytes refused", mainType, subType, n);
            return 1;
        }
        int length = static_cast<int>(h->length) - kNetPackHeadSize;
        uint8_t* block = NewReply(length);
        if (!block) return 1;
        if (length > 0) std::memcpy(block, buffer + kNetPackHeadSize, static_cast<size_t>(length));
        if (result) *result = h->result;
        if (reply) *reply = block;
        else delete[] block;
        if (replyLength) *replyLength = length;
        return 0;
    }
}

int UdpRequestHost(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
                   const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
                   int* replyLength, const char* host, uint16_t port) {
    ClearReply(reply, replyLength);
    uint32_t address = 0;
    if (GetHostAddr(host, &address) != 0) return 1;
    sockaddr_in destination = MakeSockAddr(address, port);
    return UdpRequest(sock, session, mainType, subType, sequence, payload, payloadLength, replySub, result, reply,
                      replyLength, &destination);
}

int UdpRequestHostOnce(const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
                       const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
                       int* replyLength, const char* host, uint16_t port) {
    ClearReply(reply, replyLength);
    int sock = -1;
    if (CreateUdpSock(&sock) != 0) return 1;
    uint8_t ignored = 0;
    int r = UdpRequestHost(sock, session, mainType, subType, sequence, payload, payloadLength, replySub,
                           result ? result : &ignored, reply, replyLength, host, port);
    CloseSock(sock);
    return r;
}

namespace {
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

void BuildSvrAddrList(std::vector<std::string>& list, const void* addressPart, const char* preferred) {
    list.clear();
    if (!addressPart) return;
    // The part starts at record offset 4: the LAN texts at 0 (64 bytes), the
    // address texts at 128 and 160 (32 bytes each).
    const char* part = static_cast<const char*>(addressPart);
    constexpr size_t kLan = 64, kText = 32;
    const char* lanField = part + (offsetof(_tagSvrAddrInfo, lanText) - 4);
    std::string text1 = FieldText(part + (offsetof(_tagSvrAddrInfo, addrText1) - 4), kText);
    std::string text2 = FieldText(part + (offsetof(_tagSvrAddrInfo, addrText2) - 4), kText);
    std::string lan = FieldText(lanField, kLan);
    list.push_back(text1);
    if (!text2.empty() && text2 != text1) list.push_back(text2);
    size_t l = lan.size();
    // The second text starts right after the first one's NUL: with 8 characters in the first, it
    // starts at 9 and has 55 bytes left. From 63 characters on, no byte of the field remains for
    // it.
    if (l + 1 < kLan) {
        std::string lan2 = FieldText(lanField + l + 1, kLan - l - 1);
        if (!lan2.empty() && lan2 != text1) {
            // A list of one means that text2 was empty or equal to text1, so the comparison with
            // text1 is enough; with two entries the text must differ from text2 as well.
            if (list.size() == 1 || (list.size() == 2 && lan2 != text2)) list.push_back(lan2);
        }
    }
    if (lan != text1) list.push_back(lan);
    if (preferred) {
        auto it = std::find(list.begin(), list.end(), std::string(preferred));
        if (it != list.end() && it != list.begin()) {
            // Copied before the erase, which invalidates the iterator. The others keep their
            // order: A, B, C with C preferred becomes C, A, B.
            std::string p = *it;
            list.erase(it);
            list.insert(list.begin(), p);
        }
    }
}

// r starts as 1, so an empty list is a failure. The stop event is looked at only between attempts,
// so a running connect first finishes or uses up its 5000 ms. A stop set before the first attempt
// leaves *sock untouched.
int ConnectSvrList(int* sock, const std::vector<std::string>& list, uint16_t port, platform::ManualResetEvent* stop) {
    int r = 1;
    for (const auto& candidate : list) {
        if (stop && stop->IsSet()) return 1;
        r = ConnectTcpHost(sock, candidate.c_str(), port, 5000);
        if (r == 0) break;
    }
    return r;
}

}  // namespace netcommon
