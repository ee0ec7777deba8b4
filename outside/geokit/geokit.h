// geokit: the map library of the client, ours. Two services:
//
// Coordinate conversion between the map coordinate systems (public formulas):
//   0 WGS-84 (what terminals report), 1 GCJ-02, 2 BD-09. Any other system fails.
//   MAP_ConvertGps(from, lng, lat, to, &lngOut, &latOut): 0 when both outputs were
//   written; 1 for an unknown system, a non-finite value or one outside the globe
//   (the outputs are then untouched). Positions outside China's offset area pass
//   between 0 and 1 unchanged (the GCJ-02 offset applies only inside it).
//
// Reverse geocoding over an HTTP service that speaks the widely run open reverse
// API ("GET <url>/reverse?format=jsonv2&lat=..&lon=..", JSON answer with
// "display_name" and an "address" object). No service is built in: until
// MAP_SetGeocoderService names one, every asynchronous request is refused.
//   MAP_OpenGeocoder(type, param, subType, &handle): 0 and a non-zero handle.
//   MAP_SetGeocoderService(handle, config): 0 when the URL is an
//     "http://host[:port][/path]" or "https://host[:port][/path]" address without
//     user info. HTTPS certificates are checked against the system's CA store or
//     config.caFile; the proxy variables of the environment are honoured; redirects
//     are followed within the same scheme, host and port; gzip answers are decoded;
//     the connection to the service is reused between requests.
//   MAP_SetGeocoderCBEx(handle, user, cb): the answer callback.
//   MAP_GeocoderAddress / MAP_GeocoderTrackAddress(handle, lng, lat, request):
//     0 when accepted. Positions are de-duplicated by cell (1e-4 degree): a second
//     request for a cell already asked joins the first and no second HTTP request is
//     made; each accepted request is answered exactly once through the callback,
//     (result 1, address, city) or (0, "", ""), on a geokit thread, unless
//     MAP_ClearTrackPoint drops it (track requests) or MAP_CloseGeocoder ends the
//     handle first. Refused (non-zero): bad handle, no service, bad coordinates,
//     queue full (config.maxQueued cells waiting).
//   MAP_GetCeoAddress / MAP_GetCeoCity(handle, lng, lat, buffer, capacity): 0 when
//     the cell's address (city) is known, written terminated, at most capacity
//     characters plus the terminator. Never waits for the network.
//   MAP_ClearTrackPoint(handle): drops every track request not yet answered.
//   MAP_GeocoderLastError(handle, buffer, capacity): 0 and a terminated text saying
//     why the latest request to the service failed (connection, name, certificate,
//     CA file, time-out, HTTP status, redirect, size) with its details; 1 when it
//     succeeded or none was made.
//   MAP_GeocoderLastFailure(handle, reason, reasonCapacity, text, textCapacity): the
//     same failure as two terminated texts: its reason alone, without the address,
//     host, port, times or anything else that varies between requests failing the
//     same way (a key for telling each reason once), and the text of
//     MAP_GeocoderLastError; 0, or 1 as MAP_GeocoderLastError.
//   MAP_CloseGeocoder(handle): stops the threads, aborts requests in flight and
//     drops the waiting ones; no callback runs after it returns. Called from inside
//     a callback it refuses (1) rather than wait for itself.
// Answers are bounded: a reply is read for at most timeoutMs and at most 256 KiB;
// what is not JSON, not an object, an "error" answer or a reply other than 200 is
// "not found"; control characters in texts become blanks; texts are cut to 1023
// characters. At most maxInFlight requests run at once; request starts are spaced
// by the rate limit. Everything is thread-safe; nothing throws out of the library.
#pragma once

#include <cstdint>

#define GEOKIT_API __attribute__((visibility("default")))

extern "C" {

typedef void (*MAP_GeocoderCB)(int result, const wchar_t* address, const wchar_t* city, long request, int extra,
                               void* user);

struct MAP_GeocoderConfig {
    const char* url;          // "http[s]://host:port/path"; null or empty: no service
    const char* language;     // accept-language value; null or empty: none sent
    int requestsPerSecond;    // rate limit of request starts; 0: no limit
    int timeoutMs;            // whole request (connect, send, read); <= 0: 10000
    int maxInFlight;          // requests at once, 1..16 (out of range: 2)
    int maxQueued;            // cells waiting; <= 0: 100000
    int inputSystem;          // system of the positions given (0, 1 or 2); the service
                              // is asked in WGS-84
    const char* caFile;       // PEM file of the CAs trusted for https; null or empty:
                              // the system's CA store
};

GEOKIT_API int MAP_ConvertGps(int from, double lng, double lat, int to, double* lngOut, double* latOut);

GEOKIT_API int MAP_OpenGeocoder(int type, int param, int subType, uint32_t* handle);
GEOKIT_API int MAP_SetGeocoderService(uint32_t handle, const MAP_GeocoderConfig* config);
GEOKIT_API int MAP_SetGeocoderCBEx(uint32_t handle, void* user, MAP_GeocoderCB cb);
GEOKIT_API int MAP_CloseGeocoder(uint32_t handle);
GEOKIT_API int MAP_GetCeoAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, wchar_t* buffer,
                                 int capacity);
GEOKIT_API int MAP_GetCeoCity(uint32_t handle, const wchar_t* lng, const wchar_t* lat, wchar_t* buffer, int capacity);
GEOKIT_API int MAP_GeocoderAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, long request);
GEOKIT_API int MAP_GeocoderTrackAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, long request);
GEOKIT_API int MAP_ClearTrackPoint(uint32_t handle);

// Counters of a handle (tests and benchmarks): HTTP requests started, answers
// delivered through the callback. 0 for a bad handle.
GEOKIT_API uint64_t MAP_GeocoderHttpCount(uint32_t handle);
GEOKIT_API int MAP_GeocoderLastError(uint32_t handle, char* buffer, int capacity);
GEOKIT_API int MAP_GeocoderLastFailure(uint32_t handle, char* reason, int reasonCapacity, char* text,
                                       int textCapacity);
}
