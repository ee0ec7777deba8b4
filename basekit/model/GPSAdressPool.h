// CObjPool: the small pool of the geocoder's caller request records
// (_tagGPSAdressInfo). It creates its initial records at construction, hands them
// out with Take (a new record when none is free) and takes them back with Release;
// every 300000 ms at most, a Release trims the free list down to the keep limit.
// The destructor deletes every record it ever made (records still out included:
// their holders must be done with them). Thread-safe (one lock).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include "basekit/model/GPSAddressRecords.h"

class CObjPool {
public:
    CObjPool(int initialCount, int keepLimit);
    virtual ~CObjPool();
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    _tagGPSAdressInfo* Take();
    // A record the pool did not make is ignored.
    void Release(_tagGPSAdressInfo* record);
    size_t FreeCount();
    size_t TotalCount();

private:
    std::mutex m_lock;
    std::map<_tagGPSAdressInfo*, _tagGPSAdressInfo*> m_all;
    std::list<_tagGPSAdressInfo*> m_free;
    int m_initialCount;
    int m_keepLimit;
    uint32_t m_trimTick;
};
