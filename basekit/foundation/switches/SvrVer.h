// CSvrVer: the server generation and mode for the whole process (load-order object
// 11). Version 2 is V7, every other value V6. Mode 0 vehicles, 1001 persons, 1002
// both. Set by the host after login; plain integers read without a lock.
#pragma once

#include <atomic>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CSvrVer : public CStaticObject<CSvrVer> {
    friend class CStaticObject<CSvrVer>;

public:
    void SetSvrVer(int version) { m_nSvrVer.store(version, std::memory_order_relaxed); }
    int GetSvrVer() const { return m_nSvrVer.load(std::memory_order_relaxed); }
    bool IsSvrVerV6() const { return !IsSvrVer(2); }
    bool IsSvrVerV7() const { return IsSvrVer(2); }
    void SetSvrMode(int mode) { m_nSvrMode.store(mode, std::memory_order_relaxed); }
    int GetSvrMode() const { return m_nSvrMode.load(std::memory_order_relaxed); }
    bool IsSvrModeVehicle() const { return GetSvrMode() == 0; }
    bool IsSvrModePolice() const { return GetSvrMode() == 1001; }
    bool IsSvrModeVehiAndPoli() const { return GetSvrMode() == 1002; }

private:
    CSvrVer();
    ~CSvrVer();
    bool IsSvrVer(int v) const { return GetSvrVer() == v; }

    std::atomic<int> m_nSvrVer{0};
    std::atomic<int> m_nSvrMode{0};
};
template <> CSvrVer CStaticObject<CSvrVer>::m_Instance;

BASEKIT_API int IsSvrVerV6();
BASEKIT_API int IsSvrVerV7();
BASEKIT_API int IsSupportSvrNormal();
BASEKIT_API int IsSupportSvrPeople();
BASEKIT_API int IsOnlySupportSvrPeople();
BASEKIT_API int IsSupportDispatch();
