// Helpers shared by the registry's translation units (not installed for callers).
#pragma once

#include <cstring>
#include <vector>

#include "basekit/foundation/core/HostCallbacks.h"

namespace registry {

// The copy-out rule: the count is written; with no element or no array pointer
// nothing is allocated and the pointer is left as it was; otherwise an array of
// exactly count elements (freed by the caller with BASEKIT_Release).
template <class T>
int CopyOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count == 0 || out == nullptr) return count;
    void* block = BasekitAllocArray(items.size() * sizeof(T));
    if (block == nullptr) {
        count = 0;
        return 0;
    }
    std::memcpy(block, items.data(), items.size() * sizeof(T));
    *out = static_cast<T*>(block);
    return count;
}

}  // namespace registry
