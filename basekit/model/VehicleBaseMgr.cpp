#include "VehicleBaseMgr.h"

#include "Factory.h"

// The one instance is defined in the load-order table (foundation/LoadOrder.cpp).
template <>
CVehicleBaseMgr* CStaticObject<CVehicleBaseMgr>::GetInstance() {
    return &m_Instance;
}

CVehicleBaseMgr::CVehicleBaseMgr() : m_pNormal(new CVehicleBaseData(1)), m_pPtt(new CVehicleBaseData(0)) {}

CVehicleBaseMgr::~CVehicleBaseMgr() {
    delete m_pNormal;
    delete m_pPtt;
}

CVehicleBaseData::CVehicleBaseData(int trackChanges) : m_trackChanges(trackChanges) {}
CVehicleBaseData::~CVehicleBaseData() { Free(); }
void CVehicleBaseData::Free() {}
