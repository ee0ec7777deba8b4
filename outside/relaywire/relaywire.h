// relaywire: the subscription client. It keeps subscriptions to live data at
// the login server and delivers the records through a data callback on its own
// threads. The protocol is ours and is described in docs/relaywire.md.
//
// Handles are small positive integers. Every export returns 0 on success and
// a non-zero code on failure (1 bad handle or argument, 2 not initialised).
#pragma once

#include <cstdint>

#if defined(RELAYWIRE_BUILDING)
#define RELAYWIRE_API __attribute__((visibility("default")))
#else
#define RELAYWIRE_API
#endif

extern "C" {

// (first value = subscription kind, record, record length, notice, user value).
// notice 0: a record, lent for the duration of the call. notice
// RELAYWIRE_NOTICE_GAP: no record; `record` points to a uint64_t count of the
// records the server no longer held when the link came back (length 8;
// RELAYWIRE_GAP_UNKNOWN when the server could not tell).
typedef int (*RELAYWIRE_DATACB)(int kind, const void* record, int length, int notice, void* user);
#define RELAYWIRE_NOTICE_GAP 1
#define RELAYWIRE_GAP_UNKNOWN UINT64_MAX

// One device entry of a subscribed set (36 bytes).
#pragma pack(push, 1)
struct RELAYWIRE_DEVINFO {
    char szDevIDNO[32];  // zero-filled, at most 31 characters
    uint32_t nReserve;   // 0
};
#pragma pack(pop)
static_assert(sizeof(RELAYWIRE_DEVINFO) == 36);

// Starts the library; a second call is harmless. The argument is not used.
RELAYWIRE_API int RELAYWIRE_Initialize(int reserved);
// Stops and closes every subscription; 0 also when it was not started.
RELAYWIRE_API int RELAYWIRE_UnInitialize();
// Session of later subscribe messages. Running subscriptions subscribe again
// with the new session.
RELAYWIRE_API int RELAYWIRE_SetSession(const char* session);
// kind 2 running state, 3 alarms. *handle receives a non-zero handle.
RELAYWIRE_API int RELAYWIRE_OpenSubscribe(int* handle, int kind);
RELAYWIRE_API int RELAYWIRE_SetSubsServer(int handle, const char* address, unsigned short port);
RELAYWIRE_API int RELAYWIRE_SetSubsDataCB(int handle, void* user, RELAYWIRE_DATACB cb);
// *array receives zeroed room for count entries (count 1 .. 1,000,000).
RELAYWIRE_API int RELAYWIRE_CreateDevInfo(int handle, void** array, int count);
// Replaces the subscribed set; takes the array from CreateDevInfo over (null
// with count 0 clears the set). A running subscription sends the new set.
RELAYWIRE_API int RELAYWIRE_SetSubsDevice(int handle, void* array, int count);
RELAYWIRE_API int RELAYWIRE_StartWork(int handle);
// After it returns no callback of this handle runs (from inside the handle's
// own callback it only asks the worker to end). The server forgets the
// subscription's backlog: a later StartWork begins a new one.
RELAYWIRE_API int RELAYWIRE_StopWork(int handle);
// Stops the work when it runs and frees the handle.
RELAYWIRE_API int RELAYWIRE_CloseSubscribe(int handle);

}
