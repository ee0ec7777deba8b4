// Base classes of every model object: the class-library root with run-time class
// information (CModelObject, in place of the class library's CObject) and the
// intrusive reference count (CRefCount).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "basekit/model/ModelExport.h"

struct CModelRuntimeClass {
    const char* m_lpszClassName;
};

class BASEKIT_API CModelObject {
public:
    // Slot order: run-time class, deleting destructor, serialize, validity check, dump.
    virtual const CModelRuntimeClass* GetRuntimeClass() const;
    virtual ~CModelObject();
    virtual void Serialize() {}
    virtual void AssertValid() const {}
    virtual void Dump() const {}

    bool IsClassName(const char* name) const {
        return name != nullptr && std::strcmp(GetRuntimeClass()->m_lpszClassName, name) == 0;
    }
};

// One signed 32-bit count, changed only atomically. A new object has 0 until the
// factory takes the first reference.
class BASEKIT_API CRefCount {
public:
    int32_t AddRef() { return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Returns the count after the decrement.
    int32_t DecRef() { return m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // Gives back one reference when it is not the last (the count is above 1);
    // false, with the count untouched, when it is. In the same order as DecRef:
    // holders that use an object one after another (a reader, then a merge that
    // rewrites it) are ordered through the count.
    bool DecRefUnlessLast() {
        int32_t n = m_nRefCount.load(std::memory_order_relaxed);
        while (n > 1)
            if (m_nRefCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                return true;
        return false;
    }
    int32_t GetRefCount() const { return m_nRefCount.load(std::memory_order_acquire); }

protected:
    std::atomic<int32_t> m_nRefCount{0};
};
