// CLocalDatabaseMgr: the local SQLite databases. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CLocalDatabaseMgr::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CLocalDatabaseMgr : public CStaticObject<CLocalDatabaseMgr> {
    friend class CStaticObject<CLocalDatabaseMgr>;

private:
    CLocalDatabaseMgr();
    ~CLocalDatabaseMgr();
};
template <> CLocalDatabaseMgr CStaticObject<CLocalDatabaseMgr>::m_Instance;
