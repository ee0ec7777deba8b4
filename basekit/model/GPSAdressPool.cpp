/*
 * Keeps two views of the same records under one lock: m_all owns each record until it is deleted,
 * m_free lists the idle ones. Take pops the front and Release pushes there, so the record returned
 * last is reused first. Trimming happens only inside Release.
 */
#include "basekit/model/GPSAdressPool.h"

#include "basekit/foundation/core/TimeUtils.h"
#include "platform/core/Tick.h"

namespace {
constexpr uint32_t kTrimIntervalMs = 300000;
}

CObjPool::CObjPool(int initialCount, int keepLimit)
    : m_initialCount(initialCount), m_keepLimit(keepLimit), m_trimTick(platform::GetTickCount()) {
    for (int i = 0; i < m_initialCount; ++i) {
        auto* r = new _tagGPSAdressInfo{};
        m_all[r] = r;
        m_free.push_back(r);
    }
}

CObjPool::~CObjPool() {
    for (auto& [r, unused] : m_all) delete r;
}

// New or reused, the record is zeroed before it leaves, so no callback or position of an earlier
// request survives.
_tagGPSAdressInfo* CObjPool::Take() {
    std::lock_guard<std::mutex> g(m_lock);
    _tagGPSAdressInfo* r;
    if (m_free.empty()) {
        r = new _tagGPSAdressInfo{};
        m_all[r] = r;
    } else {
        r = m_free.front();
        m_free.pop_front();
    }
    *r = _tagGPSAdressInfo{};
    return r;
}

void CObjPool::Release(_tagGPSAdressInfo* record) {
    std::lock_guard<std::mutex> g(m_lock);
    if (!record || m_all.find(record) == m_all.end()) return;
    m_free.push_front(record);
    if (!IsTickElapsed(&m_trimTick, kTrimIntervalMs)) return;
    // With a keep limit of 10 and 13 free, three go, starting with the record just returned;
    // callers must not touch it after Release.
    while (m_free.size() > static_cast<size_t>(m_keepLimit)) {
        _tagGPSAdressInfo* r = m_free.front();
        m_free.pop_front();
        m_all.erase(r);
        delete r;
    }
    m_trimTick = platform::GetTickCount();
}

size_t CObjPool::FreeCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_free.size();
}

size_t CObjPool::TotalCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_all.size();
}
