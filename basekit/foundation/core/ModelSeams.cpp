/*
 * Holds one process-wide table of callbacks behind a mutex; readers get a copy, so calling through
 * it happens outside the lock.
 */
#include "basekit/foundation/core/ModelSeams.h"

#include <mutex>

namespace {
std::mutex g_seamMutex;
CModelSeams& Table() {
    static CModelSeams table;
    return table;
}
}  // namespace

void SetModelSeams(const CModelSeams& seams) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    Table() = seams;
}

CModelSeams GetModelSeams() {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    return Table();
}
