// The network library's socket helpers, over the socket layer (platform/net),
// and the one-shot header-framed requests of the server protocol.
//
// Conventions: socket handles are int, -1 for none; helpers return 0 for
// success and 1 for failure unless they return a count. Time-outs are ticks of
// platform::GetTickCount (so they follow the test clock's scale). Sends never
// raise SIGPIPE.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hubwire/netcommon/NetPackHead.h"
#include "platform/core/Sync.h"
#include "platform/net/Socket.h"

namespace netcommon {

// UDP requests and replies fit one datagram buffer of this size.
constexpr int kUdpPackBuffer = 1460;
constexpr int kUdpMaxPayload = kUdpPackBuffer - kNetPackHeadSize;  // 1412
constexpr int kTcpPiece = 1460;
constexpr int kRequestSockBuffer = 512000;
constexpr uint32_t kUdpReplyWaitMs = 10000;
constexpr uint32_t kUdpSendWaitMs = 100;

// Nothing to start on POSIX; kept for the load and unload steps. 0 / 0.
int InitWinSock();
int UnInitWinSock();

// Dotted text first, then the system resolver (IPv4 only, thread-safe).
// 1 when nothing resolves or the address is 0.0.0.0; *address in network order.
int GetHostAddr(const char* host, uint32_t* address);
int SetSockReuseAddr(int sock);
int SetSockNonBlock(int sock);
// SO_LINGER 2 s: a close may then block up to 2 s while data is unsent.
int SetSockLinger(int sock);
int SetSockSendBuf(int sock, int bytes);
int SetSockRecvBuf(int sock, int bytes);
// 1 for -1; else shutdown both ways and close, 0.
int CloseSock(int sock);

// Waits for readability (forWrite 0) or writability (1); errors and hang-ups
// count as ready. >0 ready, 0 time-out, -1 error.
int WaitSockReady(int sock, int forWrite, uint32_t ms);

// Wakes a thread blocked in WaitSockReadyWake (a stop from another thread):
// the socket layer's one wake-up mechanism.
using CSockWaker = platform::net::WakeEvent;
// WaitSockReady that returns -2 as soon as the waker is woken.
int WaitSockReadyWake(int sock, int forWrite, uint32_t ms, const CSockWaker* waker);

int SendToAddr(int sock, const void* data, int length, const sockaddr_in* address, uint32_t ms);
int SendAllData(int sock, const void* data, int length, uint32_t ms);
int SendSockData(int sock, const void* data, int length);
int RecvFromAddr(int sock, void* buffer, int size, sockaddr_in* from);
int RecvFromAddrWait(int sock, void* buffer, int size, sockaddr_in* from, uint32_t ms);
int RecvSockData(int sock, void* buffer, int size);
// 0 when the wait fails; else the count of one recv, or -1 for a closed peer or error.
int RecvSockDataWait(int sock, void* buffer, int size, uint32_t ms);
// No counterpart on POSIX (unconnected UDP sockets report no resets): 1.
int ResetUdpConnReset(int sock);
// UDP socket with reuse-address, non-blocking, not bound. 0/1.
int CreateUdpSock(int* sock);
// Non-blocking connect within `ms`; on failure the socket is closed and *sock = -1.
int ConnectTcpAddr(int* sock, const sockaddr_in* address, uint32_t ms);
int ConnectTcpHost(int* sock, const char* host, uint16_t port, uint32_t ms);
int SendToHost(int sock, const void* data, int length, const char* host, uint16_t port, uint32_t ms);
// 16-byte IPv4 address from network-order address and host-order port.
sockaddr_in MakeSockAddr(uint32_t address, uint16_t port);

// Request functions: 0 success, 1 failure. On success *reply is a block of
// *replyLength bytes (never null, also for 0) that the caller frees with
// delete[]; on failure it is null and the length 0. The server's own error
// code travels in *result of a matching reply and still gives 0.
//
// A reply header must carry the request's main type and `replySub`, and a
// total length of at least 48 and at most kMaxNetPackTotal.
int TcpRequest(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
               const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
               int* replyLength, uint32_t sendMs, uint32_t recvMs);
int TcpRequestNoSeq(int sock, const char* session, uint8_t mainType, uint16_t subType, const void* payload,
                    int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply, int* replyLength,
                    uint32_t sendMs, uint32_t recvMs);
// Connect (10000 ms), request with 30000 ms waits, close.
int TcpRequestHost(const char* session, uint8_t mainType, uint16_t subType, const void* payload, int payloadLength,
                   uint16_t replySub, uint8_t* result, uint8_t** reply, int* replyLength, const char* host,
                   uint16_t port);
// One datagram out (payload at most 1412 bytes), one reply within 10000 ms.
// Only a datagram from the asked address and port is taken; others are
// dropped and the wait goes on. The reply must hold its declared length.
int UdpRequest(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
               const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
               int* replyLength, const sockaddr_in* destination);
int UdpRequestHost(int sock, const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
                   const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
                   int* replyLength, const char* host, uint16_t port);
// UdpRequestHost on a new socket that is closed afterwards; `result` may be null.
int UdpRequestHostOnce(const char* session, uint8_t mainType, uint16_t subType, uint16_t sequence,
                       const void* payload, int payloadLength, uint16_t replySub, uint8_t* result, uint8_t** reply,
                       int* replyLength, const char* host, uint16_t port);

// The 204-byte server address record of the directory server.
#pragma pack(push, 1)
struct _tagSvrAddrInfo {
    uint32_t unknown0;
    char lanText[64];      // a second LAN text may follow the first one's NUL
    uint8_t unknown68[64];
    char addrText1[32];
    char addrText2[32];
    uint8_t unknown196[2];
    uint16_t port;         // host byte order
    uint8_t unknown200[4];
};
#pragma pack(pop)
static_assert(sizeof(_tagSvrAddrInfo) == 204);
static_assert(offsetof(_tagSvrAddrInfo, lanText) == 4);
static_assert(offsetof(_tagSvrAddrInfo, addrText1) == 132);
static_assert(offsetof(_tagSvrAddrInfo, addrText2) == 164);
static_assert(offsetof(_tagSvrAddrInfo, port) == 198);

// Candidate list from the record's address part (the record from offset 4
// on, 200 bytes): text 132, text 164, the second LAN text, the LAN text; the
// preferred text moves to the front when found later in the list. Texts are
// read within their fields even when a peer leaves them unterminated.
void BuildSvrAddrList(std::vector<std::string>& list, const void* addressPart, const char* preferred);
// ConnectTcpHost (5000 ms) on each candidate until one connects; stops with 1
// when `stop` is set before an attempt (null: never).
int ConnectSvrList(int* sock, const std::vector<std::string>& list, uint16_t port,
                   platform::ManualResetEvent* stop);

}  // namespace netcommon
