#include "basekit/model/DevCtrlMgr.h"

// The one instance is defined in the load-order table (foundation/LoadOrder.cpp).
template <>
CDevCtrlMgr* CStaticObject<CDevCtrlMgr>::GetInstance() {
    return &m_Instance;
}

CDevCtrlMgr::CDevCtrlMgr() = default;
CDevCtrlMgr::~CDevCtrlMgr() = default;
int CDevCtrlMgr::StartWork() { return 0; }
int CDevCtrlMgr::StopWork() { return 0; }
