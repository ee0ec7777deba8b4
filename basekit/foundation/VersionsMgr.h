// CVersionsMgr: the variant switches of Versions.ini. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CVersionsMgr::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CVersionsMgr : public CStaticObject<CVersionsMgr> {
    friend class CStaticObject<CVersionsMgr>;

private:
    CVersionsMgr();
    ~CVersionsMgr();
};
template <> CVersionsMgr CStaticObject<CVersionsMgr>::m_Instance;
