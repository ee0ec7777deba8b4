// CLayoutMgr: layout and feature switches. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CLayoutMgr::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CLayoutMgr : public CStaticObject<CLayoutMgr> {
    friend class CStaticObject<CLayoutMgr>;

private:
    CLayoutMgr();
    ~CLayoutMgr();
};
template <> CLayoutMgr CStaticObject<CLayoutMgr>::m_Instance;
