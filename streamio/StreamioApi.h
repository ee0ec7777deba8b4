// The exported media interface of libstreamio.so.
//
// Calling order: STREAMIO_Initialize once; STREAMIO_SetDirSvr before any
// stream starts and STREAMIO_SetSession after the login; the families'
// Open / Set...CB / Start / Stop / Close; STREAMIO_UnInitialize once after
// every handle is closed (the library's unload runs it as well).
// Every export returns 0 when done; nothing throws.
#pragma once

#include <cstdint>

#if defined(STREAMIO_BUILDING)
#define STREAMIO_API __attribute__((visibility("default")))
#else
#define STREAMIO_API
#endif

extern "C" {

// Starts the socket pool (connections, buffers) and the task pool (threads).
// Counts above 100000 connections, 100000 buffers or 200 threads (compared
// unsigned, so negative values too) take the defaults 128, 2000 and 2.
// A second call while initialised does nothing. Returns 0.
STREAMIO_API int STREAMIO_Initialize(int decoderArg, int connections, int buffers, int threads);
// Stops the pools; does nothing when not initialised. Returns 0.
STREAMIO_API int STREAMIO_UnInitialize();
// The login session id (at most 39 characters are kept). Returns 0.
STREAMIO_API int STREAMIO_SetSession(const char* session);
// The directory server that address requests go to (at most 79 characters
// of address text). Returns 0.
STREAMIO_API int STREAMIO_SetDirSvr(const char* addr, unsigned short port);
// Reads back what the two calls above stored (for tests and diagnostics): the
// address text into addr[addrSize], the port, and the session text into
// session[sessionSize], each terminated; any pointer may be null. Returns 0.
STREAMIO_API int STREAMIO_GetDirSvr(char* addr, int addrSize, unsigned short* port, char* session,
                                    int sessionSize);

}
