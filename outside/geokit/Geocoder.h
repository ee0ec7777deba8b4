// Geocoder: one geocoder handle of geokit. Owns its worker threads (maxInFlight of
// them), the queue of cells waiting for an answer, the cells in flight and the
// answers it has learnt (at most kMaxCached cells, the oldest forgotten first).
// Every member function may be called from any thread; callbacks run on the workers
// without the lock held. Internal to geokit; the C functions of geokit.h wrap it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "outside/geokit/GeocoderHttp.h"
#include "outside/geokit/geokit.h"

namespace geokit {

class Geocoder {
public:
    static constexpr size_t kMaxCached = 200000;

    Geocoder();
    ~Geocoder();
    Geocoder(const Geocoder&) = delete;
    Geocoder& operator=(const Geocoder&) = delete;

    int Configure(const MAP_GeocoderConfig& config);
    void SetCallback(void* user, MAP_GeocoderCB cb);
    int Request(const wchar_t* lng, const wchar_t* lat, long request, bool track);
    int Known(const wchar_t* lng, const wchar_t* lat, bool city, wchar_t* buffer, int capacity);
    void ClearTrack();
    // Ends the workers; false when called on one of them (from a callback).
    bool Close();
    uint64_t HttpCount() const { return m_httpCount.load(); }
    // Why the latest request to the service failed; empty once one succeeds.
    std::string LastError();
    // The same failure's reason without its details (see Answer::reason) and its
    // text; false once one succeeds or before any request.
    bool LastFailure(std::string& reason, std::string& text);

private:
    struct Waiter {
        long request;
        bool track;
    };
    struct Job {
        double lng = 0, lat = 0;
        std::vector<Waiter> waiters;
        bool running = false;
        bool known = false;  // the cell's answer is known: answered without the service
    };
    struct Known_ {
        std::wstring address, city;
    };

    static bool ParseCoord(const wchar_t* text, double& value);
    static int64_t CellKey(double lng, double lat);
    void WorkerLoop();
    void StartWorkers();

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_closing = false;
    std::atomic<bool> m_stop{false};
    void* m_user = nullptr;
    MAP_GeocoderCB m_cb = nullptr;
    bool m_hasService = false;
    ServiceUrl m_url;
    LookupOptions m_options;
    std::string m_lastError;
    std::string m_lastReason;
    int m_rate = 1, m_timeoutMs = 10000, m_maxInFlight = 2, m_inputSystem = 0;
    size_t m_maxQueued = 100000;
    std::chrono::steady_clock::time_point m_nextStart{};
    std::deque<int64_t> m_queue;                    // cells waiting, oldest first
    std::unordered_map<int64_t, Job> m_jobs;        // cells waiting or in flight
    std::unordered_map<int64_t, Known_> m_known;    // answers learnt
    std::deque<int64_t> m_knownOrder;
    std::vector<std::thread> m_workers;
    std::atomic<uint64_t> m_httpCount{0};
};

}  // namespace geokit
