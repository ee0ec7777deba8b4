// A pool of reusable objects: Get takes a free one (making `grow` more when
// none is free), Release puts one back in front of the free list and, at
// most every 300000 ms, deletes free objects from the front until at most
// `keep` remain. Destroying the pool deletes every object it made, so no
// object may be in use then.
//
// Any thread; one lock guards the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <new>
#include <set>

#include "hubwire/netcommon/Helpers8.h"
#include "platform/core/Tick.h"

namespace streamio {

constexpr uint32_t kObjPoolTrimMs = 300000;

template <typename T>
class CObjPool {
public:
    CObjPool(size_t grow, size_t keep) : m_grow(grow ? grow : 1), m_keep(keep), m_dwTrimTick(platform::GetTickCount()) {
        std::lock_guard<std::mutex> lk(m_lock);
        GrowLocked();
    }
    ~CObjPool() {
        for (T* o : m_all) delete o;
    }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // Null only when no object can be made.
    T* Get() {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_free.empty()) GrowLocked();
        if (m_free.empty()) return nullptr;
        T* o = m_free.front();
        m_free.pop_front();
        return o;
    }
    void Release(T* o) {
        if (!o) return;
        std::lock_guard<std::mutex> lk(m_lock);
        if (!m_all.count(o)) return;  // not one of ours
        m_free.push_front(o);
        if (netcommon::IsTickElapsed(&m_dwTrimTick, kObjPoolTrimMs)) {
            while (m_free.size() > m_keep) {
                T* d = m_free.front();
                m_free.pop_front();
                m_all.erase(d);
                delete d;
            }
            m_dwTrimTick = platform::GetTickCount();
        }
    }
    size_t FreeCount() {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_free.size();
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_all.size();
    }

private:
    void GrowLocked() {
        for (size_t i = 0; i < m_grow; ++i) {
            T* o = new (std::nothrow) T;
            if (!o) return;
            m_all.insert(o);
            m_free.push_back(o);
        }
    }

    std::mutex m_lock;
    std::set<T*> m_all;
    std::list<T*> m_free;
    const size_t m_grow;
    const size_t m_keep;
    uint32_t m_dwTrimTick;
};

}  // namespace streamio
