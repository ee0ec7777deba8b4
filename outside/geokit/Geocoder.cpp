/*
 * Turns coordinate texts into addresses through an HTTP service, on a small pool of threads that
 * report by callback. Request rounds the coordinates to a cell, then joins the job pending for
 * that cell or queues a new one; WorkerLoop takes the job, answers it from the cache or the
 * service and calls its waiters. m_lock guards the queue, jobs, cache and settings and is released
 * around lookups and callbacks. A queued key must have an entry in m_jobs, and a job in flight
 * stays there with its key off the queue. Configure has to supply a URL before Request takes work.
 */
#include "outside/geokit/Geocoder.h"

#include <pthread.h>
#include <signal.h>

#include <cmath>
#include <cwchar>

namespace geokit {

Geocoder::Geocoder() = default;

Geocoder::~Geocoder() { Close(); }

// Reads the number at the start of the text, so "12.5 E" gives 12.5. Text without a number leaves
// end at text and fails; isfinite refuses inf, nan and overflow.
bool Geocoder::ParseCoord(const wchar_t* text, double& value) {
    if (!text) return false;
    wchar_t* end = nullptr;
    value = std::wcstod(text, &end);
    return end != text && std::isfinite(value);
}

// Cells are 0.0001 degree wide: 116.39742, 39.90923 gives x 1163974 in the high half and y 399092
// in the low 32 bits. The mask keeps the sign bits of a negative y out of x.
int64_t Geocoder::CellKey(double lng, double lat) {
    const int64_t x = std::llround(lng * 1e4), y = std::llround(lat * 1e4);
    return (x << 32) ^ (y & 0xFFFFFFFF);
}

int Geocoder::Configure(const MAP_GeocoderConfig& c) {
    ServiceUrl url;
    // The URL is parsed before anything is stored, so a bad one returns 1 and leaves the old
    // settings. A null or empty URL is accepted, but Request then returns 1.
    const bool hasUrl = c.url && *c.url;
    if (hasUrl && !ParseServiceUrl(c.url, url)) return 1;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_closing) return 1;
    m_hasService = hasUrl;
    m_url = url;
    m_options.language = c.language ? c.language : "";
    m_options.caFile = c.caFile ? c.caFile : "";
    m_rate = c.requestsPerSecond < 0 ? 0 : c.requestsPerSecond;
    m_timeoutMs = c.timeoutMs > 0 ? c.timeoutMs : 10000;
    // Out-of-range settings fall back to a default instead of failing: a maxInFlight of 20 becomes
    // 2.
    const int flight = (c.maxInFlight >= 1 && c.maxInFlight <= 16) ? c.maxInFlight : 2;
    m_inputSystem = (c.inputSystem >= 0 && c.inputSystem <= 2) ? c.inputSystem : 0;
    m_maxQueued = c.maxQueued > 0 ? static_cast<size_t>(c.maxQueued) : 100000;
    if (m_workers.empty()) m_maxInFlight = flight;  // the thread count is fixed once started
    return 0;
}

void Geocoder::SetCallback(void* user, MAP_GeocoderCB cb) {
    std::lock_guard<std::mutex> g(m_lock);
    m_user = user;
    m_cb = cb;
}

void Geocoder::StartWorkers() {
    for (int i = 0; i < m_maxInFlight; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
}

// Returns 0 when taken, 1 when closing or without a service, 2 for bad coordinates, 3 when the
// queue is full.
int Geocoder::Request(const wchar_t* lngText, const wchar_t* latText, long request, bool track) {
    double lng, lat;
    if (!ParseCoord(lngText, lng) || !ParseCoord(latText, lat) || std::fabs(lng) > 180 || std::fabs(lat) > 90) return 2;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_closing || !m_hasService) return 1;
    const int64_t key = CellKey(lng, lat);
    // A second request in a cell still pending adds a waiter, not a job: one lookup with the first
    // request's coordinates, two callbacks. Joining is therefore not subject to m_maxQueued.
    auto it = m_jobs.find(key);
    if (it == m_jobs.end()) {
        if (m_queue.size() >= m_maxQueued) return 3;
        Job job;
        job.lng = lng;
        job.lat = lat;
        // A cell learnt meanwhile is answered from what is known, ahead of the rest.
        job.known = m_known.count(key) != 0;
        it = m_jobs.emplace(key, std::move(job)).first;
        if (it->second.known) m_queue.push_front(key);
        else m_queue.push_back(key);
        // The lock is held until the waiter is added below, so a new or woken worker cannot take
        // the job while it has none.
        if (m_workers.empty()) StartWorkers();
        m_wake.notify_one();
    }
    it->second.waiters.push_back({request, track});
    return 0;
}

// Looks in the cache only and never queues a lookup. Returns 2 for bad arguments, 1 when the cell
// or the wanted text is not known.
int Geocoder::Known(const wchar_t* lngText, const wchar_t* latText, bool city, wchar_t* buffer, int capacity) {
    double lng, lat;
    if (!buffer || capacity <= 0 || !ParseCoord(lngText, lng) || !ParseCoord(latText, lat)) return 2;
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_known.find(CellKey(lng, lat));
    if (it == m_known.end()) return 1;
    const std::wstring& text = city ? it->second.city : it->second.address;
    if (text.empty()) return 1;
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity));
    text.copy(buffer, n);
    buffer[n] = 0;
    return 0;
}

