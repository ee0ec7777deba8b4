// CUserPrivilegeManger: user privileges. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CUserPrivilegeManger::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CUserPrivilegeManger : public CStaticObject<CUserPrivilegeManger> {
    friend class CStaticObject<CUserPrivilegeManger>;

private:
    CUserPrivilegeManger();
    ~CUserPrivilegeManger();
};
template <> CUserPrivilegeManger CStaticObject<CUserPrivilegeManger>::m_Instance;
