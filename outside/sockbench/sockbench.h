// Socket pool: owns TCP connections and UDP endpoints, receives on its own
// threads and sends from pooled, bounded buffers.
//
// Callback contract:
//  - receive, send-complete, disconnect and free callbacks of one handle run
//    on pool threads, one at a time, in the order of the bytes received;
//  - the free callback comes exactly once per opened handle (also after
//    closing an unbound handle) and nothing comes after it;
//  - closing a handle (from any thread, also from inside one of its own
//    callbacks) never waits for a callback.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#if defined(SOCKBENCH_BUILDING)
#define SOCKBENCH_API __attribute__((visibility("default")))
#else
#define SOCKBENCH_API
#endif

extern "C" {

// One IO buffer. On x86-64 the record is 24 bytes (pointer-sized data field).
// reserved: zeroed by the caller before a send; on a UDP receive it carries
// the sender (bytes 0-3 IPv4 address, 4-5 port, both in network order),
// read with SOCKBENCH_GetRecvFrom.
struct SOCKBENCH_BUFFER {
    char* pData;
    uint16_t wCapacity;
    uint16_t wLength;
    uint8_t reserved[8];
};

typedef int (*SOCKBENCH_RecvDataCB)(SOCKBENCH_BUFFER* rec, uint32_t value, void* user);
typedef int (*SOCKBENCH_SendCompleteCB)(SOCKBENCH_BUFFER* rec, uint32_t value, void* user);
typedef int (*SOCKBENCH_DisConnectCB)(void* user);
typedef int (*SOCKBENCH_FreeConnectCB)(void* user);

// Capacity of every pooled buffer.
constexpr uint16_t SOCKBENCH_BUFFER_SIZE = 16384;
// Largest number of buffers one handle may have queued for sending.
constexpr uint32_t SOCKBENCH_MAX_SEND_QUEUE = 256;

SOCKBENCH_API int SOCKBENCH_Initialize();
SOCKBENCH_API int SOCKBENCH_UnInitialize();
// connections: most handles open at once; buffers: most send buffers out at once.
SOCKBENCH_API int SOCKBENCH_StartSockbench(uint32_t connections, uint32_t buffers);
// Closes every handle (their free callbacks run) and stops the threads.
SOCKBENCH_API int SOCKBENCH_StopSockbench();

// 0: rec holds a buffer (pData, wCapacity; wLength 0). Non-zero: none left
// (or the pool is not running); rec->pData is null.
SOCKBENCH_API int SOCKBENCH_GetNetIOBuffer(SOCKBENCH_BUFFER* rec);
// 0 when the buffer was the pool's and out; 1 otherwise (nothing changes).
SOCKBENCH_API int SOCKBENCH_FreeNetIOBuffer(SOCKBENCH_BUFFER* rec);

// 0: accepted, the pool sends in order and frees the buffer. Non-zero:
// refused (unknown or closing handle, send bound reached); the caller frees.
SOCKBENCH_API int SOCKBENCH_SendTcpData(uint32_t handle, SOCKBENCH_BUFFER* rec);
SOCKBENCH_API int SOCKBENCH_SendUdpData(uint32_t handle, SOCKBENCH_BUFFER* rec, const sockaddr_in* to);
// Writes what a TCP handle has queued on the calling thread, waiting at most
// timeoutMs for a socket that takes nothing; 0 when the queue is empty on
// return, non-zero otherwise (unknown or closing handle, time-out, write
// failure). It makes no callback itself: the send-complete callbacks of
// what it wrote follow on a pool thread (none once the handle is closed),
// and a write failure is reported there by the disconnect callback. It may
// be called from any thread, also from inside a callback of the handle.
SOCKBENCH_API int SOCKBENCH_FlushTcpConn(uint32_t handle, uint32_t timeoutMs);

SOCKBENCH_API int SOCKBENCH_OpenUdpListen(uint32_t* handle);
SOCKBENCH_API int SOCKBENCH_CloseUdpListen(uint32_t handle);
SOCKBENCH_API int SOCKBENCH_OpenConnect(uint32_t* handle);
// 0 when the pool took the connected socket; otherwise the caller keeps it.
SOCKBENCH_API int SOCKBENCH_BindTcpConn(uint32_t handle, int fd);
SOCKBENCH_API int SOCKBENCH_CloseConnect(uint32_t handle);
SOCKBENCH_API int SOCKBENCH_CloseTcpConn(uint32_t handle);

SOCKBENCH_API int SOCKBENCH_SetConnRecvDataCB(uint32_t handle, void* user, SOCKBENCH_RecvDataCB cb);
SOCKBENCH_API int SOCKBENCH_SetConnSendCompleteCB(uint32_t handle, void* user, SOCKBENCH_SendCompleteCB cb);
SOCKBENCH_API int SOCKBENCH_SetConnDisConnectCB(uint32_t handle, void* user, SOCKBENCH_DisConnectCB cb);
SOCKBENCH_API int SOCKBENCH_SetConnFreeConnectCB(uint32_t handle, void* user, SOCKBENCH_FreeConnectCB cb);

// Sender of a UDP datagram handed to a receive callback.
SOCKBENCH_API void SOCKBENCH_GetRecvFrom(const SOCKBENCH_BUFFER* rec, sockaddr_in* from);
// Local port (host order) of a UDP endpoint or bound connection; 0 if none.
SOCKBENCH_API uint16_t SOCKBENCH_GetLocalPort(uint32_t handle);
// Counters for tests and diagnostics.
SOCKBENCH_API uint32_t SOCKBENCH_GetBuffersOut();
SOCKBENCH_API uint32_t SOCKBENCH_GetOpenHandles();
}