// Drops the track waiters without a callback; other waiters of the same cell keep their job.
void Geocoder::ClearTrack() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        Job& job = m_jobs[*it];
        std::erase_if(job.waiters, [](const Waiter& w) { return w.track; });
        if (job.waiters.empty()) {
            // Job and key go together, because WorkerLoop uses the job of a queued key without
            // checking that it exists.
            m_jobs.erase(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // Jobs in flight are not in the queue, so they need their own pass. They stay even with no
    // waiters left, and their answer is still cached.
    for (auto& [key, job] : m_jobs)
        if (job.running) std::erase_if(job.waiters, [](const Waiter& w) { return w.track; });
}

bool Geocoder::Close() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A worker cannot join itself, so a call from a callback is refused before any state
        // changes.
        for (const auto& t : m_workers)
            if (t.get_id() == std::this_thread::get_id()) return false;
        m_closing = true;
        m_stop.store(true);
        // Moved out so that the joins run without m_lock, which the workers need in order to
        // finish.
        workers.swap(m_workers);
        m_wake.notify_all();
    }
    for (auto& t : workers) t.join();
    std::lock_guard<std::mutex> g(m_lock);
    // Requests still waiting here are dropped without a callback.
    m_queue.clear();
    m_jobs.clear();
    return true;
}

std::string Geocoder::LastError() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lastError;
}

// Reads reason and text under one lock, so both belong to the same lookup.
bool Geocoder::LastFailure(std::string& reason, std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    reason = m_lastReason;
    text = m_lastError;
    return !reason.empty();
}

void Geocoder::WorkerLoop() {
    // A write to a service that went away (TLS included) fails with EPIPE on this
    // thread instead of raising SIGPIPE in the host's process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Declared before the lock, so on return it is destroyed after m_lock has been released.
    HttpSession session;  // this worker's connection to the service, kept between requests
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_closing) return;
        if (m_jobs[m_queue.front()].known) {
            const int64_t key = m_queue.front();
            m_queue.pop_front();
            const auto it = m_jobs.find(key);
            std::vector<Waiter> waiters;
            waiters.swap(it->second.waiters);
            m_jobs.erase(it);
            const auto k = m_known.find(key);
            // The cell may have been evicted since it was queued; the waiters then get result 0
            // and empty texts.
            const Known_ answer = k != m_known.end() ? k->second : Known_{};
            MAP_GeocoderCB cb = m_cb;
            void* user = m_user;
            lock.unlock();
            const int result = answer.address.empty() ? 0 : 1;
            if (cb)
                for (const Waiter& w : waiters) cb(result, answer.address.c_str(), answer.city.c_str(), w.request, 0, user);
            lock.lock();
            continue;
        }
        // Space request starts by the rate limit; a close ends the wait.
        if (m_rate > 0) {
            auto now = std::chrono::steady_clock::now();
            // Any notify can end the wait early, hence the loop. The lock is free meanwhile, so
            // another worker or ClearTrack may have emptied the queue.
            while (!m_closing && now < m_nextStart) {
                m_wake.wait_until(lock, m_nextStart);
                now = std::chrono::steady_clock::now();
            }
            if (m_closing) return;
            if (m_queue.empty()) continue;
            const auto step = std::chrono::microseconds(1000000 / m_rate);
            // At 2 requests per second the step is 500 ms. With m_nextStart at 10.0 s, a start at
            // 10.1 s sets 10.5 s, keeping the pace; after a long idle time, a start at 20.0 s sets
            // 20.5 s, so unused slots do not build up.
            m_nextStart = (m_nextStart > now - step ? m_nextStart : now) + step;
        }
        const int64_t key = m_queue.front();
        m_queue.pop_front();
        Job& job = m_jobs[key];
        job.running = true;
        double lng = job.lng, lat = job.lat;
        if (m_inputSystem != 0) MAP_ConvertGps(m_inputSystem, job.lng, job.lat, 0, &lng, &lat);
        const ServiceUrl url = m_url;
        const LookupOptions options = m_options;
        // Counted from here, so time spent in the queue or in the rate wait does not use up the
        // timeout.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
        lock.unlock();
        m_httpCount.fetch_add(1);
        const Answer answer = session.ReverseLookup(url, options, lng, lat, deadline, m_stop);
        lock.lock();
        if (m_closing) return;
        m_lastError = answer.error;
        m_lastReason = answer.reason;
        // Includes waiters that joined during the lookup. Once the job is erased, a new request
        // for the cell makes a new job.
        std::vector<Waiter> waiters;
        auto it = m_jobs.find(key);
        if (it != m_jobs.end()) {
            waiters.swap(it->second.waiters);
            m_jobs.erase(it);
        }
        if (answer.found) {
            // Only found cells are cached, so a failed one is asked again. The key enters
            // m_knownOrder only when newly inserted, which keeps it there once; eviction follows
            // insertion, not use.
            if (m_known.emplace(key, Known_{answer.address, answer.city}).second) {
                m_knownOrder.push_back(key);
                while (m_knownOrder.size() > kMaxCached) {
                    m_known.erase(m_knownOrder.front());
                    m_knownOrder.pop_front();
                }
            }
        }
        // Copied under the lock and called without it, so a callback may call Request or
        // ClearTrack. The text pointers are valid only during the call.
        MAP_GeocoderCB cb = m_cb;
        void* user = m_user;
        lock.unlock();
        if (cb) {
            const wchar_t* address = answer.found ? answer.address.c_str() : L"";
            const wchar_t* city = answer.found ? answer.city.c_str() : L"";
            for (const Waiter& w : waiters) cb(answer.found ? 1 : 0, address, city, w.request, 0, user);
        }
        lock.lock();
    }
}

}  // namespace geokit
