// The process-wide device-control manager. Its work functions do nothing in this
// system; the object keeps its place in the load order and its exported shape.
#pragma once

#include <list>

#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CDevCtrlMgr : public CMutexLock, public CStaticObject<CDevCtrlMgr> {
    friend class CStaticObject<CDevCtrlMgr>;

public:
    ~CDevCtrlMgr() override;
    using CStaticObject<CDevCtrlMgr>::GetInstance;

    int StartWork();
    int StopWork();

private:
    CDevCtrlMgr();
    std::list<void*> m_list;  // nothing fills it
};

template <>
BASEKIT_API CDevCtrlMgr CStaticObject<CDevCtrlMgr>::m_Instance;
template <>
BASEKIT_API CDevCtrlMgr* CStaticObject<CDevCtrlMgr>::GetInstance();
