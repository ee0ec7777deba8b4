/*
 * Carries a picker request's parameters and results, and passes the request to a callback held in
 * one process-wide atomic slot. Start runs that callback on the request itself, so what it stores
 * there can be read once Start returns. Registration must come first, or Start answers 2.
 */
#include "basekit/model/DevListDataBase.h"

#include <atomic>
#include <cstring>
#include <new>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LogWriter.h"

namespace {
std::atomic<PFN_SelectDevList> g_picker{nullptr};
}

CDevListDataBase::CDevListDataBase() { std::memset(&m_param, 0, sizeof(m_param)); }

void CDevListDataBase::SetParam(const _tagFillTreeParamEx_S* param) {
    if (param) std::memcpy(&m_param, param, sizeof(m_param));
}

void CDevListDataBase::GetParam(_tagFillTreeParamEx_S* param) const {
    if (param) std::memcpy(param, &m_param, sizeof(m_param));
}

void CDevListDataBase::SetMultiVehiID(const int* ids, int count) {
    m_multiVehiID.clear();
    if (ids && count > 0) m_multiVehiID.assign(ids, ids + count);
}

// A null out still reports the count. If the allocation fails, count becomes 0 and *out stays
// untouched, so callers must test count before using the array.
void CDevListDataBase::GetMultiVehiID(int** out, int& count) const {
    count = static_cast<int>(m_multiVehiID.size());
    if (count == 0 || !out) return;
    auto* array = static_cast<int*>(BasekitAllocArray(sizeof(int) * m_multiVehiID.size()));
    if (!array) {
        count = 0;
        return;
    }
    std::memcpy(array, m_multiVehiID.data(), sizeof(int) * m_multiVehiID.size());
    *out = array;
}

int CDevListDataBase::SetFUNCSelectDevList(PFN_SelectDevList picker) {
    // The exchange succeeds just while the slot is null, so of two threads registering at once one
    // wins.
    PFN_SelectDevList none = nullptr;
    if (picker && g_picker.compare_exchange_strong(none, picker)) return 1;
    if (picker) GetLogWriter()->Log(2, L"%s: a picker is registered already; refused", L"SetFUNCSelectDevList");
    return 0;
}

int CDevListDataBase::Start() {
    PFN_SelectDevList picker = g_picker.load();
    return picker ? picker(this) : 2;
}

CDevListDataBase* CreateDevListObject() { return new (std::nothrow) CDevListDataBase(); }

void DeleteDevListObject(CDevListDataBase*& object) {
    if (!object) return;
    delete object;
    object = nullptr;
}

namespace model {
void ResetDevListPicker() { g_picker.store(nullptr); }
}  // namespace model
