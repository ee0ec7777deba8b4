// The C functions of geokit.h: a table of handles, each a shared Geocoder, so that a
// call racing MAP_CloseGeocoder keeps its object alive until it returns.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "outside/geokit/Geocoder.h"
#include "outside/geokit/geokit.h"

namespace {

// Guards g_table and g_nextHandle only. It is not held during calls into a Geocoder, so a slow
// call on one handle does not block the others.
std::mutex g_tableLock;
std::map<uint32_t, std::shared_ptr<geokit::Geocoder>> g_table;
uint32_t g_nextHandle = 1;

// Returns a shared copy, or null for an unknown handle.
std::shared_ptr<geokit::Geocoder> Find(uint32_t handle) {
    std::lock_guard<std::mutex> g(g_tableLock);
    const auto it = g_table.find(handle);
    return it == g_table.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

GEOKIT_API int MAP_OpenGeocoder(int /*type*/, int /*param*/, int /*subType*/, uint32_t* handle) {
    if (!handle) return 1;
    try {
        // Built before the lock is taken; if this throws, no handle number is used up and *handle
        // stays unwritten.
        auto geocoder = std::make_shared<geokit::Geocoder>();
        std::lock_guard<std::mutex> g(g_tableLock);
        // After 4294967295 the counter wraps to 0 and is set back to 1, so 0 is never given out as
        // a handle.
        if (g_nextHandle == 0) g_nextHandle = 1;
        const uint32_t h = g_nextHandle++;
        g_table[h] = std::move(geocoder);
        *handle = h;
        return 0;
    } catch (...) {
        return 1;
    }
}

GEOKIT_API int MAP_SetGeocoderService(uint32_t handle, const MAP_GeocoderConfig* config) {
    auto g = Find(handle);
    if (!g || !config) return 1;
    // Exceptions, such as a failed allocation, must not cross the C boundary; they become 1.
    try {
        return g->Configure(*config);
    } catch (...) {
        return 1;
    }
}

GEOKIT_API int MAP_SetGeocoderCBEx(uint32_t handle, void* user, MAP_GeocoderCB cb) {
    auto g = Find(handle);
    if (!g) return 1;
    g->SetCallback(user, cb);
    return 0;
}

GEOKIT_API int MAP_CloseGeocoder(uint32_t handle) {
    std::shared_ptr<geokit::Geocoder> g = Find(handle);
    if (!g) return 1;
    // Close waits for the workers, whose callbacks may themselves call these functions, so
    // g_tableLock must not be held here. When called from a callback it fails, and the handle
    // stays in the table and usable.
    if (!g->Close()) return 1;
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table.erase(handle);
    return 0;
}

// Gives only what earlier lookups have learnt. An unknown handle and an unknown cell both return
// 1.
GEOKIT_API int MAP_GetCeoAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, wchar_t* buffer,
                                 int capacity) {
    auto g = Find(handle);
    return g ? g->Known(lng, lat, false, buffer, capacity) : 1;
}

GEOKIT_API int MAP_GetCeoCity(uint32_t handle, const wchar_t* lng, const wchar_t* lat, wchar_t* buffer, int capacity) {
    auto g = Find(handle);
    return g ? g->Known(lng, lat, true, buffer, capacity) : 1;
}

// Passes on Request's codes, so 1 can mean a bad handle, no service or an exception, while 2 and 3
// come from Request alone.
GEOKIT_API int MAP_GeocoderAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, long request) {
    auto g = Find(handle);
    if (!g) return 1;
    try {
        return g->Request(lng, lat, request, false);
    } catch (...) {
        return 1;
    }
}

// Same as MAP_GeocoderAddress, but the waiter is marked so that MAP_ClearTrackPoint can drop it.
GEOKIT_API int MAP_GeocoderTrackAddress(uint32_t handle, const wchar_t* lng, const wchar_t* lat, long request) {
    auto g = Find(handle);
    if (!g) return 1;
    try {
        return g->Request(lng, lat, request, true);
    } catch (...) {
        return 1;
    }
}

GEOKIT_API int MAP_ClearTrackPoint(uint32_t handle) {
    auto g = Find(handle);
    if (!g) return 1;
    g->ClearTrack();
    return 0;
}

// An unknown handle gives 0, the same as a geocoder that has sent nothing.
GEOKIT_API uint64_t MAP_GeocoderHttpCount(uint32_t handle) {
    auto g = Find(handle);
    return g ? g->HttpCount() : 0;
}

GEOKIT_API int MAP_GeocoderLastError(uint32_t handle, char* buffer, int capacity) {
    auto g = Find(handle);
    if (!g || !buffer || capacity <= 0) return 1;
    try {
        const std::string text = g->LastError();
        if (text.empty()) return 1;
        // One place is kept for the terminator: a capacity of 8 takes 7 bytes of a longer text.
        // The cut is by bytes, so it can split a multi-byte character.
        const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
        text.copy(buffer, n);
        buffer[n] = 0;
        return 0;
    } catch (...) {
        return 1;
    }
}

GEOKIT_API int MAP_GeocoderLastFailure(uint32_t handle, char* reason, int reasonCapacity, char* text,
                                       int textCapacity) {
    auto g = Find(handle);
    if (!g || !reason || reasonCapacity <= 0 || !text || textCapacity <= 0) return 1;
    try {
        std::string r, t;
        // Without a failure both buffers are left untouched.
        if (!g->LastFailure(r, t)) return 1;
        // Needs a capacity of at least 1, checked above; with exactly 1 the result is an empty
        // string.
        const auto copy = [](const std::string& from, char* to, int capacity) {
            const size_t n = std::min(from.size(), static_cast<size_t>(capacity - 1));
            from.copy(to, n);
            to[n] = 0;
        };
        copy(r, reason, reasonCapacity);
        copy(t, text, textCapacity);
        return 0;
    } catch (...) {
        return 1;
    }
}
}
